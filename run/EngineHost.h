// The front end as the engine sees it: the three things a run needs from the
// window (or the terminal, or a test) and nothing else. The engine knows no
// controls; a front end maps these onto its own.
#pragma once

#include <cstdint>
#include <string>

#include "run/Splitter.h"

class TEngineHost {
public:
    virtual ~TEngineHost() = default;

    // A point where the run lets the front end breathe: handle every pending
    // message (which may deliver a click on the abort button), then answer
    // whether the run has been asked to end.
    virtual bool Checkpoint() = 0;
    // The same, showing a progress value before the answer is read (the
    // factor search's batch count).
    virtual bool Checkpoint(std::int32_t progress) = 0;
    // The same, showing where the fast mode's factoring plan is (the piece's
    // digits, its stage and how far it has got). Only the plan calls it; a
    // host that shows nothing of it takes it as a plain checkpoint.
    virtual bool StageCheckpoint(const TSplitProgress& /*progress*/) { return Checkpoint(); }

    // One output line, 8-bit text; a tab stays a tab.
    virtual void AppendLine(const std::string& line) = 0;

    // Whether each term line gets a "Primteiler " line before it; asked
    // afresh when each term completes.
    virtual bool WantsDivisorLines() = 0;
};

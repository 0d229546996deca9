// The engine's host on a window: a checkpoint pumps the window's messages,
// shows the progress value (or the fast mode's stage) on Label2 and then
// reads Stopped, which a click delivered by that pump may just have set;
// output lines go to the memo and the divisor lines follow the check box; the
// cycle rule is the window operations' own.
#pragma once

#include <cstdint>
#include <string>

#include "control/WindowOps.h"
#include "aliquot/Sequence.h"
#include "run/RunState.h"

class TWindowHost : public TSequenceHost {
public:
    explicit TWindowHost(TWindowOps& ui) : ui_(ui) {}

    bool Checkpoint() override {
        ui_.ProcessMessages();
        return Stopped;
    }
    bool Checkpoint(std::int32_t progress) override {
        ui_.ProcessMessages();
        ui_.SetLabel2Caption(std::to_string(progress));
        return Stopped;
    }
    bool StageCheckpoint(const TSplitProgress& progress) override {
        ui_.ProcessMessages();
        ui_.ShowStage(progress);
        return Stopped;
    }
    void AppendLine(const std::string& line) override { ui_.AppendLine(line); }
    bool WantsDivisorLines() override { return ui_.CheckBox1Checked(); }
    bool StopsOnCycle() override { return ui_.StopsOnCycle(); }
    void CycleFound(std::int64_t first, std::int64_t repeat) override { ui_.CycleFound(first, repeat); }

private:
    TWindowOps& ui_;
};

// The window as the click protocol sees it: every control operation a run
// needs. The Qt window, the terminal front end and the test harness each
// implement it; the engine reaches it only through TWindowHost.
#pragma once

#include <cstdint>
#include <string>

#include "control/StageText.h"

class TWindowOps {
public:
    virtual ~TWindowOps() = default;
    virtual std::string Edit1Text() = 0;            // whole text as typed, 8-bit
    virtual std::string Edit2Text() = 0;
    virtual bool CheckBox1Checked() = 0;            // state at the moment of the call
    virtual void SetButton1Caption(const std::string& caption) = 0;
    virtual void SetLabel2Caption(const std::string& caption) = 0;
    virtual void ClearMemo() = 0;
    virtual void AppendLine(const std::string& line) = 0;  // a tab stays a tab
    // Handle every message queued now; a queued click runs the click handler nested.
    virtual void ProcessMessages() = 0;
    // The platform's report of an error that left a handler; the program goes on.
    virtual void ReportError(const std::string& message) = 0;

    // Where the fast mode's plan is: by default its label on Label2, where
    // the engine's own search shows its batch count.
    virtual void ShowStage(const TSplitProgress& progress) { SetLabel2Caption(StageLabel(progress)); }

    // A front end may end a run at the first term that repeats an earlier one
    // (the window does not); it then hears of the cycle.
    virtual bool StopsOnCycle() { return false; }
    virtual void CycleFound(std::int64_t /*first*/, std::int64_t /*repeat*/) {}
};

// A window without a window: records every operation the engine and the click
// protocol call, and runs scripted actions from inside its pump, as queued
// messages would run on a real window. It is also the engine's host, through
// the same adapter the real window uses, so engine tests see exactly the
// pumps, captions and check-box reads a window would.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "control/WindowHost.h"
#include "control/WindowOps.h"
#include "run/EngineHost.h"

struct RecordingWindow : TWindowOps, TEngineHost {
    std::string edit1 = "276";
    std::string edit2 = "120";
    bool checked = false;
    std::string button1Caption = "Folge berechnen";
    std::string label2Caption = "-";
    std::vector<std::string> memo;
    std::vector<std::string> errors;
    std::vector<std::string> label2History;  // every caption Label2 was given
    int pumps = 0;

    // Called at every pump with the pump's number (1, 2, ...); may click, set
    // Stopped, toggle the check box or edit the texts.
    std::function<void(RecordingWindow&, int)> onPump;

    std::string Edit1Text() override { return edit1; }
    std::string Edit2Text() override { return edit2; }
    bool CheckBox1Checked() override { return checked; }
    void SetButton1Caption(const std::string& c) override { button1Caption = c; }
    void SetLabel2Caption(const std::string& c) override {
        label2Caption = c;
        label2History.push_back(c);
    }
    void ClearMemo() override { memo.clear(); }
    void AppendLine(const std::string& line) override { memo.push_back(line); }
    void ProcessMessages() override {
        ++pumps;
        if (onPump) onPump(*this, pumps);
    }
    void ReportError(const std::string& message) override { errors.push_back(message); }

    bool Checkpoint() override { return TWindowHost(*this).Checkpoint(); }
    bool Checkpoint(std::int32_t progress) override { return TWindowHost(*this).Checkpoint(progress); }
    bool StageCheckpoint(const TSplitProgress& progress) override { return TWindowHost(*this).StageCheckpoint(progress); }
    bool WantsDivisorLines() override { return TWindowHost(*this).WantsDivisorLines(); }
};

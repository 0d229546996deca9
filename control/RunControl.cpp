// The start/abort protocol of Button1, independent of any window toolkit.
//
// States: Idle (Stopped, no run on the stack), Running (a run on the stack,
// not Stopped), Ending (a run on the stack, Stopped). A click in Idle runs a
// whole sequence inside the click; any click while a run is on the stack, which
// can only arrive through one of the run's pumps, just asks it to end. Every
// way out of a started click, an error included, returns to Idle.
#include "control/RunControl.h"

#include "bigint/BigInt.h"
#include "control/WindowHost.h"
#include "run/RunState.h"

namespace {

// Clicks currently inside RunSequence (or about to enter it). Stopped alone
// cannot tell Ending from Idle: both have it True.
int RunsOnStack = 0;

struct TRunOnStack {
    TRunOnStack() { ++RunsOnStack; }
    ~TRunOnStack() { --RunsOnStack; }
    TRunOnStack(const TRunOnStack&) = delete;
    TRunOnStack& operator=(const TRunOnStack&) = delete;
};

void EnterIdle(TWindowOps& ui) {
    ui.SetButton1Caption("Berechnung");
    Stopped = true;
}

}  // namespace

void FormCreate() { Stopped = true; }

bool RunOnStack() { return RunsOnStack > 0; }

void Button1Click(TWindowOps& ui) { Button1Click(ui, CompleteCofactor); }

void Button1Click(TWindowOps& ui, const TCofactorStage& stage) {
    // Stopped is also False before the window exists; a click then only
    // brings the flag to its idle value.
    if (RunsOnStack > 0 || !Stopped) {
        Stopped = true;
        return;
    }
    ui.SetButton1Caption("Abbruch");
    Stopped = false;
    TRunOnStack onStack;  // before the first pump, which may deliver a click
    try {
        ui.ClearMemo();
        ui.ProcessMessages();
        const std::string startText = ui.Edit1Text();
        const std::int32_t termCount = CountFromText(ui.Edit2Text());
        TWindowHost host(ui);
        RunSequence(host, NormaliseStartText(startText), termCount, stage);
    } catch (...) {
        EnterIdle(ui);
        throw;
    }
    EnterIdle(ui);
}

std::int32_t CountFromText(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) throw EConvertError(text);
    // Accumulate the magnitude in 64 bits and stop as soon as it leaves the
    // range; -2^31 has no positive counterpart, hence the two limits.
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') throw EConvertError(text);
        value = value * 10 + (c - '0');
        if (value > limit) throw EConvertError(text);
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

// "" and "0" become "1", and a text that begins with '-' becomes "1"; the
// two rules in sequence reduce to one test, since "1" does not begin with '-'.
std::string NormaliseStartText(const std::string& text) {
    if (text.empty() || text == "0" || text.front() == '-') return "1";
    return text;
}

void DeliverButton1Click(TWindowOps& ui) { DeliverButton1Click(ui, CompleteCofactor); }

void DeliverButton1Click(TWindowOps& ui, const TCofactorStage& stage) {
    try {
        Button1Click(ui, stage);
    } catch (const std::exception& error) {
        ui.ReportError(error.what());
    }
}

// The window operations on a terminal: the memo is standard output, the
// progress label optionally standard error, and the abort button is Ctrl-C
// (or SIGTERM).
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>

#include "aliquot/Sequence.h"
#include "cli/CliArguments.h"
#include "cli/RunEnd.h"
#include "control/WindowOps.h"

// The fast mode's stage on the progress line: the piece's size and what
// its stage is doing ("term 3, 80 digits: 52-digit piece: sieve, 1234 of
// 2100 relations, 3.4 s").
void ShowStageProgress(const TSplitProgress& progress);

struct TConsoleWindow : TWindowOps {
    TConsoleWindow(const TCliOptions& options, std::FILE* out, std::FILE* err,
                   volatile std::sig_atomic_t& interruptPending)
        : options(options), out(out), err(err), interruptPending(interruptPending) {}

    const TCliOptions& options;
    std::FILE* out;
    std::FILE* err;
    // Set by the signal handler to the signal's number; the pump turns it
    // into a click on the button.
    volatile std::sig_atomic_t& interruptPending;
    bool errorReported = false;
    int signalTaken = 0;    // the signal a pump turned into a click
    int writeErrno = 0;     // the first failed write; nothing is written after it
    bool stopPending = false;  // a click the next pump delivers (a write error)
    TRunEnd end{"term"};       // fed with every term line written

    std::string Edit1Text() override;  // the argument, UTF-8 to Latin-1
    std::string Edit2Text() override;
    bool CheckBox1Checked() override { return options.divisors; }
    void SetButton1Caption(const std::string&) override {}
    void SetLabel2Caption(const std::string& caption) override;
    void ClearMemo() override;
    void AppendLine(const std::string& line) override;
    void ProcessMessages() override;
    void ReportError(const std::string& message) override;
    void ShowStage(const TSplitProgress& progress) override {
        if (options.progress) ShowStageProgress(progress);
    }
    bool StopsOnCycle() override { return options.stopOnCycle; }
    void CycleFound(std::int64_t first, std::int64_t repeat) override;
};

// One click on the console window, and the exit status it leaves; the run
// uses the given cofactor stage (the engine's own when none is named).
int RunConsole(const TCliOptions& options, std::FILE* out, std::FILE* err,
               volatile std::sig_atomic_t& interruptPending);
int RunConsole(const TCliOptions& options, std::FILE* out, std::FILE* err,
               volatile std::sig_atomic_t& interruptPending, const TCofactorStage& stage);

// "aliquot-cli: write error: <reason>" on err; the exit status for it. A
// broken pipe (EPIPE) instead ends the program by SIGPIPE.
int ReportWriteError(std::FILE* err, int error);

// The window operations on a terminal: the memo is standard output, the
// progress label optionally standard error, and the abort button is Ctrl-C.
#pragma once

#include <csignal>
#include <cstdio>

#include "cli/CliArguments.h"
#include "control/WindowOps.h"

struct TConsoleWindow : TWindowOps {
    TConsoleWindow(const TCliOptions& options, std::FILE* out, std::FILE* err,
                   volatile std::sig_atomic_t& interruptPending)
        : options(options), out(out), err(err), interruptPending(interruptPending) {}

    const TCliOptions& options;
    std::FILE* out;
    std::FILE* err;
    // Set by the SIGINT handler; the pump turns it into a click on the button.
    volatile std::sig_atomic_t& interruptPending;
    bool errorReported = false;

    std::string Edit1Text() override;  // the argument, UTF-8 to Latin-1
    std::string Edit2Text() override;
    bool CheckBox1Checked() override { return options.divisors; }
    void SetButton1Caption(const std::string&) override {}
    void SetLabel2Caption(const std::string& caption) override;
    void ClearMemo() override;
    void AppendLine(const std::string& line) override;
    void ProcessMessages() override;
    void ReportError(const std::string& message) override;
};

// One click on the console window, and the exit status it leaves.
int RunConsole(const TCliOptions& options, std::FILE* out, std::FILE* err,
               volatile std::sig_atomic_t& interruptPending);

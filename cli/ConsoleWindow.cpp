#include "cli/ConsoleWindow.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "cli/CycleMessage.h"
#include "control/Latin1Text.h"
#include "control/RunControl.h"

std::string TConsoleWindow::Edit1Text() { return Latin1FromUtf8(options.startText); }
std::string TConsoleWindow::Edit2Text() { return Latin1FromUtf8(options.countText); }

void TConsoleWindow::SetLabel2Caption(const std::string& caption) {
    if (!options.progress) return;
    std::fprintf(err, "Iterationen %s\n", Utf8FromLatin1(caption).c_str());
    std::fflush(err);
}

void TStageLines::Show(std::FILE* err, const TSplitProgress& progress) {
    const std::string label = StageLabel(progress);
    const auto now = std::chrono::steady_clock::now();
    if (label.empty() || (label == shown && now - at < std::chrono::seconds(1))) return;
    shown = label;
    at = now;
    std::fprintf(err, "%s\n", StageProgressText(progress).c_str());
    std::fflush(err);
}

// The memo is cleared only when a run starts, and one invocation makes one
// run, so nothing has been printed yet that would have to go.
void TConsoleWindow::ClearMemo() {}

// Each line is flushed, so a reader of a pipe sees each term as it is found
// and a failed write is noticed at the term it belongs to. After a failure
// nothing more is written and the next pump ends the run.
void TConsoleWindow::AppendLine(const std::string& line) {
    if (writeErrno != 0) return;
    const std::string text = Utf8FromLatin1(line) + '\n';
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
        writeErrno = errno != 0 ? errno : EIO;
        stopPending = true;
    }
}

// Not after a failed write: the repeated term's line is not out.
void TConsoleWindow::CycleFound(std::int64_t first, std::int64_t repeat) {
    if (writeErrno != 0) return;
    std::fprintf(err, "%s\n", CycleMessage(first, repeat, "term").c_str());
    std::fflush(err);
}

void TConsoleWindow::ProcessMessages() {
    if (interruptPending != 0) {
        signalTaken = interruptPending;
        interruptPending = 0;
        DeliverButton1Click(*this);
    }
    if (stopPending) {
        stopPending = false;
        DeliverButton1Click(*this);
    }
}

void TConsoleWindow::ReportError(const std::string& message) {
    errorReported = true;
    std::fprintf(err, "aliquot-cli: %s\n", Utf8FromLatin1(message).c_str());
    std::fflush(err);
}

int ReportWriteError(std::FILE* err, int error) {
    // A reader that has gone away (the program was started with SIGPIPE
    // ignored) ends the program as a broken pipe always does.
    if (error == EPIPE) {
        std::signal(SIGPIPE, SIG_DFL);
        std::raise(SIGPIPE);
    }
    std::fprintf(err, "aliquot-cli: write error: %s\n", std::strerror(error));
    std::fflush(err);
    return CliExitWriteError;
}

int RunConsole(const TCliOptions& options, std::FILE* out, std::FILE* err,
               volatile std::sig_atomic_t& interruptPending) {
    return RunConsole(options, out, err, interruptPending, CompleteCofactor);
}

int RunConsole(const TCliOptions& options, std::FILE* out, std::FILE* err,
               volatile std::sig_atomic_t& interruptPending, const TCofactorStage& stage) {
    TConsoleWindow window(options, out, err, interruptPending);
    FormCreate();
    DeliverButton1Click(window, stage);
    if (window.writeErrno == 0 && (std::fflush(out) != 0 || std::ferror(out)))
        window.writeErrno = errno != 0 ? errno : EIO;
    if (window.writeErrno != 0) return ReportWriteError(err, window.writeErrno);
    if (window.errorReported) return CliExitConversionError;
    if (window.signalTaken != 0) return CliExitSignalBase + window.signalTaken;
    return 0;
}

#include "cli/ConsoleWindow.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "cli/CycleMessage.h"
#include "cli/ProgressLine.h"
#include "control/Latin1Text.h"
#include "control/RunControl.h"

std::string TConsoleWindow::Edit1Text() { return Latin1FromUtf8(options.startText); }
std::string TConsoleWindow::Edit2Text() { return Latin1FromUtf8(options.countText); }

// The window's Label2 shows the search's batch count; here it is the stage
// part of the progress line.
void TConsoleWindow::SetLabel2Caption(const std::string& caption) {
    if (options.progress) CliProgress().Stage("rho batch " + Utf8FromLatin1(caption));
}

void ShowStageProgress(const TSplitProgress& progress) {
    CliProgress().Stage(std::to_string(progress.Digits) + "-digit piece: " + StageWorkText(progress));
}

// The memo is cleared only when a run starts, and one invocation makes one
// run, so nothing has been printed yet that would have to go.
void TConsoleWindow::ClearMemo() {}

// Each line is flushed, so a reader of a pipe sees each term as it is found
// and a failed write is noticed at the term it belongs to. After a failure
// nothing more is written and the next pump ends the run.
void TConsoleWindow::AppendLine(const std::string& line) {
    if (writeErrno != 0) return;
    if (options.progress) CliProgress().Clear();  // the terminal may show both streams
    const std::string text = Utf8FromLatin1(line) + '\n';
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
        writeErrno = errno != 0 ? errno : EIO;
        stopPending = true;
        return;
    }
    // A term line: its number, a tab, the term (the start line as typed).
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos || tab == 0 || line.find_first_not_of("0123456789") != tab) return;
    const std::int64_t number = std::stoll(line.substr(0, tab));
    std::string value = line.substr(tab + 1);
    if (number == 1) {  // the start line shows the text; the run goes on from its value
        try {
            TBigInt start;
            StartValueFromText(value, start);
            BigToDecimal(start, value);
        } catch (const EConvertError&) {
            return;  // not a run: the error report follows
        }
    }
    end.Add(value, number);
    if (options.progress) CliProgress().TermStarted("term", number, value.size());
}

// Not after a failed write: the repeated term's line is not out.
void TConsoleWindow::CycleFound(std::int64_t first, std::int64_t repeat) {
    if (writeErrno != 0) return;
    CliProgress().Clear();
    std::fprintf(err, "%s\n", CycleMessage(first, repeat, "term").c_str());
    std::fflush(err);
}

void TConsoleWindow::ProcessMessages() {
    if (options.progress) CliProgress().Refresh();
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
    CliProgress().Clear();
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
    // The end line, but not after a START or COUNT that was refused.
    auto finish = [&](TRunStop stop) {
        CliProgress().Clear();
        std::fprintf(err, "aliquot-cli: %s\n", window.end.Message(stop).c_str());
        std::fflush(err);
    };
    if (window.writeErrno != 0) {
        const int status = ReportWriteError(err, window.writeErrno);
        finish(TRunStop::WriteError);
        return status;
    }
    if (window.errorReported) return CliExitConversionError;
    if (window.signalTaken != 0) {
        finish(TRunStop::Aborted);
        return CliExitSignalBase + window.signalTaken;
    }
    finish(TRunStop::ByItself);
    return 0;
}

#include "cli/ConsoleWindow.h"

#include <string>

#include "control/Latin1Text.h"
#include "control/RunControl.h"

std::string TConsoleWindow::Edit1Text() { return Latin1FromUtf8(options.startText); }
std::string TConsoleWindow::Edit2Text() { return Latin1FromUtf8(options.countText); }

void TConsoleWindow::SetLabel2Caption(const std::string& caption) {
    if (!options.progress) return;
    std::fprintf(err, "Iterationen %s\n", Utf8FromLatin1(caption).c_str());
    std::fflush(err);
}

// The memo is cleared only when a run starts, and one invocation makes one
// run, so nothing has been printed yet that would have to go.
void TConsoleWindow::ClearMemo() {}

void TConsoleWindow::AppendLine(const std::string& line) {
    const std::string text = Utf8FromLatin1(line) + '\n';
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);  // a reader of a pipe sees each term as it is found
}

void TConsoleWindow::ProcessMessages() {
    if (!interruptPending) return;
    interruptPending = 0;
    DeliverButton1Click(*this);
}

void TConsoleWindow::ReportError(const std::string& message) {
    errorReported = true;
    std::fprintf(err, "aliquot-cli: %s\n", Utf8FromLatin1(message).c_str());
    std::fflush(err);
}

int RunConsole(const TCliOptions& options, std::FILE* out, std::FILE* err,
               volatile std::sig_atomic_t& interruptPending) {
    TConsoleWindow window(options, out, err, interruptPending);
    FormCreate();
    DeliverButton1Click(window);
    return window.errorReported ? CliExitConversionError : 0;
}

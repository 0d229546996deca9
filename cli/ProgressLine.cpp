#include "cli/ProgressLine.h"

#include <chrono>

TProgressLine::TProgressLine(std::FILE* err, bool terminal, std::function<double()> clock)
    : err_(err), terminal_(terminal), clock_(std::move(clock)) {
    if (!clock_)
        clock_ = [] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        };
}

void TProgressLine::Show(const std::string& text) {
    const double now = clock_();
    const double gap = terminal_ ? 0.1 : 1.0;
    if (anyShown_ && now - last_ < gap) return;
    last_ = now;
    anyShown_ = true;
    if (terminal_) {
        std::fprintf(err_, "\r%s\x1b[K", text.c_str());
        shown_ = true;
    } else {
        std::fprintf(err_, "%s\n", text.c_str());
    }
    std::fflush(err_);
}

void TProgressLine::Clear() {
    if (!shown_) return;
    std::fputs("\r\x1b[K", err_);
    std::fflush(err_);
    shown_ = false;
}

/*
 * Throttles progress text and writes it to one stream. TTermProgress builds a line from the term,
 * the stage and the elapsed seconds, then passes it to TProgressLine, which drops it if the
 * previous write is too recent. TermStarted comes before Stage, since it sets the time that
 * elapsed seconds count from.
 */
#include "cli/ProgressLine.h"

#include <unistd.h>

#include <chrono>
#include <cstring>

namespace {

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

TProgressLine::TProgressLine(std::FILE* err, bool terminal, std::function<double()> clock)
    : err_(err), terminal_(terminal), clock_(std::move(clock)) {
    if (!clock_) clock_ = SteadySeconds;
}

void TProgressLine::Show(const std::string& text) {
    const double now = clock_();
    const double gap = terminal_ ? 0.1 : 1.0;
    // Text arriving too soon is dropped, not queued, so a later call has to bring the state again.
    // anyShown_ lets the first call through whatever the clock reads.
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

TTermProgress::TTermProgress(TProgressLine& line, std::function<double()> clock)
    : line_(line), clock_(std::move(clock)) {
    if (!clock_) clock_ = SteadySeconds;
}

void TTermProgress::TermStarted(const char* unit, std::int64_t number, std::size_t digits) {
    term_ = std::string(unit) + " " + std::to_string(number) + ", " + std::to_string(digits) +
            (digits == 1 ? " digit" : " digits");
    started_ = clock_();
    stage_.clear();
}

void TTermProgress::Refresh() {
    // TermStarted empties stage_, so a new term never shows the previous term's stage.
    if (!stage_.empty()) Stage(stage_);
}

void TTermProgress::Stage(const std::string& text) {
    stage_ = text;
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%.1f s", clock_() - started_);
    line_.Show((term_.empty() ? "" : term_ + ": ") + text + ", " + elapsed);
}

TTermProgress& CliProgress() {
    static TProgressLine line(stderr, isatty(STDERR_FILENO) == 1);
    static TTermProgress progress(line);
    return progress;
}

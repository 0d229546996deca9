// Progress on standard error, kept to one line. On a terminal the line is
// rewritten in place (carriage return, the text, erase to the end of the
// line), at most ten times a second; anywhere else (a log file, a pipe) a
// new line is written at most once a second, so a long run's log stays
// short. Other output to the same stream goes through Clear first.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

class TProgressLine {
public:
    // clock: seconds from any fixed point (steady).
    TProgressLine(std::FILE* err, bool terminal, std::function<double()> clock = {});

    // The newest state; shown now or at a later call when the last one is
    // too recent.
    void Show(const std::string& text);
    // Erases the line on a terminal (before another line is written to the
    // stream); nothing elsewhere.
    void Clear();

private:
    std::FILE* err_;
    bool terminal_;
    std::function<double()> clock_;
    bool shown_ = false;     // a line is on the terminal now
    bool anyShown_ = false;  // a line was ever written
    double last_ = 0;
};

// What --progress shows of a run: the term being factored, its size, the
// stage at work on it and the time spent on this term,
//   "term 12, 45 digits: rho batch 96, 3.2 s"
//   "index 488, 73 digits: 62-digit piece: sieve, 1281 of 2100 relations, 41.0 s"
class TTermProgress {
public:
    TTermProgress(TProgressLine& line, std::function<double()> clock = {});

    // unit: "term" (the memo's numbering) or "index" (.elf lines).
    void TermStarted(const char* unit, std::int64_t number, std::size_t digits);
    void Stage(const std::string& text);
    // The last stage again with the time now (from the run's checkpoints,
    // so that a long factorisation shows its time going by).
    void Refresh();
    void Clear() { line_.Clear(); }

private:
    TProgressLine& line_;
    std::function<double()> clock_;
    std::string term_, stage_;
    double started_ = 0;
};

// The program's own: on standard error, in place when it is a terminal.
TTermProgress& CliProgress();

// Progress on standard error, kept to one line. On a terminal the line is
// rewritten in place (carriage return, the text, erase to the end of the
// line), at most ten times a second; anywhere else (a log file, a pipe) a
// new line is written at most once a second, so a long run's log stays
// short. Other output to the same stream goes through Clear first.
#pragma once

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

// How a run ended, in one line for standard error. The run hands over every
// term it shows, in order; the line then names the end that the terms and
// the way the loop stopped make:
//   terminated at 1 after the prime p      (a prime's s is 1)
//   terminated at 0                        (the start 1: s(1) = 0)
//   perfect / amicable / sociable of length k   (a cycle through the start)
//   entered a cycle of length k at term i  (a cycle the start is not in)
//   count reached                          (with the last term's size)
//   aborted / write error                  (whatever the terms were)
// Terms are numbered as the output numbers them ("term" from 1 in the memo's
// lines, "index" in .elf lines); a resumed file that begins after index 0 has
// no known start, so a cycle through its first term is only "entered".
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

enum class TRunStop { ByItself, Aborted, WriteError };

class TRunEnd {
public:
    explicit TRunEnd(const char* unit) : unit_(unit) {}

    void Add(const std::string& decimal, std::int64_t number);

    // The line without "aliquot-cli: " and without its newline.
    std::string Message(TRunStop stop) const;

private:
    std::string unit_;
    std::unordered_map<std::string, std::int64_t> seen_;
    std::int64_t count_ = 0, firstNumber_ = 0, lastNumber_ = 0;
    std::string start_, before_, last_;
    bool startKnown_ = false;            // the first term is the start (term 1, index 0)
    bool cycle_ = false;                 // the first repeat, once seen
    std::int64_t cycleFrom_ = 0, cycleAt_ = 0;
    std::string cycleValue_, cycleNext_;  // the first two values of the cycle
};

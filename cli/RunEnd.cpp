/*
 * Collects a run's terms and words its ending. Add records each value with its number until one
 * repeats, which fixes the cycle's first number and its length. Message then picks the first
 * ending that fits, so an abort or write error hides a cycle, and a cycle hides a reached count.
 */
#include "cli/RunEnd.h"

void TRunEnd::Add(const std::string& decimal, std::int64_t number) {
    if (count_ == 0) {
        start_ = decimal;
        firstNumber_ = number;
        startKnown_ = number == (unit_ == "term" ? 1 : 0);
    }
    ++count_;
    before_ = last_;
    last_ = decimal;
    lastNumber_ = number;
    if (cycle_) {
        if (number == cycleFrom_ + 1 && cycleNext_.empty()) cycleNext_ = decimal;
        return;
    }
    // try_emplace keeps the number already stored for a repeated value, so it->second is where the
    // cycle begins.
    const auto [it, inserted] = seen_.try_emplace(decimal, number);
    if (!inserted) {
        cycle_ = true;
        cycleFrom_ = it->second;
        cycleAt_ = number;
        cycleValue_ = decimal;
        // The cycle's second value, for an amicable pair: the term after
        // its first, which was seen before the repeat unless the length is 1.
        for (const auto& [value, n] : seen_)
            if (n == cycleFrom_ + 1) cycleNext_ = value;
    }
}

std::string TRunEnd::Message(TRunStop stop) const {
    const std::string after = count_ == 0 ? "before the first term" : "after " + unit_ + " " + std::to_string(lastNumber_);
    const std::string size = std::to_string(last_.size()) + (last_.size() == 1 ? " digit" : " digits");
    if (stop == TRunStop::WriteError) return "end: write error " + after;
    if (stop == TRunStop::Aborted)
        return "end: aborted " + after + (count_ == 0 ? "" : " (the last term of " + size + ")");
    if (cycle_) {
        // For 562, 284, 220, 284 as terms 1 to 4, cycleFrom_ is 2 and cycleAt_ is 4: length 2,
        // entered at term 2, the pair being 284 and 220.
        const std::int64_t length = cycleAt_ - cycleFrom_;
        if (cycleFrom_ == firstNumber_ && startKnown_) {
            if (length == 1) return "end: perfect: s(" + start_ + ") = " + start_;
            if (length == 2) return "end: amicable: " + start_ + " and " + cycleNext_;
            return "end: sociable of length " + std::to_string(length) + ": " + start_ + " returns at " + unit_ + " " +
                   std::to_string(cycleAt_);
        }
        std::string kind = length == 1   ? "the perfect number " + cycleValue_
                           : length == 2 ? "the amicable pair " + cycleValue_ + " and " + cycleNext_
                                         : "a sociable cycle through " + cycleValue_;
        return "end: entered a cycle of length " + std::to_string(length) + " at " + unit_ + " " +
               std::to_string(cycleFrom_) + " (" + kind + ")";
    }
    // A lone term 1 has no predecessor to name as the prime, hence the count test; it falls
    // through to the count line.
    if (last_ == "1" && count_ > 1) return "end: terminated at 1 after the prime " + before_;
    if (last_ == "0") return "end: terminated at 0 (s(1) = 0)";
    if (count_ == 0) return "end: no terms";
    return "end: count reached: " + std::to_string(count_) + (count_ == 1 ? " term" : " terms") + ", the last of " + size;
}

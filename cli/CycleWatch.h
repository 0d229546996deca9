// Remembers every term of a run by its decimal text, to notice the first term
// that equals an earlier one: the sequence has fallen into a cycle (a perfect
// number, an amicable pair, a sociable cycle) and repeats from there forever.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

class TCycleWatch {
public:
    // Records the term with its number. True when the same value was recorded
    // before; first is then the number it had (the cycle begins there and
    // its length is number - first).
    bool Add(const std::string& decimal, std::int64_t number, std::int64_t& first) {
        const auto [it, inserted] = seen_.try_emplace(decimal, number);
        first = it->second;
        return !inserted;
    }

private:
    std::unordered_map<std::string, std::int64_t> seen_;
};

// "aliquot-cli: cycle of length 2 from term 2 (term 4 repeats term 2)"; unit
// names the numbering the output uses ("term" from 1, "index" from 0).
inline std::string CycleMessage(std::int64_t first, std::int64_t repeat, const char* unit) {
    const std::string u = unit;
    return "aliquot-cli: cycle of length " + std::to_string(repeat - first) + " from " + u + " " +
           std::to_string(first) + " (" + u + " " + std::to_string(repeat) + " repeats " + u + " " +
           std::to_string(first) + ")";
}

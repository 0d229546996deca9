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

// The terminal front end's report of a cycle that ended a run.
#pragma once

#include <cstdint>
#include <string>

// "aliquot-cli: cycle of length 2 from term 2 (term 4 repeats term 2)"; unit
// names the numbering the output uses ("term" from 1, "index" from 0).
inline std::string CycleMessage(std::int64_t first, std::int64_t repeat, const char* unit) {
    const std::string u = unit;
    return "aliquot-cli: cycle of length " + std::to_string(repeat - first) + " from " + u + " " +
           std::to_string(first) + " (" + u + " " + std::to_string(repeat) + " repeats " + u + " " +
           std::to_string(first) + ")";
}

// The term of an .elf line "<index> . <value> = <factors>".
#pragma once

#include <cstddef>
#include <string>

inline std::string ValueOf(const std::string& elfLine) {
    const std::size_t dot = elfLine.find(" . "), eq = elfLine.find(" = ");
    return elfLine.substr(dot + 3, eq - dot - 3);
}

// aliquot-cli closes every run with its end line on standard error
// ("aliquot-cli: end: ..."), and a resume with its summary after it. Tests of
// what else a run writes there compare the rest.
#pragma once

#include <string>

// err without its end line and a summary after it. Without an end line the
// text is returned marked, so that a comparison with the expected rest fails.
inline std::string WithoutEndLines(const std::string& err) {
    const std::string mark = "aliquot-cli: end: ";
    std::size_t at = err.rfind(mark);
    while (at != std::string::npos && at > 0 && err[at - 1] != '\n') at = at == 0 ? std::string::npos : err.rfind(mark, at - 1);
    if (at == std::string::npos) return err + "[no end line]";
    std::string rest = err.substr(0, at);
    std::size_t next = err.find('\n', at);
    if (next == std::string::npos) return rest + "[end line without newline]";
    const std::string after = err.substr(next + 1);
    // A resume's summary: "aliquot-cli: FILE: N lines checked, ... added".
    if (!after.empty() && after.find(" checked, ") != std::string::npos &&
        after.find('\n') == after.size() - 1)
        return rest;
    return rest + after;
}

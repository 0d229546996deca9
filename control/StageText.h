// The fast mode's progress as text, the same for every front end: a short
// label for the window's progress label, a line for the terminal.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "run/Splitter.h"

namespace stagetext {

inline std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", s);
    return text;
}

inline unsigned Percent(const TSplitProgress& p) {
    if (p.RelationsNeeded == 0) return 0;
    const std::uint64_t percent = p.Relations * 100 / p.RelationsNeeded;
    return unsigned(percent > 100 ? 100 : percent);
}

}  // namespace stagetext

// A few characters: "ECM 52" (curves on a piece of 52 digits), "Sieb 52 61 %"
// (the sieve with 61 % of the relations it needs), "Matrix 52" (its linear
// algebra), "Rho 52" (the search); "" when there is nothing to show.
inline std::string StageLabel(const TSplitProgress& p) {
    const std::string digits = std::to_string(p.Digits);
    switch (p.Stage) {
        case TSplitProgress::stCurves: return "ECM " + digits;
        case TSplitProgress::stSieve: return "Sieb " + digits + " " + std::to_string(stagetext::Percent(p)) + " %";
        case TSplitProgress::stAlgebra: return "Matrix " + digits;
        case TSplitProgress::stRho: return "Rho " + digits;
        case TSplitProgress::stWaiting: break;
    }
    return "";
}

// What the stage is doing, without the piece's size or the time: "curves at
// B1=11000, 40 done", "sieve, 1234 of 2100 relations", "linear algebra".
inline std::string StageWorkText(const TSplitProgress& p) {
    switch (p.Stage) {
        case TSplitProgress::stCurves:
            return "curves at B1=" + std::to_string(p.B1) + ", " + std::to_string(p.Curves) + " done";
        case TSplitProgress::stSieve:
            return "sieve, " + std::to_string(p.Relations) + " of " + std::to_string(p.RelationsNeeded) + " relations";
        case TSplitProgress::stAlgebra: return "linear algebra";
        case TSplitProgress::stRho: return "rho";
        case TSplitProgress::stWaiting: return "waiting";
    }
    return "";
}

// "52 digits: curves at B1=11000, 40 done, 1.2 s", "52 digits: sieve, 1234 of
// 2100 relations, 3.4 s", "52 digits: linear algebra, 5.0 s", "52 digits:
// rho, 0.1 s".
inline std::string StageProgressText(const TSplitProgress& p) {
    return std::to_string(p.Digits) + " digits: " + StageWorkText(p) + ", " + stagetext::Seconds(p.Elapsed);
}

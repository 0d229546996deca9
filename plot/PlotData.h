// What a plot shows of one .elf file: a point per term (index, digit count),
// the terms whose driver or guide differs from the term before, and the
// sequence's start for the legend. Free of drawing, so that it is tested on
// its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "aliquot/Driver.h"
#include "cli/ElfFile.h"

struct TPlotPoint {
    std::int64_t Index = 0;
    std::int32_t Digits = 0;
};

struct TPlotSeries {
    // "276  (670 terms)", or "from index 17: 1234  (5 terms)" for a file
    // that starts later.
    std::string Label;
    std::vector<TPlotPoint> Points;    // one per term, in file order
    // Indices into Points where the driver or guide (its kind and factor)
    // differs from the term before; a term with an incomplete factorisation
    // has none and starts no change.
    std::vector<std::size_t> DriverChanges;
    std::vector<std::string> DriverLabels;  // one per change: "driver 2^3 * 3 * 5", "guide 2", "none"
};

TPlotSeries SeriesFromTerms(const std::vector<TElfTerm>& terms);

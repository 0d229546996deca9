// Which curves to run for a factor of a given size, after GMP-ECM's
// documented table (B1 for factors of 15 to 35 digits, with the expected
// number of curves to find one at that B1). Each level's B2 is the default
// below; the benchmark measures how many curves a factor takes.
#pragma once

#include <cstdint>
#include <vector>

namespace elliptic {

struct TEcmLevel {
    std::uint32_t Digits = 0;   // factor size the level is for
    std::uint64_t B1 = 0;
    std::uint64_t B2 = 0;
    std::uint64_t Curves = 0;
};

// The table: 15, 20, 25, 30 and 35 digits. GMP-ECM's table starts at 20
// digits (74 curves at B1 = 11000); the 15-digit count is this program's.
const std::vector<TEcmLevel>& EcmLevels();

// The default second bound for B1: stage 2 costs about one product per
// prime of (B1, B2] against about 14 B1 products for stage 1, so B2 = 25 B1
// ln B1 (about 230 B1 at B1 = 11000, 310 B1 at 250000) keeps stage 2 near
// the time of stage 1, where a curve finds the most per second.
std::uint64_t EcmDefaultB2(std::uint64_t B1);

// The levels to run, smallest first, for factors up to `digits` digits: every
// level of the table up to the first one of at least `digits` (the last one
// for anything above 35).
std::vector<TEcmLevel> EcmScheduleFor(std::uint32_t digits);

}  // namespace elliptic

// Which curves to run for a factor of a given size.
//
// The table follows GMP-ECM's documented one (B1 for factors of 15 to 35
// digits, with the expected number of curves to find one at that B1), which
// minimises the expected time for curves run one after another. Curves run
// W at a time (threads times vector lanes) find a factor in expected time
//   T(B1, B2) / (1 - (1 - p(B1, B2))^W),
// T one curve's time and p the chance that one curve finds the factor (less
// the part of the last round after its first find, EcmExpectedCost): a
// round of W curves costs T whether one of them or all would succeed, so the
// best B1 for W = 120 lies well below the best for W = 1. The chance is
// the one of a random integer of the size of the group order being B1-smooth
// but for one prime up to B2 (Dickman's rho and its one-large-prime
// extension), the order taken as p / kEcmTorsionGain for Suyama's curves
// (their order is a multiple of 12, and small primes divide it more often
// than a random integer's); the cost is counted in Montgomery products.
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

// ---- the model behind a schedule for W curves at once ----

// The group order of a Suyama curve modulo p is about as likely to be smooth
// as a random integer this many times smaller than p (fitted to the curve
// counts measured here, bench/ecm: with it the model is within 15 % of them
// at 15 to 25 digits, at the table's bounds and at far lower ones).
constexpr double kEcmTorsionGain = 20.0;

// Dickman's rho: the share of integers up to x with no prime factor above
// x^(1/u). 1 for u <= 1, 0 below 0; tabulated to u = 40 (0 beyond).
double EcmDickmanRho(double u);

// The share of integers near e^lnX that are B1-smooth but for at most one
// prime factor in (B1, B2] (B2 <= B1: B1-smooth), for B1 >= 2.
double EcmSmoothChance(double lnX, double B1, double B2);

// The chance that one curve finds a prime factor of `digits` decimal digits
// (the size of a random prime of that many digits, 10^(digits - 0.32)) with
// bounds B1 <= B2 (B2 = B1: stage 1 only).
double EcmCurveChance(double digits, double B1, double B2);

// One curve's cost in Montgomery products: about ten per bit of stage 1's
// scalar (1.44 B1 bits), about one per prime of (B1, B2] with the giant
// steps, and a fixed part for the setup and the inversions; stage 1's share
// (with the fixed part) alone.
double EcmCurveCost(double B1, double B2);
double EcmStage1Cost(double B1);

// The expected cost (one curve's products per round of W curves in flight,
// W >= 1) to find a factor of `digits` digits: the rounds that find nothing,
// a whole round's cost each, and the round that finds up to its first find.
// The curves look for a factor as they go (at the end of each block of
// stage 1 and of each chunk of stage 2's giant steps) and the first find
// ends the round, so that round costs stage 1 and the part of stage 2 below
// the large prime of the first order to be found, which lies low in (B1,
// B2] more often than high.
double EcmExpectedCost(double digits, double B1, double B2, double inFlight);

// The level for factors of `digits` digits with `inFlight` curves at once:
// the B1 in [kEcmMinB1, kEcmMaxB1] minimising EcmExpectedCost with B2 =
// EcmDefaultB2(B1), and the curves that make the chance of missing such a
// factor 1/e (1 / p curves), rounded up to whole rounds of inFlight. (The
// model alone would take B2 nearer 8 B1 ln B1; on the benchmark's primes
// that lost more curves than it saved, 70/23 on one thread went from 1.14
// to 1.47 s, so B2 keeps the rule that holds stage 2 near stage 1's time.)
constexpr double kEcmMinB1 = 100, kEcmMaxB1 = 3e7;
TEcmLevel EcmLevelFor(std::uint32_t digits, std::uint32_t inFlight);

// The table's levels (EcmScheduleFor(digits)), each with B1, B2 and curves
// chosen for `inFlight` curves at once by EcmLevelFor.
std::vector<TEcmLevel> EcmScheduleFor(std::uint32_t digits, std::uint32_t inFlight);

}  // namespace elliptic

// Measures the factoring plan's table on this machine: for balanced
// semiprimes of each size (no factor for the curves to find, so every curve
// runs to its end), the sieve's time beside the time of each curve level of
// the schedule, and the deepest level worth running first.
//
// A level is worth its time while it costs less than the sieve time it is
// expected to save: the sieve's time, times the chance that the piece's
// smallest factor lies in the level's range (lo, hi] digits once nothing
// below lo is left (about 1 - lo/hi for a random number, divided by
// 1 - lo/(d/2), since a composite piece of d digits has a factor of at most
// d/2), times the chance that the level's curves find a factor of that size
// (1 - 1/e for the expected number of curves). The short search leaves no
// factor below about 8 digits. A level also stays within 3/10 of the piece's
// digits, to the nearest level (beyond that a piece rarely has such a
// factor).
//
//   plan_table [threads] [max digits]
// prints one row per size; the plan's table (aliquot/FactorPlan.cpp) is these
// rows' last column.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <vector>

#include "bench/qs/QsBenchSupport.h"
#include "ecm/EcmSchedule.h"
#include "ecm/EcmSplit.h"
#include "qs/QsSplit.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

double QsSeconds(const TBigInt& n, std::uint32_t threads) {
    TQsBenchHost host;
    TQsRequest request;
    request.Threads = threads;
    TBigInt factor;
    const auto start = std::chrono::steady_clock::now();
    if (QsSplit(n, request, host, factor) != spFactor) std::fprintf(stderr, "sieve found no factor\n");
    return Seconds(start);
}

// The time of a whole level: levels up to 20 digits are run whole, deeper
// ones from a sample of their curves.
double LevelSeconds(const TBigInt& n, const elliptic::TEcmLevel& level, std::uint32_t threads) {
    TQsBenchHost host;
    const std::uint64_t sample = level.Digits <= 20 ? level.Curves : std::min<std::uint64_t>(level.Curves, 4 * threads);
    TEcmRequest request = EcmRequestCurves(sample, level.B1, threads);
    request.B2 = level.B2;
    request.Seed = 1;
    TBigInt factor;
    const auto start = std::chrono::steady_clock::now();
    EcmSplit(n, request, host, factor);
    return Seconds(start) * double(level.Curves) / double(sample);
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint32_t threads = argc > 1 ? std::uint32_t(std::atoi(argv[1])) : 1;
    const std::uint32_t maxDigits = argc > 2 ? std::uint32_t(std::atoi(argv[2])) : 70;
    const auto& levels = elliptic::EcmLevels();
    std::printf("threads %u; seconds per sieve (median of 3) and per whole curve level\n", threads);
    std::printf("digits  sieve");
    for (const auto& level : levels) std::printf("   ecm%u", level.Digits);
    std::printf("  plan-ecm-digits\n");
    for (std::uint32_t d = 30; d <= maxDigits; d += 5) {
        std::vector<double> qs;
        for (unsigned i = 0; i < 3; ++i) qs.push_back(QsSeconds(BenchSemiprime(d, i), threads));
        std::sort(qs.begin(), qs.end());
        const double sieve = qs[1];
        std::printf("%6u %7.3f", d, sieve);
        const TBigInt n = BenchSemiprime(d, 0);
        std::uint32_t chosen = 0;
        bool worth = true;   // every level so far was worth its time
        double lo = 8;       // digits below which no factor is left
        for (const auto& level : levels) {
            const double t = level.Digits * 10 <= d * 3 + 50 ? LevelSeconds(n, level, threads) : 0;
            if (t > 0) std::printf(" %7.3f", t); else std::printf("       -");
            const double half = d / 2.0;
            const double inRange = level.Digits >= half ? 1 : (1 - lo / level.Digits) / (1 - lo / half);
            const double hit = inRange * (1 - 1 / 2.718281828);
            worth = worth && t > 0 && t < hit * sieve && level.Digits * 10 <= d * 3 + 25;
            if (worth) chosen = level.Digits;
            lo = level.Digits;
        }
        std::printf("  %u\n", chosen);
        std::fflush(stdout);
    }
}

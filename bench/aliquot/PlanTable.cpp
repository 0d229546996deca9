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
// factor below about 8 digits. Levels wholly past half the piece's digits
// are not measured (a composite piece has a factor of at most half its digits). The
// pieces a sequence really has are split by the curves more often than this
// estimate says (bench/aliquot/plan_trace counts them), so a level it finds
// worth running is worth it there too.
//
//   plan_table [threads] [max digits]
// prints one row per size; the plan's table (aliquot/FactorPlan.cpp) is these
// rows' last column.
//   plan_table rho
// prints, for balanced semiprimes of 12 to 30 digits (median of 15), the
// steps and time the search needs to split one to its end beside the time of
// what the plan does once the short search gives up on such a piece (the
// quick curves, then the sieve if they find nothing), on one thread as the
// small rows run them: the plan's longer search budget holds where the
// search's time stays below the other stages'.
//   plan_table pool [max digits]
// prints, per size, the sieve's time (median of 5 semiprimes) and the time of
// the quick curves and of the 15-digit curve level on 1, 2, 4, 8 and every
// core, and the fewest threads within 10 % of the fastest: the plan's
// MaxThreads column (more threads cost more than they gain on a small
// piece). As in a run, every call works on one pool of every core's threads,
// kept for the whole table, and the curves on plans kept by their bounds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/qs/QsBenchSupport.h"
#include "ecm/EcmSchedule.h"
#include "ecm/EcmSplit.h"
#include "factor/FactorRho.h"
#include "qs/QsSplit.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// The run's pool and kept plans, for the pool table (null elsewhere: each
// call on threads of its own).
TWorkerPool* SharedPool = nullptr;
TEcmPlanCache* SharedPlans = nullptr;

double QsSeconds(const TBigInt& n, std::uint32_t threads) {
    TQsBenchHost host;
    TQsRequest request;
    request.Threads = threads;
    request.Pool = SharedPool;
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

double CurvesSeconds(const TBigInt& n, std::uint64_t curves, std::uint64_t B1, std::uint64_t B2,
                     std::uint32_t threads) {
    TQsBenchHost host;
    TEcmRequest request = EcmRequestCurves(curves, B1, threads);
    request.B2 = B2;
    request.Seed = 1;
    request.Pool = SharedPool;
    request.Plans = SharedPlans;
    TBigInt factor;
    const auto start = std::chrono::steady_clock::now();
    EcmSplit(n, request, host, factor);
    return Seconds(start);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The fewest threads whose time is within 10 % of the fastest.
std::uint32_t Fewest(const std::vector<std::uint32_t>& counts, const std::vector<double>& times) {
    const double best = *std::min_element(times.begin(), times.end());
    for (std::size_t i = 0; i < counts.size(); ++i)
        if (times[i] <= best * 1.1) return counts[i];
    return counts.back();
}

class TQuietHost : public TEngineHost {
public:
    bool Checkpoint() override { return false; }
    bool Checkpoint(std::int32_t) override { return false; }
    void AppendLine(const std::string&) override {}
    bool WantsDivisorLines() override { return false; }
};

void RhoTable() {
    std::printf("balanced semiprimes, median of 15, one thread: the search to its end (steps, ms) beside\n"
                "400 curves at B1=300 and then the sieve if they found nothing (ms)\n");
    std::printf("digits  rho-steps  rho-ms  curves+sieve-ms\n");
    for (std::uint32_t d = 12; d <= 30; d += 2) {
        std::vector<double> steps, rho, rest;
        for (unsigned i = 0; i < 15; ++i) {
            const TBigInt n = BenchSemiprime(d, i);
            TQuietHost quiet;
            TRhoTrace trace;
            std::int32_t counter = 0;
            TBigInt c, factor;
            BigFromDecimal("1", c);
            auto start = std::chrono::steady_clock::now();
            if (SearchFactorRho(n, counter, c, factor, quiet, trace) != roFactor) std::fprintf(stderr, "search found no factor\n");
            rho.push_back(Seconds(start));
            steps.push_back(double(trace.steps));
            TQsBenchHost host;
            start = std::chrono::steady_clock::now();
            TEcmRequest curves = EcmRequestCurves(400, 300, 1);
            curves.Seed = 1;
            if (EcmSplit(n, curves, host, factor) != spFactor) {
                TQsRequest sieve;
                sieve.Threads = 1;
                if (QsSplit(n, sieve, host, factor) != spFactor) std::fprintf(stderr, "sieve found no factor\n");
            }
            rest.push_back(Seconds(start));
        }
        std::printf("%6u %10.0f %7.2f %16.2f\n", d, Median(steps), 1000 * Median(rho), 1000 * Median(rest));
        std::fflush(stdout);
    }
}

void PoolTable(std::uint32_t maxDigits) {
    std::vector<std::uint32_t> counts = {1, 2, 4, 8};
    const std::uint32_t all = std::max(1u, std::thread::hardware_concurrency());
    if (all > 8) counts.push_back(all);
    TWorkerPool pool(all);
    TEcmPlanCache plans;
    SharedPool = &pool;
    SharedPlans = &plans;
    const elliptic::TEcmLevel level15 = elliptic::EcmScheduleFor(15).back();
    std::printf("milliseconds per call by threads; sieve: median of 5 semiprimes; quick: 400 curves at B1=300;\n"
                "ecm15: the 15-digit level (%llu curves at B1=%llu); best: fewest threads within 10 %%\n",
                (unsigned long long)level15.Curves, (unsigned long long)level15.B1);
    std::printf("digits  stage ");
    for (std::uint32_t t : counts) std::printf(" %7u", t);
    std::printf("   best\n");
    for (std::uint32_t d = 20; d <= maxDigits; d += 5) {
        struct TRow {
            const char* name;
            bool run;
            std::function<double(std::uint32_t)> time;
        };
        const TRow rows[] = {
            {"sieve", d >= 30,
             [d](std::uint32_t t) {
                 std::vector<double> v;
                 for (unsigned i = 0; i < 5; ++i) v.push_back(QsSeconds(BenchSemiprime(d, i), t));
                 return Median(v);
             }},
            {"quick", d < 35,
             [d](std::uint32_t t) { return CurvesSeconds(BenchSemiprime(d, 0), 400, 300, 0, t); }},
            {"ecm15", d >= 40,
             [d, level15](std::uint32_t t) {
                 return CurvesSeconds(BenchSemiprime(d, 0), level15.Curves, level15.B1, level15.B2, t);
             }},
        };
        for (const TRow& row : rows) {
            if (!row.run) continue;
            std::vector<double> times;
            std::printf("%6u  %-6s", d, row.name);
            for (std::uint32_t t : counts) {
                times.push_back(row.time(t));
                std::printf(" %7.1f", 1000 * times.back());
            }
            std::printf("  %5u\n", Fewest(counts, times));
            std::fflush(stdout);
        }
    }
    SharedPool = nullptr;
    SharedPlans = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "rho") {
        RhoTable();
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "pool") {
        PoolTable(argc > 2 ? std::uint32_t(std::atoi(argv[2])) : 60);
        return 0;
    }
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
            const double half = d / 2.0;
            // only levels whose range reaches below half the digits
            const double t = lo < half ? LevelSeconds(n, level, threads) : 0;
            if (t > 0) std::printf(" %7.3f", t); else std::printf("       -");
            const double inRange = level.Digits >= half ? 1 : (1 - lo / level.Digits) / (1 - lo / half);
            const double hit = inRange * (1 - 1 / 2.718281828);
            worth = worth && t > 0 && t < hit * sieve;
            if (worth) chosen = level.Digits;
            lo = level.Digits;
        }
        std::printf("  %u\n", chosen);
        std::fflush(stdout);
    }
}

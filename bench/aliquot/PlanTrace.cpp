// Where a fast-mode run spends its time: runs START for COUNT terms with the
// factoring plan on THREADS threads (0: every core), traces every stage the
// plan runs on every piece and prints, per stage and piece size (5-digit
// bands), the number of calls, how many found a factor, their total and mean
// time; then the whole run's time, the share outside the plan's stages
// (trial division, primality tests, the loop) and the checkpoints the host
// got. Rows given as DIGITS,RHOSTEPS,QUICKB1,QUICKCURVES,ECMDIGITS,CURVETHREADS,SIEVETHREADS,
// POOLECMDIGITS replace the plan's table (to compare a table with the one measured).
//   plan_trace START COUNT [THREADS [ROW...]]
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "aliquot/FactorPlan.h"
#include "aliquot/Sequence.h"
#include "run/RunState.h"

namespace {

class TCountingHost : public TSequenceHost {
public:
    bool Checkpoint() override {
        ++checkpoints;
        return false;
    }
    bool Checkpoint(std::int32_t) override { return Checkpoint(); }
    void AppendLine(const std::string& line) override { last = line; }
    bool WantsDivisorLines() override { return false; }
    std::uint64_t checkpoints = 0;
    std::string last;
};

const char* KindName(TPlanStep::TKind kind) {
    switch (kind) {
        case TPlanStep::skRho: return "rho";
        case TPlanStep::skRoot: return "root";
        case TPlanStep::skQuickCurves: return "quick-ecm";
        case TPlanStep::skCurves: return "ecm";
        case TPlanStep::skSieve: return "sieve";
    }
    return "?";
}

struct TBand {
    std::uint64_t calls = 0, found = 0;
    double seconds = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: plan_trace START COUNT [THREADS [ROW...]]\n");
        return 64;
    }
    std::vector<TPlanStep> trace;
    TPlanOptions options;
    options.Threads = argc > 3 ? std::uint32_t(std::atoi(argv[3])) : 0;
    options.Trace = &trace;
    std::vector<TPlanRow> table;
    for (int i = 4; i < argc; ++i) {
        unsigned long long v[8] = {};
        if (std::sscanf(argv[i], "%llu,%llu,%llu,%llu,%llu,%llu,%llu,%llu", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                        &v[6], &v[7]) != 8) {
            std::fprintf(stderr,
                         "plan_trace: a row is DIGITS,RHOSTEPS,QUICKB1,QUICKCURVES,ECMDIGITS,CURVETHREADS,SIEVETHREADS,"
                         "POOLECMDIGITS\n");
            return 64;
        }
        table.push_back({std::uint32_t(v[0]), v[1], v[2], v[3], std::uint32_t(v[4]), std::uint32_t(v[5]),
                         std::uint32_t(v[6]), std::uint32_t(v[7])});
    }
    if (!table.empty()) options.Table = &table;
    TCountingHost host;
    Stopped = false;
    const auto start = std::chrono::steady_clock::now();
    RunSequence(host, argv[1], std::atoi(argv[2]), FastPlanStage(options));
    const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Stopped = true;

    std::map<std::pair<int, std::uint32_t>, TBand> bands;
    double inPlan = 0;
    for (const TPlanStep& step : trace) {
        TBand& band = bands[{int(step.Kind), step.Digits / 5 * 5}];
        ++band.calls;
        band.found += step.Outcome == spFactor;
        band.seconds += step.Seconds;
        inPlan += step.Seconds;
    }
    std::printf("%-10s %7s %7s %7s %9s %9s\n", "stage", "digits", "calls", "found", "total s", "mean ms");
    for (const auto& [key, band] : bands)
        std::printf("%-10s %3u-%-3u %7llu %7llu %9.3f %9.3f\n", KindName(TPlanStep::TKind(key.first)), key.second,
                    key.second + 4, (unsigned long long)band.calls, (unsigned long long)band.found, band.seconds,
                    1000 * band.seconds / double(band.calls));
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    std::printf("run %.3f s (CPU %.3f s); in the plan's stages %.3f s, outside %.3f s; %llu checkpoints; last line %s\n", total,
                double(cpu.tv_sec) + 1e-9 * double(cpu.tv_nsec), inPlan, total - inPlan, (unsigned long long)host.checkpoints, host.last.c_str());
}

// Cost of one term: trial division against its floor of 1228 word remainders,
// the allocations it makes, and whole runs, the long ones beside the same
// algorithm written on mpz calls (MpzAliquotRun.h) with a table of the ratios;
// short jobs in the fast mode beside the engine's own stage, with a table of
// theirs.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "aliquot/CofactorCompletion.h"
#include "aliquot/FactorPlan.h"
#include "aliquot/Sequence.h"
#include "aliquot/TrialDivision.h"
#include "bench/aliquot/MpzAliquotRun.h"
#include "bigint/BigInt.h"
#include "tests/support/MpzText.h"
#include "tests/support/RecordingWindow.h"
#include "run/DivisorList.h"

// Every allocation of the process is counted through a replaced global
// operator new; g++ cannot see that the matching delete frees malloc memory.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// A prime of about `digits` decimal digits: trial division divides nothing, so
// every term costs the same fixed pass over the trial primes.
TBigInt PrimeOfDigits(int digits) {
    mpz_t p;
    mpz_init(p);
    mpz_ui_pow_ui(p, 10, digits - 1);
    mpz_mul_ui(p, p, 3);
    mpz_nextprime(p, p);
    TBigInt x;
    BigFromDecimal(MpzText(p), x);
    mpz_clear(p);
    return x;
}

void BM_TrialDivision(benchmark::State& state) {
    const TBigInt n = PrimeOfDigits(static_cast<int>(state.range(0)));
    TSequenceRun run;
    BigCopy(n, run.Cofactor);
    BigFromDecimal("1", run.SigmaProduct);
    TrialDivision(run);  // builds the trial primes once
    long allocs = 0;
    for (auto _ : state) {
        BigCopy(n, run.Cofactor);
        BigFromDecimal("1", run.SigmaProduct);
        run.Factors.clear();
        long before = allocations.load();
        TrialDivision(run);
        allocs += allocations.load() - before;
        benchmark::DoNotOptimize(run.Cofactor.Digits.data());
    }
    state.counters["allocs/term"] = benchmark::Counter(double(allocs) / double(state.iterations()));
}
BENCHMARK(BM_TrialDivision)->Arg(10)->Arg(25)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The floor: one remainder by each of the 1228 trial primes.
void BM_WordRemainders(benchmark::State& state) {
    const TBigInt n = PrimeOfDigits(static_cast<int>(state.range(0)));
    std::uint32_t r = 0;
    for (auto _ : state) {
        std::uint32_t acc = 0;
        for (std::uint32_t d : PrimeBaseTable) {
            BigModWord(n, d, r);
            acc += r;
        }
        benchmark::DoNotOptimize(acc);
    }
}
BENCHMARK(BM_WordRemainders)->Arg(10)->Arg(25)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Whole runs as the window starts them, without divisor lines.
void BM_RunSequence(benchmark::State& state, const char* start, int count) {
    for (auto _ : state) {
        Stopped = false;
        RecordingWindow w;
        RunSequence(w, start, count);
        benchmark::DoNotOptimize(w.memo.data());
    }
    Stopped = true;
}
BENCHMARK_CAPTURE(BM_RunSequence, from276_100terms, "276", 100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RunSequence, from1248_100terms, "1248", 100)->Unit(benchmark::kMillisecond);

// The long runs, engine and mpz model alike: one run per repetition, the
// table below takes the medians. Before timing, the model's terms are checked
// against the engine's lines, so both sides did the same searches.
std::map<int, double> engineMs, mpzMs;

std::vector<std::string> EngineTerms(const char* start, int count) {
    Stopped = false;
    RecordingWindow w;
    RunSequence(w, start, count);
    Stopped = true;
    std::vector<std::string> terms;
    for (const std::string& line : w.memo) terms.push_back(line.substr(line.find('\t') + 1));
    return terms;
}

void BM_EngineRun276(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Stopped = false;
        RecordingWindow w;
        RunSequence(w, "276", count);
        benchmark::DoNotOptimize(w.memo.data());
    }
    Stopped = true;
}

void BM_MpzRun276(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    mpzrun::TMpzAliquotRun model;
    if (model.Run("276", count) != EngineTerms("276", count)) {
        state.SkipWithError("the mpz model's terms differ from the engine's");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(model.Run("276", count).size());
}

BENCHMARK(BM_EngineRun276)->Arg(300)->Arg(400)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MpzRun276)->Arg(300)->Arg(400)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

// Short jobs: the fast mode's stage (every core, as the terminal starts it)
// beside the engine's own. Their pieces all fall to the short search, which
// then works them as the engine's stage does, so the ratio is what the fast
// plan costs beyond the searches themselves.
std::map<std::string, double> shortOwnMs, shortFastMs;

void BM_ShortJob(benchmark::State& state, const char* start, int count, bool fast) {
    const TCofactorStage stage = fast ? FastPlanStage(TPlanOptions{}) : TCofactorStage(CompleteCofactor);
    for (auto _ : state) {
        Stopped = false;
        RecordingWindow w;
        RunSequence(w, start, count, stage);
        benchmark::DoNotOptimize(w.memo.data());
    }
    Stopped = true;
}
#define SHORT_JOB(start, count)                                                                     \
    BENCHMARK_CAPTURE(BM_ShortJob, own_##start##_##count, #start, count, false)                      \
        ->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);                 \
    BENCHMARK_CAPTURE(BM_ShortJob, fast_##start##_##count, #start, count, true)                      \
        ->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)
SHORT_JOB(276, 120);
SHORT_JOB(552, 100);
SHORT_JOB(840, 100);
SHORT_JOB(1074, 100);
SHORT_JOB(1248, 100);
SHORT_JOB(3270, 100);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            const std::string name = run.benchmark_name();
            for (const auto& [prefix, table] : {std::pair{"BM_ShortJob/own_", &shortOwnMs}, std::pair{"BM_ShortJob/fast_", &shortFastMs}}) {
                const std::string head = prefix;
                if (name.rfind(head, 0) != 0) continue;
                std::string job = name.substr(head.size());
                job = job.substr(0, job.find('/'));
                (*table)[job.replace(job.find('_'), 1, " x ")] = run.GetAdjustedRealTime();
            }
            const auto slash = name.find('/');
            if (slash == std::string::npos) continue;
            const int terms = std::atoi(name.c_str() + slash + 1);
            if (name.rfind("BM_EngineRun276/", 0) == 0) engineMs[terms] = run.GetAdjustedRealTime();
            if (name.rfind("BM_MpzRun276/", 0) == 0) mpzMs[terms] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nWhole runs from 276, medians\n%6s %12s %12s %8s\n", "terms", "engine ms", "mpz ms", "ratio");
    for (const auto& [terms, ms] : engineMs) {
        auto m = mpzMs.find(terms);
        if (m == mpzMs.end()) continue;
        std::printf("%6d %12.1f %12.1f %8.3f\n", terms, ms, m->second, ms / m->second);
    }
    std::printf("\nShort jobs, medians\n%12s %12s %12s %8s\n", "job", "own ms", "fast ms", "fast/own");
    for (const auto& [job, ms] : shortOwnMs) {
        auto f = shortFastMs.find(job);
        if (f == shortFastMs.end()) continue;
        std::printf("%12s %12.3f %12.3f %8.3f\n", job.c_str(), ms, f->second, f->second / ms);
    }
    return 0;
}

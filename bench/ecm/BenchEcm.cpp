// The curves beside GMP-ECM (libecm, and the `ecm` program for time to a
// factor), in one run:
//  - one curve's stage 1 at B1 = 11000 and 50000 on N of 40, 60, 80 and
//    100 digits (GMP-ECM with its default parametrisation, param 1, and
//    with Suyama's, param 0, the one used here);
//  - one curve's stage 2 at each side's default B2 for that B1, timed as
//    (stage 1 and 2) minus (stage 1 alone) for the same sigma;
//  - time to a factor: a 20-digit prime in 55 and 60 digits, 23 in 70, 25
//    in 75, mean over ECM_BENCH_RUNS runs (default 20) with random sigma:
//    the splitter on one thread and on every core at the bounds of the
//    factor's level (the table's, and the model's for the curves the run
//    has in flight, as the digits request picks them), with the curves
//    begun per run, and `ecm -one -c 0 B1` with the table's B1;
//  - the measured number of curves per factor at each level's B1 and
//    default B2 (the reciprocal of the share of curves that find a prime of
//    that size, with its 95% interval) beside GMP-ECM's table;
//  - what the machine gives busy threads on every core at the time (others
//    may share it), to read the speedup against.
// ECM_BENCH_JOBS (default 1) runs that many one-thread runs at once on a
// machine with the cores to spare (the paired series each pinned to a CPU
// of the taskset). Tables of medians and ratios at the end; the paired
// series give means with their standard errors.
// For many runs on both sides of a speedup, e.g. on four cores and then on
// every core:
//   ECM_BENCH_RUNS=400 ECM_BENCH_JOBS=4 taskset -c 7-10 bench_ecm --benchmark_filter='Paired/55/20/1/'
//   ECM_BENCH_RUNS=300 bench_ecm --benchmark_filter='Paired/55/20/0/'
#include <benchmark/benchmark.h>
#include <ecm.h>
#include <gmp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <sys/wait.h>

#include "ecm/EcmLanes.h"
#include "ecm/EcmPlan.h"
#include "ecm/EcmSchedule.h"
#include "ecm/EcmSplit.h"
#include "ecm/EcmStages.h"
#include "run/WorkerPool.h"
#include "tests/support/MpzText.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Names built by printf: GCC 12 warns falsely (-Wrestrict) on chains of string +.
std::string Name(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Name(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v ? std::atoi(v) : fallback;
}

// "Every core": the machine's threads, or ECM_BENCH_THREADS of them (for a
// run pinned to a few cores with taskset).
std::uint32_t AllThreads() {
    return std::uint32_t(EnvInt("ECM_BENCH_THREADS", int(std::thread::hardware_concurrency())));
}

TBigInt FromMpz(const mpz_t v) {
    TBigInt x;
    BigFromDecimal(MpzText(v), x);
    return x;
}

// A prime of exactly `digits` decimal digits.
void PrimeOfDigits(gmp_randstate_t rng, unsigned digits, mpz_t p) {
    mpz_t lo;
    mpz_init(lo);
    do {
        mpz_ui_pow_ui(lo, 10, digits - 1);
        mpz_urandomm(p, rng, lo);
        mpz_mul_ui(lo, lo, 9);
        mpz_urandomm(p, rng, lo);
        mpz_ui_pow_ui(lo, 10, digits - 1);
        mpz_add(p, p, lo);
        mpz_nextprime(p, p);
    } while (mpz_sizeinbase(p, 10) != digits || MpzText(p).size() != digits);
    mpz_clear(lo);
}

// p (pDigits) times a prime making `digits` digits in all.
void Composite(unsigned digits, unsigned pDigits, unsigned seed, mpz_t n, mpz_t p) {
    gmp_randstate_t rng;
    gmp_randinit_default(rng);
    gmp_randseed_ui(rng, seed);
    mpz_t q;
    mpz_init(q);
    do {
        PrimeOfDigits(rng, pDigits, p);
        PrimeOfDigits(rng, digits - pDigits + 1, q);
        mpz_mul(n, p, q);
        if (MpzText(n).size() > digits) {
            PrimeOfDigits(rng, digits - pDigits, q);
            mpz_mul(n, p, q);
        }
    } while (MpzText(n).size() != digits);
    mpz_clear(q);
    gmp_randclear(rng);
}

// ---- per curve -----------------------------------------------------------------------

struct TCurveInput {
    mpz_t n, p;
    elliptic::TEcmModulus mod;
    TCurveInput(unsigned digits) {
        mpz_inits(n, p, nullptr);
        Composite(digits, digits / 2, 40 + digits, n, p);
        elliptic::EcmPrepareModulus(FromMpz(n), mod);
    }
    ~TCurveInput() { mpz_clears(n, p, nullptr); }
};

void BM_Stage1_Ours(benchmark::State& state) {
    const TCurveInput in(unsigned(state.range(0)));
    elliptic::TEcmPlan plan;
    elliptic::EcmMakePlan(std::uint64_t(state.range(1)), 0, plan);
    std::uint64_t sigma = 1000;
    TBigInt f;
    for (auto _ : state) benchmark::DoNotOptimize(elliptic::EcmRunCurve(in.mod, plan, ++sigma, nullptr, f));
}

// Eight curves at a time in the IFMA lanes, each batch on fresh sigmas.
struct TLaneBatch {
    std::uint64_t sigmas[elliptic::kLanes];
    elliptic::TCurveOutcome outcomes[elliptic::kLanes];
    TBigInt factors[elliptic::kLanes];
    std::uint64_t next = 1000;

    void NextSigmas() {
        for (std::uint64_t& s : sigmas) s = ++next;
    }
    // The seconds the eight curves take under plan, on the current sigmas.
    double Run(const elliptic::TEcmModulus& mod, const elliptic::TEcmPlan& plan) {
        const Clock::time_point a = Clock::now();
        elliptic::EcmRunCurvesInLanes(mod, plan, sigmas, elliptic::kLanes, elliptic::IfmaLaneEngine(), nullptr,
                                      outcomes, factors);
        return Seconds(a, Clock::now());
    }
};

bool SkippedWithoutIfma(benchmark::State& state) {
    if (elliptic::EcmHasIfma()) return false;
    state.SkipWithError("no AVX-512 IFMA here");
    return true;
}

// Eight curves in the IFMA lanes at once; the time per curve.
void BM_Stage1_Lanes(benchmark::State& state) {
    if (SkippedWithoutIfma(state)) return;
    const TCurveInput in(unsigned(state.range(0)));
    elliptic::TEcmPlan plan;
    elliptic::EcmMakePlan(std::uint64_t(state.range(1)), 0, plan);
    TLaneBatch batch;
    for (auto _ : state) {
        batch.NextSigmas();
        state.SetIterationTime(batch.Run(in.mod, plan) / elliptic::kLanes);
    }
}

// Stage 2 of eight curves in the lanes: (both stages) minus (stage 1), per curve.
void BM_Stage2_Lanes(benchmark::State& state) {
    if (SkippedWithoutIfma(state)) return;
    const TCurveInput in(unsigned(state.range(0)));
    const std::uint64_t B1 = std::uint64_t(state.range(1));
    elliptic::TEcmPlan one, both;
    elliptic::EcmMakePlan(B1, 0, one);
    elliptic::EcmMakePlan(B1, elliptic::EcmDefaultB2(B1), both);
    TLaneBatch batch;
    for (auto _ : state) {
        batch.NextSigmas();
        const double stage1 = batch.Run(in.mod, one);
        const double stages = batch.Run(in.mod, both);
        state.SetIterationTime(std::max(0.0, stages - stage1) / elliptic::kLanes);
    }
}

// One GMP-ECM curve; B2 = 1: stage 1 only, B2 < 0: its default B2.
double GmpEcmCurve(const mpz_t n, double B1, long B2, int param, unsigned long sigma) {
    mpz_t f;
    mpz_init(f);
    ecm_params params;
    ecm_init(params);
    params->param = param;
    mpz_set_ui(params->sigma, sigma);
    mpz_set_si(params->B2, B2);
    const Clock::time_point a = Clock::now();
    ecm_factor(f, const_cast<mpz_ptr>(n), B1, params);
    const Clock::time_point b = Clock::now();
    ecm_clear(params);
    mpz_clear(f);
    return Seconds(a, b);
}

void BM_Stage1_GmpEcm(benchmark::State& state) {
    const TCurveInput in(unsigned(state.range(0)));
    unsigned long sigma = 1000;
    for (auto _ : state) state.SetIterationTime(GmpEcmCurve(in.n, double(state.range(1)), 1, int(state.range(2)), ++sigma));
}

void BM_Stage2_Ours(benchmark::State& state) {
    const TCurveInput in(unsigned(state.range(0)));
    const std::uint64_t B1 = std::uint64_t(state.range(1));
    elliptic::TEcmPlan one, both;
    elliptic::EcmMakePlan(B1, 0, one);
    elliptic::EcmMakePlan(B1, elliptic::EcmDefaultB2(B1), both);
    std::uint64_t sigma = 1000;
    TBigInt f;
    for (auto _ : state) {
        ++sigma;
        const Clock::time_point a = Clock::now();
        elliptic::EcmRunCurve(in.mod, one, sigma, nullptr, f);
        const Clock::time_point b = Clock::now();
        elliptic::EcmRunCurve(in.mod, both, sigma, nullptr, f);
        const Clock::time_point c = Clock::now();
        state.SetIterationTime(std::max(0.0, Seconds(b, c) - Seconds(a, b)));
    }
}

void BM_Stage2_GmpEcm(benchmark::State& state) {
    const TCurveInput in(unsigned(state.range(0)));
    unsigned long sigma = 1000;
    for (auto _ : state) {
        ++sigma;
        const double s1 = GmpEcmCurve(in.n, double(state.range(1)), 1, int(state.range(2)), sigma);
        const double all = GmpEcmCurve(in.n, double(state.range(1)), -1, int(state.range(2)), sigma);
        state.SetIterationTime(std::max(0.0, all - s1));
    }
}

void CurveArgs(benchmark::internal::Benchmark* b, bool withParam) {
    for (const int digits : {40, 60, 80, 100})
        for (const int B1 : {11000, 50000}) {
            if (withParam) {
                b->Args({digits, B1, 1});
                b->Args({digits, B1, 0});
            } else {
                b->Args({digits, B1});
            }
        }
}

// ---- time to a factor ------------------------------------------------------------------

struct TQuietHost : TSplitHost {
    bool Checkpoint(const TSplitProgress&) override { return false; }
};

// The table's level for a factor of pDigits digits (the first of at least
// that size), as the digits request reaches it.
elliptic::TEcmLevel TableLevel(unsigned pDigits) {
    for (const elliptic::TEcmLevel& level : elliptic::EcmLevels())
        if (level.Digits >= pDigits) return level;
    return elliptic::EcmLevels().back();
}

std::uint64_t LevelB1(unsigned pDigits) { return TableLevel(pDigits).B1; }

// The bounds a run uses: the table's (B1 and the default B2), or the
// model's for that level and `inFlight` curves at once (what the digits
// request runs there).
elliptic::TEcmLevel RunLevel(unsigned pDigits, bool model, std::uint32_t inFlight) {
    const elliptic::TEcmLevel table = TableLevel(pDigits);
    return model ? elliptic::EcmLevelFor(table.Digits, inFlight) : table;
}

std::uint32_t InFlight(std::uint32_t threads) {
    return threads * std::uint32_t(elliptic::EcmHasIfma() ? elliptic::kLanes : 1);
}

// Runs `runs` timed calls, `jobs` at a time; returns the mean time.
template <class Run>
double MeanOverRuns(int runs, int jobs, Run&& run) {
    std::atomic<int> next{0};
    std::mutex lock;
    double total = 0;
    std::vector<std::thread> pool;
    for (int j = 0; j < jobs; ++j)
        pool.emplace_back([&] {
            for (int i; (i = next.fetch_add(1)) < runs;) {
                const double t = run(i);
                std::lock_guard<std::mutex> guard(lock);
                total += t;
            }
        });
    for (std::thread& t : pool) t.join();
    return total / runs;
}

// Arguments: N's digits, p's digits, threads (0: every core), bounds (0:
// the table's, 1: the model's for the curves in flight).
void BM_TimeToFactor_Ours(benchmark::State& state) {
    const unsigned digits = unsigned(state.range(0)), pDigits = unsigned(state.range(1));
    const std::uint32_t threads = state.range(2) ? std::uint32_t(state.range(2)) : AllThreads();
    const elliptic::TEcmLevel level = RunLevel(pDigits, state.range(3) != 0, InFlight(threads));
    mpz_t n, p;
    mpz_inits(n, p, nullptr);
    Composite(digits, pDigits, digits * 100 + pDigits, n, p);
    const TBigInt N = FromMpz(n);
    const int runs = EnvInt("ECM_BENCH_RUNS", 20);
    const int jobs = threads == 1 ? EnvInt("ECM_BENCH_JOBS", 1) : 1;
    std::atomic<int> missed{0};
    std::atomic<std::uint64_t> curves{0};
    for (auto _ : state) {
        const double mean = MeanOverRuns(runs, jobs, [&](int) {
            TQuietHost host;
            TBigInt factor;
            elliptic::TCurveTrace trace;
            TEcmRequest request = EcmRequestCurves(1u << 30, level.B1, threads);
            request.B2 = level.B2;
            request.Trace = &trace;
            const Clock::time_point a = Clock::now();
            if (EcmSplit(N, request, host, factor) != spFactor) ++missed;
            const double t = Seconds(a, Clock::now());
            curves += trace.Curves.load();
            return t;
        });
        state.SetIterationTime(mean);
    }
    state.counters["B1"] = double(level.B1);
    state.counters["B2"] = double(level.B2);
    state.counters["threads"] = threads;
    state.counters["missed"] = missed.load();
    state.counters["curves"] = double(curves.load()) / runs;   // begun per run, the batch of the find included
    mpz_clears(n, p, nullptr);
}

std::uint64_t SplitMix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// The mean and its standard error of a series of times.
struct TSeries {
    std::vector<double> v;
    double Mean() const {
        double s = 0;
        for (const double x : v) s += x;
        return v.empty() ? 0 : s / double(v.size());
    }
    double Error() const {
        if (v.size() < 2) return 0;
        const double m = Mean();
        double s = 0;
        for (const double x : v) s += (x - m) * (x - m);
        return std::sqrt(s / double(v.size() - 1) / double(v.size()));
    }
};

// The k-th CPU this process may run on (its taskset), or -1.
int AllowedCpu(int k) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return -1;
    for (int cpu = 0, seen = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set) && seen++ == k) return cpu;
    return -1;
}

void PinTo(int cpu) {
    if (cpu < 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

// One lane group's round (eight curves through both stages, or one curve
// without IFMA) at the bounds on N: the median of five, in ms.
double RoundMs(const TBigInt& N, const elliptic::TEcmLevel& level) {
    elliptic::TEcmModulus mod;
    elliptic::EcmPrepareModulus(N, mod);
    elliptic::TEcmPlan plan;
    elliptic::EcmMakePlan(level.B1, level.B2, plan);
    const bool lanes = elliptic::EcmHasIfma() && elliptic::EcmLaneLimbs(mod) > 0;
    TLaneBatch batch;
    batch.next = 1u << 20;
    TBigInt f;
    std::vector<double> t;
    for (int i = 0; i < 5; ++i) {
        batch.NextSigmas();
        if (lanes) {
            t.push_back(batch.Run(mod, plan));
        } else {
            const Clock::time_point a = Clock::now();
            elliptic::EcmRunCurve(mod, plan, batch.sigmas[0], nullptr, f);
            t.push_back(Seconds(a, Clock::now()));
        }
    }
    std::sort(t.begin(), t.end());
    return 1000 * t[2];
}

// The table's bounds and the model's, run by run in turn (the order
// alternating), so that both meet the same load on a shared machine.
// Arguments: N's digits, p's digits, threads (0: every core).
// Per side: the mean time per run with its standard error (the curves a run
// needs are a geometric count, so a mean over few runs is far from exact),
// the curves begun per run, and what the model expects: a round's measured
// time (one lane group at the side's bounds) times the model's expected
// cost in rounds (EcmExpectedCost over one curve's cost) for the curves in
// flight. The times of a call: its start to the latest worker's first
// curves (start), the find to the latest worker's end (stop) and the find to
// the call's return (return).
// ECM_BENCH_JOBS (one thread only): that many series at once, each pinned to
// one CPU of the process's taskset. ECM_BENCH_SEED: the runs' sigma seeds
// drawn from it (else each call draws a random one).
void BM_TimeToFactor_Paired(benchmark::State& state) {
    const unsigned digits = unsigned(state.range(0)), pDigits = unsigned(state.range(1));
    const std::uint32_t threads = state.range(2) ? std::uint32_t(state.range(2)) : AllThreads();
    elliptic::TEcmLevel levels[2] = {RunLevel(pDigits, false, InFlight(threads)),
                                     RunLevel(pDigits, true, InFlight(threads))};
    // ECM_BENCH_OTHER_B1: that B1 (and its default B2) on the table's side,
    // to set two choices of the model side by side.
    // ECM_BENCH_OTHER_KEEP=0: that side makes its plan in every call, as a
    // call without the process's kept plans does.
    if (const int other = EnvInt("ECM_BENCH_OTHER_B1", 0); other > 0) {
        levels[0].B1 = std::uint64_t(other);
        levels[0].B2 = elliptic::EcmDefaultB2(levels[0].B1);
    }
    const bool keep[2] = {EnvInt("ECM_BENCH_OTHER_KEEP", 1) != 0, true};
    const int jobs = threads == 1 ? std::max(1, EnvInt("ECM_BENCH_JOBS", 1)) : 1;
    // ECM_BENCH_POOL=1: every call on one pool kept for the whole benchmark,
    // as a run's calls are (no threads started per call); one per job.
    std::vector<std::unique_ptr<TWorkerPool>> pools;
    if (EnvInt("ECM_BENCH_POOL", 0) != 0)
        for (int j = 0; j < jobs; ++j) pools.push_back(std::make_unique<TWorkerPool>(threads));
    const std::uint64_t seedBase = std::uint64_t(EnvInt("ECM_BENCH_SEED", 0));
    mpz_t n, p;
    mpz_inits(n, p, nullptr);
    Composite(digits, pDigits, digits * 100 + pDigits, n, p);
    const TBigInt N = FromMpz(n);
    const int runs = EnvInt("ECM_BENCH_RUNS", 20);
    TSeries times[2], toFind[2], toReturn[2], toStart[2], toStop[2];
    double curves[2] = {0, 0};
    int missed = 0;
    std::mutex lock;
    for (auto _ : state) {
        std::atomic<int> next{0};
        std::vector<std::thread> team;
        for (int j = 0; j < jobs; ++j)
            team.emplace_back([&, j] {
                if (jobs > 1) PinTo(AllowedCpu(j));
                for (int i; (i = next.fetch_add(1)) < runs;)
                    for (int k = 0; k < 2; ++k) {
                        const int which = (i + k) % 2;
                        TQuietHost host;
                        TBigInt factor;
                        elliptic::TCurveTrace trace;
                        TEcmRequest request = EcmRequestCurves(1u << 30, levels[which].B1, threads);
                        request.B2 = levels[which].B2;
                        request.Trace = &trace;
                        request.KeptPlans = keep[which];
                        if (seedBase) request.Seed = SplitMix(seedBase * 1000003 + std::uint64_t(2 * i + which)) | 1;
                        if (!pools.empty()) request.Pool = pools[std::size_t(j)].get();
                        const Clock::time_point a = Clock::now();
                        const TSplitOutcome outcome = EcmSplit(N, request, host, factor);
                        const Clock::time_point b = Clock::now();
                        const auto at = [](const std::atomic<std::int64_t>& ns) {
                            return Clock::time_point{Clock::duration(ns.load())};
                        };
                        std::lock_guard<std::mutex> guard(lock);
                        if (outcome != spFactor) ++missed;
                        times[which].v.push_back(1000 * Seconds(a, b));
                        curves[which] += double(trace.Curves.load());
                        if (trace.LastStartAt.load()) toStart[which].v.push_back(1e6 * Seconds(a, at(trace.LastStartAt)));
                        if (trace.FoundAt.load()) {
                            const Clock::time_point found = at(trace.FoundAt);
                            toFind[which].v.push_back(1000 * Seconds(a, found));
                            toReturn[which].v.push_back(1e6 * Seconds(found, b));
                            if (trace.LastEndAt.load()) toStop[which].v.push_back(1e6 * Seconds(found, at(trace.LastEndAt)));
                        }
                    }
            });
        for (std::thread& t : team) t.join();
        state.SetIterationTime(times[1].Mean() / 1000);
    }
    const double W = InFlight(threads);
    for (int k = 0; k < 2; ++k) {
        const char* side = k ? "model" : "table";
        const elliptic::TEcmLevel& l = levels[k];
        const double rounds = elliptic::EcmExpectedCost(pDigits, double(l.B1), double(l.B2), W) /
                              elliptic::EcmCurveCost(double(l.B1), double(l.B2));
        const double round = RoundMs(N, l);
        state.counters[Name("%s_ms", side)] = times[k].Mean();
        state.counters[Name("%s_se_ms", side)] = times[k].Error();
        state.counters[Name("%s_expected_ms", side)] = round * rounds;   // the model's, without fixed costs
        state.counters[Name("%s_round_ms", side)] = round;
        state.counters[Name("%s_curves", side)] = curves[k] / runs;
        state.counters[Name("%s_find_ms", side)] = toFind[k].Mean();      // the call's start to the find
        state.counters[Name("%s_return_us", side)] = toReturn[k].Mean();  // the find to the call's return
        state.counters[Name("%s_start_us", side)] = toStart[k].Mean();    // the start to the last worker's first curves
        state.counters[Name("%s_stop_us", side)] = toStop[k].Mean();      // the find to the last worker's end
        state.counters[Name("%s_B1", side)] = double(l.B1);
        state.counters[Name("%s_B2", side)] = double(l.B2);
    }
    state.counters["threads"] = threads;
    state.counters["jobs"] = jobs;
    state.counters["runs"] = runs;
    state.counters["missed"] = missed;
    mpz_clears(n, p, nullptr);
}

void BM_TimeToFactor_EcmProgram(benchmark::State& state) {
    const unsigned digits = unsigned(state.range(0)), pDigits = unsigned(state.range(1));
    mpz_t n, p;
    mpz_inits(n, p, nullptr);
    Composite(digits, pDigits, digits * 100 + pDigits, n, p);
    const std::string N = MpzText(n);
    const int runs = EnvInt("ECM_BENCH_RUNS", 20);
    const int jobs = EnvInt("ECM_BENCH_JOBS", 1);
    std::atomic<int> missed{0};
    for (auto _ : state) {
        const double mean = MeanOverRuns(runs, jobs, [&](int) {
            const std::string command = Name("echo %s | ecm -q -one -c 0 %llu > /dev/null", N.c_str(),
                                             (unsigned long long)LevelB1(pDigits));
            const Clock::time_point a = Clock::now();
            // The exit status has bit 1 set when a factor was found (14: and the cofactor is a probable prime).
            const int status = std::system(command.c_str());
            if (status == -1 || !WIFEXITED(status) || (WEXITSTATUS(status) & 2) == 0) ++missed;
            return Seconds(a, Clock::now());
        });
        state.SetIterationTime(mean);
    }
    state.counters["B1"] = double(LevelB1(pDigits));
    state.counters["missed"] = missed.load();
    mpz_clears(n, p, nullptr);
}

void FactorArgs(benchmark::internal::Benchmark* b, bool withThreads) {
    const int cases[][2] = {{55, 20}, {60, 20}, {70, 23}, {75, 25}};
    for (const auto& c : cases) {
        if (withThreads) {
            for (const int model : {0, 1}) {
                b->Args({c[0], c[1], 1, model});
                b->Args({c[0], c[1], 0, model});
            }
        } else {
            b->Args({c[0], c[1]});
        }
    }
}

// ---- what sets the every-core time ---------------------------------------------------

// One round's cost: one lane group (eight curves, or one curve without
// IFMA) through stage 1, and through both stages, at the model's bounds for
// a factor of pDigits digits with `inFlight` curves at once, on an N of
// `digits` digits whose factors are out of reach. Arguments: digits,
// pDigits, inFlight.
void BM_Round(benchmark::State& state) {
    const TCurveInput in(unsigned(state.range(0)));
    const elliptic::TEcmLevel level = RunLevel(unsigned(state.range(1)), true, std::uint32_t(state.range(2)));
    elliptic::TEcmPlan one, both;
    elliptic::EcmMakePlan(level.B1, 0, one);
    elliptic::EcmMakePlan(level.B1, level.B2, both);
    TLaneBatch batch;
    TBigInt f;
    double stage1 = 0, rounds = 0;
    for (auto _ : state) {
        batch.NextSigmas();
        if (elliptic::EcmHasIfma()) {
            stage1 += batch.Run(in.mod, one);
            state.SetIterationTime(batch.Run(in.mod, both));
        } else {
            Clock::time_point a = Clock::now();
            elliptic::EcmRunCurve(in.mod, one, batch.sigmas[0], nullptr, f);
            stage1 += Seconds(a, Clock::now());
            a = Clock::now();
            elliptic::EcmRunCurve(in.mod, both, batch.sigmas[0], nullptr, f);
            state.SetIterationTime(Seconds(a, Clock::now()));
        }
        ++rounds;
    }
    state.counters["B1"] = double(level.B1);
    state.counters["B2"] = double(level.B2);
    state.counters["stage1_ms"] = 1000 * stage1 / rounds;
}

// The plan for the same bounds: stage 1's scalar and the stage-2 table.
// Arguments: pDigits, inFlight.
void BM_PlanBuild(benchmark::State& state) {
    const elliptic::TEcmLevel level = RunLevel(unsigned(state.range(0)), true, std::uint32_t(state.range(1)));
    double stage1 = 0, runs = 0;
    for (auto _ : state) {
        elliptic::TEcmPlan plan;
        const Clock::time_point a = Clock::now();
        elliptic::EcmMakeStage1(level.B1, level.B2, plan);
        const Clock::time_point b = Clock::now();
        elliptic::EcmMakeStage2(plan);
        state.SetIterationTime(Seconds(a, Clock::now()));
        stage1 += Seconds(a, b);
        ++runs;
    }
    state.counters["B1"] = double(level.B1);
    state.counters["B2"] = double(level.B2);
    state.counters["stage1_us"] = 1e6 * stage1 / runs;
}

// A pool's start: a fresh pool's first batch of `threads` empty jobs (the
// threads started, run and joined), and a kept pool's batch.
void BM_PoolStart(benchmark::State& state) {
    const std::uint32_t threads = state.range(0) ? std::uint32_t(state.range(0)) : AllThreads();
    const bool kept = state.range(1) != 0;
    TWorkerPool pool(threads);
    for (auto _ : state) {
        if (kept) {
            pool.Run(threads, [](std::uint32_t) {});
            pool.Wait();
        } else {
            TWorkerPool fresh(threads);
            fresh.Run(threads, [](std::uint32_t) {});
            fresh.Wait();
        }
    }
    state.counters["threads"] = threads;
}

// Curves per second on one thread and on every core: a fixed number of
// curves on a 70-digit N of two 35-digit primes (out of reach at this B1).
void BM_Throughput(benchmark::State& state) {
    const std::uint32_t threads = state.range(0) ? std::uint32_t(state.range(0)) : AllThreads();
    mpz_t n, p;
    mpz_inits(n, p, nullptr);
    Composite(70, 35, 3535, n, p);
    const TBigInt N = FromMpz(n);
    const std::uint64_t curves = 480;
    for (auto _ : state) {
        TQuietHost host;
        TBigInt factor;
        EcmSplit(N, EcmRequestCurves(curves, 11000, threads), host, factor);
    }
    state.counters["curves"] = double(curves);   // a rate counter would divide by the caller's CPU time
    state.counters["threads"] = threads;
    mpz_clears(n, p, nullptr);
}

// What the machine gives busy threads right now: the same fixed work on one
// thread and on each of every core's threads, so that a speedup measured
// while others share the machine can be read against the most it allowed.
void BM_MachineSpeedup(benchmark::State& state) {
    const unsigned threads = state.range(0) ? unsigned(state.range(0)) : AllThreads();
    std::atomic<std::uint64_t> sink{0};
    for (auto _ : state) {
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t)
            pool.emplace_back([&sink, t] {
                std::uint64_t x = t + 1;
                for (int i = 0; i < 200000000; ++i) x = x * 6364136223846793005ull + 1442695040888963407ull;
                sink += x;
            });
        for (std::thread& t : pool) t.join();
    }
    state.counters["threads"] = threads;
}

// ---- expected curves -------------------------------------------------------------------

// Curves per factor of pDigits digits at B1 (default B2): curves on many
// N = p q (a fresh p every 48 curves, q of 40 digits), every core.
// A fourth argument W > 0 takes the model's bounds for W curves in flight
// at the factor's level instead (B1 ignored). The model's own count (1 / its chance) beside.
void BM_ExpectedCurves(benchmark::State& state) {
    const unsigned pDigits = unsigned(state.range(0));
    const std::uint32_t inFlight = state.range(3) > 0 ? std::uint32_t(state.range(3)) : 0;
    const elliptic::TEcmLevel level = inFlight ? RunLevel(pDigits, true, inFlight) : elliptic::TEcmLevel{};
    const std::uint64_t B1 = inFlight ? level.B1 : std::uint64_t(state.range(1));
    const std::uint64_t B2 = inFlight ? level.B2 : elliptic::EcmDefaultB2(B1);
    const std::uint64_t curves = std::uint64_t(state.range(2));
    elliptic::TEcmPlan plan;
    elliptic::EcmMakePlan(B1, B2, plan);
    constexpr std::uint64_t kPerPrime = 48;
    const std::uint64_t primes = (curves + kPerPrime - 1) / kPerPrime;
    std::vector<elliptic::TEcmModulus> mods(primes);
    std::vector<std::string> ps(primes);
    for (std::uint64_t i = 0; i < primes; ++i) {
        mpz_t n, p;
        mpz_inits(n, p, nullptr);
        Composite(pDigits + 40, pDigits, 7000 + unsigned(i) + 100 * pDigits, n, p);
        elliptic::EcmPrepareModulus(FromMpz(n), mods[i]);
        ps[i] = MpzText(p);
        mpz_clears(n, p, nullptr);
    }
    std::atomic<std::uint64_t> found{0};
    for (auto _ : state) {
        std::atomic<std::uint64_t> next{0};
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < std::thread::hardware_concurrency(); ++t)
            pool.emplace_back([&] {
                // Eight curves of one N at a time (kPerPrime is a multiple of 8), in the lanes where there are some.
                TBigInt f[elliptic::kLanes];
                elliptic::TCurveOutcome o[elliptic::kLanes];
                std::uint64_t sigmas[elliptic::kLanes];
                std::string s;
                for (std::uint64_t i; (i = next.fetch_add(elliptic::kLanes)) < curves;) {
                    const elliptic::TEcmModulus& mod = mods[i / kPerPrime];
                    for (std::size_t k = 0; k < elliptic::kLanes; ++k) sigmas[k] = EcmSigma(pDigits, 0, i + k);
                    if (elliptic::EcmHasIfma() && elliptic::EcmLaneLimbs(mod) > 0) {
                        elliptic::EcmRunCurvesInLanes(mod, plan, sigmas, elliptic::kLanes, elliptic::IfmaLaneEngine(),
                                                      nullptr, o, f);
                    } else {
                        for (std::size_t k = 0; k < elliptic::kLanes; ++k)
                            o[k] = elliptic::EcmRunCurve(mod, plan, sigmas[k], nullptr, f[k]);
                    }
                    for (std::size_t k = 0; k < elliptic::kLanes; ++k) {
                        if (o[k] != elliptic::coStage1 && o[k] != elliptic::coStage2) continue;
                        BigToDecimal(f[k], s);
                        if (s == ps[i / kPerPrime]) ++found;
                    }
                }
            });
        for (std::thread& t : pool) t.join();
    }
    state.counters["B1"] = double(B1);
    state.counters["B2"] = double(B2);
    state.counters["model"] = 1 / elliptic::EcmCurveChance(pDigits, double(B1), double(B2));
    state.counters["found"] = double(found.load());
    state.counters["curves_per_factor"] = found ? double(curves) / double(found.load()) : 0.0;
}

BENCHMARK(BM_Stage1_Ours)->Apply([](auto* b) { CurveArgs(b, false); })->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stage1_Lanes)->Apply([](auto* b) { CurveArgs(b, false); })->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stage1_GmpEcm)->Apply([](auto* b) { CurveArgs(b, true); })->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stage2_Ours)->Apply([](auto* b) { CurveArgs(b, false); })->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stage2_Lanes)->Apply([](auto* b) { CurveArgs(b, false); })->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stage2_GmpEcm)->Apply([](auto* b) { CurveArgs(b, true); })->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeToFactor_Ours)->Apply([](auto* b) { FactorArgs(b, true); })->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeToFactor_Paired)
    ->Apply([](auto* b) {
        for (const auto& c : {std::pair{55, 20}, std::pair{60, 20}, std::pair{70, 23}, std::pair{75, 25}}) {
            b->Args({c.first, c.second, 1});
            b->Args({c.first, c.second, 0});
        }
    })
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeToFactor_EcmProgram)->Apply([](auto* b) { FactorArgs(b, false); })->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Round)
    ->Args({55, 20, 8})->Args({55, 20, 24})->Args({55, 20, 120})->Args({60, 20, 8})->Args({60, 20, 24})
    ->Args({60, 20, 120})->Args({70, 23, 8})->Args({70, 23, 24})->Args({70, 23, 120})->Args({75, 25, 8})
    ->Args({75, 25, 24})->Args({75, 25, 120})
    ->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanBuild)
    ->Args({20, 8})->Args({20, 24})->Args({20, 120})->Args({25, 8})
    ->Args({25, 24})->Args({25, 120})
    ->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PoolStart)->Args({0, 0})->Args({0, 1})->Args({15, 0})->Args({15, 1})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Throughput)->Arg(1)->Arg(0)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MachineSpeedup)->Arg(1)->Arg(0)->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpectedCurves)->Args({15, 2000, 9600, 0})->Args({20, 11000, 24000, 0})->Args({25, 50000, 24000, 0})
    ->Args({30, 250000, 24000, 0})
    ->Args({15, 0, 9600, 120})->Args({20, 0, 24000, 120})->Args({25, 0, 24000, 120})
    ->Args({23, 50000, 24000, 0})->Args({23, 0, 24000, 8})->Args({20, 0, 24000, 8})
    ->Iterations(1)->Unit(benchmark::kSecond);

// Medians (or the single run) by name, then the tables.
class TableReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ms;
    std::map<std::string, std::map<std::string, double>> counters;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            std::string name = run.benchmark_name();
            if (run.run_type == Run::RT_Aggregate) name = name.substr(0, name.rfind('_'));
            else if (ms.count(name) && run.repetitions > 1) continue;
            ms[name] = run.GetAdjustedRealTime() * (run.time_unit == benchmark::kSecond ? 1000.0 : 1.0);
            for (const auto& [k, c] : run.counters) counters[name][k] = c.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

double Find(const std::map<std::string, double>& m, const std::string& key) {
    const auto it = m.find(key);
    return it == m.end() ? 0.0 : it->second;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TableReporter r;
    benchmark::RunSpecifiedBenchmarks(&r);
    benchmark::Shutdown();
    for (const char* stage : {"Stage1", "Stage2"}) {
        std::printf("\n%s per curve (ms): one curve at a time, eight in the IFMA lanes, GMP-ECM param 1 and 0\n"
                    "%6s %8s %8s %8s %8s %8s %9s %9s\n",
                    stage, "digits", "B1", "one", "lanes", "ecm p1", "ecm p0", "lanes/p1", "lanes/p0");
        for (const int digits : {40, 60, 80, 100})
            for (const int B1 : {11000, 50000}) {
                const char* manual = std::strcmp(stage, "Stage1") == 0 ? "" : "/manual_time";
                const double one = Find(r.ms, Name("BM_%s_Ours/%d/%d%s", stage, digits, B1, manual));
                const double lanes = Find(r.ms, Name("BM_%s_Lanes/%d/%d/manual_time", stage, digits, B1));
                const double p1 = Find(r.ms, Name("BM_%s_GmpEcm/%d/%d/1/manual_time", stage, digits, B1));
                const double p0 = Find(r.ms, Name("BM_%s_GmpEcm/%d/%d/0/manual_time", stage, digits, B1));
                if (one == 0 && p1 == 0) continue;
                std::printf("%6d %8d %8.3f %8.3f %8.3f %8.3f %9.3f %9.3f\n", digits, B1, one, lanes, p1, p0,
                            p1 ? lanes / p1 : 0, p0 ? lanes / p0 : 0);
            }
    }
    std::printf("\nTime to a factor, mean per run (ms), at the table's bounds and at the model's for the curves "
                "in flight\n%6s %6s %8s %10s %10s %10s %9s %9s %9s %9s\n",
                "N", "p", "B1", "ours 1", "ours all", "ecm prog", "1/ecm", "speedup", "curves 1", "curves all");
    const int cases[][2] = {{55, 20}, {60, 20}, {70, 23}, {75, 25}};
    for (const int model : {0, 1})
        for (const auto& c : cases) {
            const std::string one = Name("BM_TimeToFactor_Ours/%d/%d/1/%d/iterations:1/manual_time", c[0], c[1], model);
            const std::string all = Name("BM_TimeToFactor_Ours/%d/%d/0/%d/iterations:1/manual_time", c[0], c[1], model);
            const double t1 = Find(r.ms, one), tAll = Find(r.ms, all);
            const double prog =
                Find(r.ms, Name("BM_TimeToFactor_EcmProgram/%d/%d/iterations:1/manual_time", c[0], c[1]));
            if (t1 == 0 && tAll == 0) continue;
            const auto counter = [&](const std::string& name, const char* key) {
                const auto it = r.counters.find(name);
                return it == r.counters.end() ? 0.0 : Find(it->second, key);
            };
            std::printf("%6d %6d %8s %10.1f %10.1f %10.1f %9.3f %9.2f %9.1f %9.1f\n", c[0], c[1],
                        model ? Name("%.0f/%.0f", counter(one, "B1"), counter(all, "B1")).c_str()
                              : Name("%llu", (unsigned long long)LevelB1(unsigned(c[1]))).c_str(),
                        t1, tAll, prog, prog ? t1 / prog : 0, tAll ? t1 / tAll : 0, counter(one, "curves"),
                        counter(all, "curves"));
        }
    std::printf("\nTime to a factor, table's bounds and model's run in turn (mean ms per run +- its standard error;\n"
                "exp: a measured round times the model's expected rounds; curves begun per run; find: the call's start\n"
                "to the first find, ms; start: to the last worker's first curves, stop: the find to the last worker's\n"
                "end, ret: the find to the call's return, us)\n"
                "%4s %4s %3s %5s %6s %6s %14s %14s %7s %7s %7s %7s %7s %8s %6s %6s %6s %6s %6s %6s %6s %6s\n",
                "N", "p", "thr", "runs", "B1 t", "B1 m", "table", "model", "exp t", "exp m", "c t", "c m", "speedup",
                "+-", "find t", "find m", "strt t", "strt m", "stop t", "stop m", "ret t", "ret m");
    for (const auto& c : cases) {
        double oneTable = 0, oneTableSe = 0;
        for (const int t : {1, 0}) {
            const auto it = r.counters.find(
                Name("BM_TimeToFactor_Paired/%d/%d/%d/iterations:1/manual_time", c[0], c[1], t));
            if (it == r.counters.end()) continue;
            const auto& k = it->second;
            const double table = Find(k, "table_ms"), model = Find(k, "model_ms");
            const double tableSe = Find(k, "table_se_ms"), modelSe = Find(k, "model_se_ms");
            if (t == 1) oneTable = table, oneTableSe = tableSe;
            // the ratio's standard error from both sides' relative errors
            const double speedup = t == 0 && model && oneTable ? oneTable / model : 0;
            const double speedupSe =
                speedup ? speedup * std::hypot(oneTableSe / oneTable, modelSe / model) : 0;
            std::printf("%4d %4d %3.0f %5.0f %6.0f %6.0f %7.1f+-%-5.1f %7.1f+-%-5.1f %7.1f %7.1f %7.1f %7.1f %7s %8s "
                        "%6.1f %6.1f %6.0f %6.0f %6.0f %6.0f %6.0f %6.0f\n",
                        c[0], c[1], Find(k, "threads"), Find(k, "runs"), Find(k, "table_B1"), Find(k, "model_B1"),
                        table, tableSe, model, modelSe, Find(k, "table_expected_ms"), Find(k, "model_expected_ms"),
                        Find(k, "table_curves"), Find(k, "model_curves"),
                        speedup ? Name("%.2f", speedup).c_str() : "-", speedup ? Name("%.2f", speedupSe).c_str() : "-",
                        Find(k, "table_find_ms"), Find(k, "model_find_ms"), Find(k, "table_start_us"),
                        Find(k, "model_start_us"), Find(k, "table_stop_us"), Find(k, "model_stop_us"),
                        Find(k, "table_return_us"), Find(k, "model_return_us"));
        }
    }
    std::printf("(speedup: the table's one-thread mean over the model's every-core mean)\n");
    std::printf("(speedup: one thread's mean over every core's, %u threads; target %.1f)\n",
                AllThreads(), 0.7 * AllThreads());
    const double spin1 = Find(r.ms, "BM_MachineSpeedup/1/iterations:1/repeats:3/real_time"),
                 spinAll = Find(r.ms, "BM_MachineSpeedup/0/iterations:1/repeats:3/real_time");
    if (spin1 > 0 && spinAll > 0)
        std::printf("The machine gave busy threads %.2f times one thread's work on every core in this run (%u at "
                    "most); a speedup above reads against that.\n",
                    AllThreads() * spin1 / spinAll, AllThreads());
    const double t1 = Find(r.ms, "BM_Throughput/1/iterations:1/repeats:3"),
                 tAll = Find(r.ms, "BM_Throughput/0/iterations:1/repeats:3");
    if (t1 > 0 && tAll > 0)
        std::printf("\n480 curves at B1 = 11000 on 70 digits: one thread %.0f ms, every core %.0f ms, speedup %.2f "
                    "on %u threads (target %.1f)\n",
                    t1, tAll, t1 / tAll, AllThreads(), 0.7 * AllThreads());
    std::printf("\nCurves per factor at each level's B1 and default B2 (and at the model's bounds for 120 curves in "
                "flight), measured beside GMP-ECM's table and the model\n"
                "(95%% interval from the count found, as a Poisson count)\n%6s %8s %10s %10s %8s %17s %8s %8s %8s %8s\n",
                "digits", "B1", "B2", "measured", "found", "interval", "table", "ratio", "model", "ratio");
    const std::map<int, int> table = {{20, 74}, {25, 221}, {30, 453}, {35, 984}};
    for (const auto& [name, cs] : r.counters) {
        if (name.rfind("BM_ExpectedCurves/", 0) != 0) continue;
        const int digits = std::atoi(name.c_str() + 18);
        const bool tabled = Find(cs, "B1") == double(LevelB1(unsigned(digits)));
        const auto t = tabled ? table.find(digits) : table.end();
        const double found = Find(cs, "found"), measured = Find(cs, "curves_per_factor"), model = Find(cs, "model");
        const double lo = found > 0 ? measured / (1 + 1.96 / std::sqrt(found)) : 0;
        const double hi = found > 3.85 ? measured / (1 - 1.96 / std::sqrt(found)) : 0;
        std::printf("%6d %8.0f %10.0f %10.1f %8.0f %8.0f-%-8.0f %8s %8s %8.1f %8.2f\n", digits, Find(cs, "B1"),
                    Find(cs, "B2"), measured, found, lo, hi,
                    t == table.end() ? "-" : std::to_string(t->second).c_str(),
                    t == table.end() ? "-" : Name("%.2f", measured / t->second).c_str(), model,
                    model ? measured / model : 0);
    }
    return 0;
}

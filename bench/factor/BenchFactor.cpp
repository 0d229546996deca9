// Pollard-Brent steps per second of FindFactorRho beside the same iteration
// written with GMP (mpz_mul, mpz_add, mpz_mod, one mpz_gcd per batch), on
// products of two primes of half the size, and IsPrimeWord throughput.
// Both sides run the same number of steps on the same N; the timed GMP loop
// also checks each batch's gcd for 1, which costs it nothing measurable.
//
// The search is run for a fixed number of batches: the window's pump sets the
// run flag at the progress point that ends them, so the search returns there.
// GMP does the same steps in the same schedule (skip r, then batches of
// min(1024, r)). After the run a table gives the step rates and their ratio.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "factor/FactorRho.h"
#include "factor/PrimeWord.h"

namespace {

constexpr std::int32_t kBatches = 64;  // eight progress points

// A host that asks the search to stop at its progress point after kBatches
// batches; the skip phase's checkpoints go on.
struct StopAfter : TEngineHost {
    bool Checkpoint() override { return false; }
    bool Checkpoint(std::int32_t progress) override {
        if (progress >= kBatches) Stopped = true;
        return Stopped;
    }
    void AppendLine(const std::string&) override {}
    bool WantsDivisorLines() override { return false; }
};

// Steps of the sequence (skipped and collected) in the first `batches` batches.
std::int64_t StepsIn(std::int32_t batches) {
    std::int64_t steps = 0;
    std::int32_t done = 0;
    for (std::int64_t r = 1;; r *= 2) {
        steps += r;
        const std::int64_t L = r < 1024 ? r : 1024;
        for (std::int64_t k = 0; k < r; k += 1024) {
            steps += L;
            if (++done == batches) return steps;
        }
    }
}

// The search's iteration in GMP for `batches` batches from x = 0 with c = 1.
// Returns whether every batch's gcd was 1 (no factor found yet).
bool GmpBatches(const mpz_t N, std::int32_t batches) {
    mpz_t c, x, y, q, g, t;
    mpz_inits(c, x, y, q, g, t, nullptr);
    mpz_set_ui(c, 1);
    mpz_set_ui(x, 0);
    mpz_set_ui(q, 1);
    bool stayedOne = true;
    std::int32_t done = 0;
    for (std::int64_t r = 1; done < batches; r *= 2) {
        mpz_set(y, x);
        for (std::int64_t i = 0; i < r; ++i) {
            mpz_mul(t, x, x);
            mpz_add(t, t, c);
            mpz_mod(x, t, N);
        }
        const std::int64_t L = r < 1024 ? r : 1024;
        for (std::int64_t k = 0; k < r && done < batches; k += 1024) {
            for (std::int64_t i = 0; i < L; ++i) {
                mpz_mul(t, x, x);
                mpz_add(t, t, c);
                mpz_mod(x, t, N);
                mpz_sub(t, y, x);
                mpz_abs(t, t);
                mpz_mul(t, t, q);
                mpz_mod(q, t, N);
            }
            mpz_gcd(g, q, N);
            stayedOne = stayedOne && mpz_cmp_ui(g, 1) == 0;
            ++done;
        }
    }
    mpz_clears(c, x, y, q, g, t, nullptr);
    return stayedOne;
}

// N = p * q, p and q primes of bits/2 bits from 1.23 and 1.76 times
// 2^(bits/2 - 1) on, in decimal. The sequence modulo p depends on p alone, so
// both primes move on together until neither is caught in the timed batches.
std::string Semiprime(int bits) {
    mpz_t p, q, n;
    mpz_inits(p, q, n, nullptr);
    mpz_ui_pow_ui(p, 2, bits / 2 - 1);
    mpz_set(q, p);
    mpz_mul_ui(p, p, 1234567);
    mpz_fdiv_q_ui(p, p, 1000000);
    mpz_mul_ui(q, q, 1765432);
    mpz_fdiv_q_ui(q, q, 1000000);
    do {
        mpz_nextprime(p, p);
        mpz_nextprime(q, q);
        mpz_mul(n, p, q);
    } while (!GmpBatches(n, kBatches));
    std::vector<char> buf(mpz_sizeinbase(n, 10) + 2);
    mpz_get_str(buf.data(), 10, n);
    mpz_clears(p, q, n, nullptr);
    return buf.data();
}

std::map<int, double> rhoNsPerStep, gmpNsPerStep;

void BM_RhoSearch(benchmark::State& state) {
    const int bits = static_cast<int>(state.range(0));
    const std::string n = Semiprime(bits);
    TBigInt N0, N, c;
    BigFromDecimal(n, N0);
    TSequenceRun run;
    std::int32_t counter = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BigCopy(N0, N);
        BigFromDecimal("1", c);
        StopAfter ui;
        Stopped = false;
        state.ResumeTiming();
        FindFactorRho(N, counter, c, run, ui);
        if (!Stopped || counter != kBatches) {
            state.SkipWithError("the search found a factor before its last batch");
            break;
        }
    }
    Stopped = false;
    const double steps = static_cast<double>(StepsIn(kBatches));
    state.counters["steps/s"] = benchmark::Counter(steps, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RhoGmp(benchmark::State& state) {
    const int bits = static_cast<int>(state.range(0));
    mpz_t N;
    mpz_init_set_str(N, Semiprime(bits).c_str(), 10);
    for (auto _ : state) benchmark::DoNotOptimize(GmpBatches(N, kBatches));
    const double steps = static_cast<double>(StepsIn(kBatches));
    state.counters["steps/s"] = benchmark::Counter(steps, benchmark::Counter::kIsIterationInvariantRate);
    mpz_clear(N);
}

void BM_IsPrimeWord(benchmark::State& state) {
    const std::uint32_t lo = static_cast<std::uint32_t>(state.range(0));
    constexpr std::uint32_t span = 1u << 20;
    for (auto _ : state) {
        std::uint32_t primes = 0;
        for (std::uint64_t n = lo; n < std::uint64_t{lo} + span; ++n) primes += IsPrimeWord(static_cast<std::uint32_t>(n));
        benchmark::DoNotOptimize(primes);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * span);
}

BENCHMARK(BM_RhoSearch)->Arg(64)->Arg(100)->Arg(128)->Arg(192)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RhoGmp)->Arg(64)->Arg(100)->Arg(128)->Arg(192)->Arg(256)->Unit(benchmark::kMillisecond);
// Values small enough for trial division alone, mid-range, and near 2^32.
BENCHMARK(BM_IsPrimeWord)->Arg(0)->Arg(1u << 24)->Arg(4293918720u)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            const std::string name = run.benchmark_name();
            if (name.rfind("BM_Rho", 0) != 0) continue;
            const auto slash = name.find('/');
            if (slash == std::string::npos) continue;
            const int bits = std::stoi(name.substr(slash + 1));
            const double ns = run.GetAdjustedRealTime() * 1e6 / static_cast<double>(StepsIn(kBatches));
            if (name.rfind("BM_RhoSearch/", 0) == 0) rhoNsPerStep[bits] = ns;
            if (name.rfind("BM_RhoGmp/", 0) == 0) gmpNsPerStep[bits] = ns;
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
    std::printf("\nPollard-Brent, %d batches (%lld steps)\n%6s %14s %14s %8s\n", kBatches,
                static_cast<long long>(StepsIn(kBatches)), "bits", "TBigInt ns/st", "GMP ns/step", "ratio");
    for (const auto& [bits, ns] : rhoNsPerStep) {
        auto g = gmpNsPerStep.find(bits);
        if (g == gmpNsPerStep.end()) continue;
        std::printf("%6d %14.1f %14.1f %8.2f\n", bits, ns, g->second, ns / g->second);
    }
    return 0;
}

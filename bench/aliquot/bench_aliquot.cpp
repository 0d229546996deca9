// Cost of one term: trial division against its floor of 1228 word remainders,
// the allocations it makes, and whole runs.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "aliquot/Sequence.h"
#include "aliquot/TrialDivision.h"
#include "bigint/BigInt.h"
#include "tests/support/RecordingWindow.h"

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
    char* s = mpz_get_str(nullptr, 10, p);
    TBigInt x;
    BigFromDecimal(s, x);
    void (*freefunc)(void*, size_t);
    mp_get_memory_functions(nullptr, nullptr, &freefunc);
    freefunc(s, std::strlen(s) + 1);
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
        run.DivisorList.clear();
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
BENCHMARK_CAPTURE(BM_RunSequence, from276_300terms, "276", 300)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RunSequence, from1248_100terms, "1248", 100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

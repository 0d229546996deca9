// Pieces shared by the TBigInt-beside-GMP benchmarks: random operands in both
// representations and a main() body that runs each operation's Big/Gmp pair
// per size and prints a table of their times and ratio.
#pragma once

#include <benchmark/benchmark.h>
#include <gmp.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <random>
#include <string>
#include <vector>

#include "bigint/BigInt.h"

// A random value of exactly n base-2^31 digits, as an mpz, as a TBigInt and as
// decimal text (kept so text conversion can be timed on the same value).
struct Operand {
    mpz_t m;
    TBigInt big;
    std::string dec;
    Operand(std::mt19937_64& rng, int n, bool odd = false) {
        mpz_init(m);
        for (int i = 0; i < n; ++i) {
            std::uint32_t d = std::uint32_t(rng()) & 0x7FFFFFFFu;
            if (i == 0 && d == 0) d = 1;   // keeps the top digit nonzero
            mpz_mul_2exp(m, m, 31);
            mpz_add_ui(m, m, d);
        }
        if (odd) mpz_setbit(m, 0);
        std::vector<char> buf(mpz_sizeinbase(m, 10) + 2);
        mpz_get_str(buf.data(), 10, m);
        dec = buf.data();
        BigFromDecimal(dec, big);
    }
    Operand(const Operand&) = delete;   // the mpz would be cleared twice
    Operand& operator=(const Operand&) = delete;
    ~Operand() { mpz_clear(m); }
};

// Times f(out) on one result kept across iterations, so only the operation is
// measured (no allocation once out has grown) and the result stays observable.
template <class F>
void TimeBig(benchmark::State& st, F f) {
    TBigInt out;
    for (auto _ : st) {
        f(out);
        benchmark::DoNotOptimize(out.Digits.data());
    }
}
template <class F>
void TimeGmp(benchmark::State& st, F f) {
    mpz_t out;
    mpz_init(out);
    for (auto _ : st) {
        f(out);
        benchmark::DoNotOptimize(out[0]._mp_d);
    }
    mpz_clear(out);
}

// One table row per size: the operation's name and its two benchmark bodies,
// each taking the size in digits as range(0).
struct BenchOp {
    const char* name;
    void (*big)(benchmark::State&);
    void (*gmp)(benchmark::State&);
};

// Console output as usual, and every benchmark's time per iteration kept by
// its function name and size. With repetitions (--benchmark_repetitions=N)
// the median of the repetitions is what is kept, which a shared, noisy
// machine needs; without, the single run.
class TableReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ns;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred || r.iterations <= 0) continue;
            const std::string key = r.run_name.function_name + "/" + r.run_name.args;
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "median") ns[key] = r.GetAdjustedRealTime();
                medians_.insert(key);
            } else if (!medians_.count(key)) {
                ns[key] = r.GetAdjustedRealTime();   // in the run's time unit (ns); a later median replaces it
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    std::set<std::string> medians_;
};

// Registers "Big<name>/<n>" and "Gmp<name>/<n>" for every operation and size,
// runs them and prints TBigInt ns, GMP ns and their ratio per row.
inline int RunBigBesideGmp(int argc, char** argv, const std::vector<BenchOp>& ops, const std::vector<int>& digits) {
    for (const BenchOp& op : ops)
        for (int n : digits) {
            benchmark::RegisterBenchmark((std::string("Big") + op.name).c_str(), op.big)->Arg(n);
            benchmark::RegisterBenchmark((std::string("Gmp") + op.name).c_str(), op.gmp)->Arg(n);
        }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%-12s %6s %12s %12s %8s\n", "operation", "digits", "TBigInt ns", "GMP ns", "ratio");
    for (const BenchOp& op : ops)
        for (int n : digits) {
            const std::string suffix = std::string(op.name) + "/" + std::to_string(n);
            const auto big = reporter.ns.find("Big" + suffix);
            const auto gmp = reporter.ns.find("Gmp" + suffix);
            if (big == reporter.ns.end() || gmp == reporter.ns.end()) continue;   // filtered out
            std::printf("%-12s %6d %12.1f %12.1f %8.2f\n", op.name, n, big->second, gmp->second,
                        big->second / gmp->second);
        }
    return 0;
}

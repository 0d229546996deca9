// Division, remainder, gcd and modular exponentiation of TBigInt beside GMP's
// mpz_tdiv_qr, mpz_mod, mpz_gcd and mpz_powm on the same values. Sizes are in
// base-2^31 digits of the divisor or modulus; dividends have twice as many
// digits and exponents as many as the modulus. After the run a table gives
// each operation's time per call and its ratio to GMP's.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bigint/BigInt.h"

namespace {

const std::vector<int> kDigits = {2, 4, 8, 16, 32};

// A random value of exactly n base-2^31 digits in both representations.
struct Operand {
    mpz_t m;
    TBigInt big;
    Operand(std::mt19937_64& rng, int n, bool odd = false) {
        mpz_init(m);
        for (int i = 0; i < n; ++i) {
            std::uint32_t d = std::uint32_t(rng()) & 0x7FFFFFFFu;
            if (i == 0 && d == 0) d = 1;
            mpz_mul_2exp(m, m, 31);
            mpz_add_ui(m, m, d);
        }
        if (odd) mpz_setbit(m, 0);
        std::vector<char> buf(mpz_sizeinbase(m, 10) + 2);
        mpz_get_str(buf.data(), 10, m);
        BigFromDecimal(buf.data(), big);
    }
    Operand(const Operand&) = delete;
    ~Operand() { mpz_clear(m); }
};

// For size n: a dividend of 2n digits, a divisor and a second gcd operand of
// n, an odd modulus of n, a base below it and an exponent of n digits.
struct Values {
    Operand dividend, divisor, other, modulus, base, exponent;
    explicit Values(std::mt19937_64& rng, int n)
        : dividend(rng, 2 * n), divisor(rng, n), other(rng, n), modulus(rng, n, true), base(rng, n), exponent(rng, n) {
        mpz_mod(base.m, base.m, modulus.m);
        TBigInt reduced;
        BigMod(base.big, modulus.big, reduced);
        base.big = reduced;
    }
};

Values& ValuesFor(int n) {
    static std::mt19937_64 rng(2026);
    static std::map<int, std::unique_ptr<Values>> cache;
    auto& v = cache[n];
    if (!v) v = std::make_unique<Values>(rng, n);
    return *v;
}

void BigDivModBench(benchmark::State& st) {
    Values& v = ValuesFor(int(st.range(0)));
    TBigInt q, r;
    for (auto _ : st) {
        BigDivMod(v.dividend.big, v.divisor.big, q, r);
        benchmark::DoNotOptimize(r.Digits.data());
    }
}
void GmpDivModBench(benchmark::State& st) {
    Values& v = ValuesFor(int(st.range(0)));
    mpz_t q, r;
    mpz_inits(q, r, nullptr);
    for (auto _ : st) {
        mpz_tdiv_qr(q, r, v.dividend.m, v.divisor.m);
        benchmark::DoNotOptimize(r[0]._mp_d);
    }
    mpz_clears(q, r, nullptr);
}

void BigModBench(benchmark::State& st) {
    Values& v = ValuesFor(int(st.range(0)));
    TBigInt r;
    for (auto _ : st) {
        BigMod(v.dividend.big, v.divisor.big, r);
        benchmark::DoNotOptimize(r.Digits.data());
    }
}
void GmpModBench(benchmark::State& st) {
    Values& v = ValuesFor(int(st.range(0)));
    mpz_t r;
    mpz_init(r);
    for (auto _ : st) {
        mpz_mod(r, v.dividend.m, v.divisor.m);
        benchmark::DoNotOptimize(r[0]._mp_d);
    }
    mpz_clear(r);
}

void BigGcdBench(benchmark::State& st) {
    Values& v = ValuesFor(int(st.range(0)));
    TBigInt g;
    for (auto _ : st) {
        BigGcd(v.divisor.big, v.other.big, g);
        benchmark::DoNotOptimize(g.Digits.data());
    }
}
void GmpGcdBench(benchmark::State& st) {
    Values& v = ValuesFor(int(st.range(0)));
    mpz_t g;
    mpz_init(g);
    for (auto _ : st) {
        mpz_gcd(g, v.divisor.m, v.other.m);
        benchmark::DoNotOptimize(g[0]._mp_d);
    }
    mpz_clear(g);
}

void BigModExpBench(benchmark::State& st) {
    Values& v = ValuesFor(int(st.range(0)));
    TBigInt out;
    for (auto _ : st) {
        BigModExp(v.base.big, v.exponent.big, v.modulus.big, out);
        benchmark::DoNotOptimize(out.Digits.data());
    }
}
void GmpModExpBench(benchmark::State& st) {
    Values& v = ValuesFor(int(st.range(0)));
    mpz_t out;
    mpz_init(out);
    for (auto _ : st) {
        mpz_powm(out, v.base.m, v.exponent.m, v.modulus.m);
        benchmark::DoNotOptimize(out[0]._mp_d);
    }
    mpz_clear(out);
}

struct Op {
    const char* name;
    void (*big)(benchmark::State&);
    void (*gmp)(benchmark::State&);
};

const Op kOps[] = {
    {"DivMod", BigDivModBench, GmpDivModBench},
    {"Mod", BigModBench, GmpModBench},
    {"Gcd", BigGcdBench, GmpGcdBench},
    {"ModExp", BigModExpBench, GmpModExpBench},
};

// Console output as usual, and every run's time per iteration kept by name.
class TableReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ns;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0) ns[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    for (const Op& op : kOps)
        for (int n : kDigits) {
            benchmark::RegisterBenchmark((std::string("Big") + op.name).c_str(), op.big)->Arg(n);
            benchmark::RegisterBenchmark((std::string("Gmp") + op.name).c_str(), op.gmp)->Arg(n);
        }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n%-8s %6s %12s %12s %8s\n", "op", "digits", "TBigInt ns", "GMP ns", "ratio");
    for (const Op& op : kOps)
        for (int n : kDigits) {
            const std::string suffix = std::string(op.name) + "/" + std::to_string(n);
            const auto big = reporter.ns.find("Big" + suffix);
            const auto gmp = reporter.ns.find("Gmp" + suffix);
            if (big == reporter.ns.end() || gmp == reporter.ns.end()) continue;
            std::printf("%-8s %6d %12.1f %12.1f %8.2f\n", op.name, n, big->second, gmp->second,
                        big->second / gmp->second);
        }
    return 0;
}

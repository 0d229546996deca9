// Sums, products, squares and decimal text of TBigInt beside GMP's equivalents
// on the same values, at sizes counted in base-2^31 digits. After the run a
// table gives each operation's time per call and its ratio to GMP's.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bigint/BigInt.h"

namespace {

const std::vector<int> kDigits = {1, 2, 4, 8, 16, 64};

// A random value of exactly n base-2^31 digits, as an mpz and as a TBigInt.
struct Operand {
    mpz_t m;
    TBigInt big;
    std::string dec;
    Operand(std::mt19937_64& rng, int n) {
        mpz_init(m);
        for (int i = 0; i < n; ++i) {
            std::uint32_t d = std::uint32_t(rng()) & 0x7FFFFFFFu;
            if (i == 0 && d == 0) d = 1;
            mpz_mul_2exp(m, m, 31);
            mpz_add_ui(m, m, d);
        }
        std::vector<char> buf(mpz_sizeinbase(m, 10) + 2);
        mpz_get_str(buf.data(), 10, m);
        dec = buf.data();
        BigFromDecimal(dec, big);
    }
    ~Operand() { mpz_clear(m); }
};

struct Pair {
    Operand a, b;
    explicit Pair(int n) : a(Rng(), n), b(Rng(), n) {}
    static std::mt19937_64& Rng() {
        static std::mt19937_64 rng(12345);
        return rng;
    }
};

Pair& Values(int n) {
    static std::map<int, Pair*> cache;
    auto& p = cache[n];
    if (!p) p = new Pair(n);
    return *p;
}

void BigAddBench(benchmark::State& st) {
    Pair& v = Values(int(st.range(0)));
    TBigInt c;
    for (auto _ : st) {
        BigAdd(v.a.big, v.b.big, c);
        benchmark::DoNotOptimize(c.Digits.data());
    }
}
void GmpAddBench(benchmark::State& st) {
    Pair& v = Values(int(st.range(0)));
    mpz_t c;
    mpz_init(c);
    for (auto _ : st) {
        mpz_add(c, v.a.m, v.b.m);
        benchmark::DoNotOptimize(c[0]._mp_d);
    }
    mpz_clear(c);
}
void BigMulBench(benchmark::State& st) {
    Pair& v = Values(int(st.range(0)));
    TBigInt c;
    for (auto _ : st) {
        BigMul(v.a.big, v.b.big, c);
        benchmark::DoNotOptimize(c.Digits.data());
    }
}
void GmpMulBench(benchmark::State& st) {
    Pair& v = Values(int(st.range(0)));
    mpz_t c;
    mpz_init(c);
    for (auto _ : st) {
        mpz_mul(c, v.a.m, v.b.m);
        benchmark::DoNotOptimize(c[0]._mp_d);
    }
    mpz_clear(c);
}
void BigSquareBench(benchmark::State& st) {
    Pair& v = Values(int(st.range(0)));
    TBigInt c;
    for (auto _ : st) {
        BigSquare(v.a.big, c);
        benchmark::DoNotOptimize(c.Digits.data());
    }
}
void GmpSquareBench(benchmark::State& st) {
    Pair& v = Values(int(st.range(0)));
    mpz_t c;
    mpz_init(c);
    for (auto _ : st) {
        mpz_mul(c, v.a.m, v.a.m);   // GMP detects the equal operands and squares
        benchmark::DoNotOptimize(c[0]._mp_d);
    }
    mpz_clear(c);
}
void BigToDecimalBench(benchmark::State& st) {
    Pair& v = Values(int(st.range(0)));
    std::string s;
    for (auto _ : st) {
        BigToDecimal(v.a.big, s);
        benchmark::DoNotOptimize(s.data());
    }
}
void GmpToDecimalBench(benchmark::State& st) {
    Pair& v = Values(int(st.range(0)));
    std::vector<char> buf(mpz_sizeinbase(v.a.m, 10) + 2);
    for (auto _ : st) {
        mpz_get_str(buf.data(), 10, v.a.m);
        benchmark::DoNotOptimize(buf.data());
    }
}
void BigFromDecimalBench(benchmark::State& st) {
    Pair& v = Values(int(st.range(0)));
    TBigInt x;
    for (auto _ : st) {
        BigFromDecimal(v.a.dec, x);
        benchmark::DoNotOptimize(x.Digits.data());
    }
}
void GmpFromDecimalBench(benchmark::State& st) {
    Pair& v = Values(int(st.range(0)));
    mpz_t x;
    mpz_init(x);
    for (auto _ : st) {
        mpz_set_str(x, v.a.dec.c_str(), 10);
        benchmark::DoNotOptimize(x[0]._mp_d);
    }
    mpz_clear(x);
}

struct Op {
    const char* name;
    void (*big)(benchmark::State&);
    void (*gmp)(benchmark::State&);
};
const Op kOps[] = {
    {"Add", BigAddBench, GmpAddBench},
    {"Mul", BigMulBench, GmpMulBench},
    {"Square", BigSquareBench, GmpSquareBench},
    {"ToDecimal", BigToDecimalBench, GmpToDecimalBench},
    {"FromDecimal", BigFromDecimalBench, GmpFromDecimalBench},
};

// Console output as usual, and every run's time per iteration kept by name.
class TableReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ns;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                ns[r.benchmark_name()] = r.GetAdjustedRealTime();   // in the run's time unit (ns)
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    for (const Op& op : kOps)
        for (int n : kDigits) {
            benchmark::RegisterBenchmark((std::string("Big") + op.name + "/" + std::to_string(n)).c_str(), op.big)
                ->Arg(n);
            benchmark::RegisterBenchmark((std::string("Gmp") + op.name + "/" + std::to_string(n)).c_str(), op.gmp)
                ->Arg(n);
        }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%-12s %6s %12s %12s %8s\n", "operation", "digits", "TBigInt ns", "GMP ns", "ratio");
    for (const Op& op : kOps)
        for (int n : kDigits) {
            const std::string suffix = std::string(op.name) + "/" + std::to_string(n) + "/" + std::to_string(n);
            const auto big = reporter.ns.find("Big" + suffix);
            const auto gmp = reporter.ns.find("Gmp" + suffix);
            if (big == reporter.ns.end() || gmp == reporter.ns.end()) continue;
            std::printf("%-12s %6d %12.1f %12.1f %8.2f\n", op.name, n, big->second, gmp->second,
                        big->second / gmp->second);
        }
    return 0;
}

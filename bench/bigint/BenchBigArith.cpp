// Sums, products, squares, modular exponentiation and decimal text of TBigInt
// beside GMP's equivalents on the same values, at sizes counted in base-2^31
// digits. After the run a table gives each operation's time per call and its
// ratio to GMP's; with --benchmark_repetitions=N the table holds medians.
#include <map>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"

namespace {

const std::vector<int> kDigits = {1, 2, 4, 8, 16, 32, 64};

// Two factors; for exponentiation an odd modulus, a base below it and an
// exponent, all of n digits.
struct Pair {
    Operand a, b, modulus, base, exponent;
    explicit Pair(int n) : a(Rng(), n), b(Rng(), n), modulus(Rng(), n, true), base(Rng(), n), exponent(Rng(), n) {
        mpz_mod(base.m, base.m, modulus.m);
        TBigInt reduced;
        BigMod(base.big, modulus.big, reduced);
        base.big = reduced;
    }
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
    TimeBig(st, [&](TBigInt& c) { BigAdd(v.a.big, v.b.big, c); });
}
void GmpAddBench(benchmark::State& st) {
    Pair& v = Values(int(st.range(0)));
    TimeGmp(st, [&](mpz_ptr c) { mpz_add(c, v.a.m, v.b.m); });
}
void BigMulBench(benchmark::State& st) {
    Pair& v = Values(int(st.range(0)));
    TimeBig(st, [&](TBigInt& c) { BigMul(v.a.big, v.b.big, c); });
}
void GmpMulBench(benchmark::State& st) {
    Pair& v = Values(int(st.range(0)));
    TimeGmp(st, [&](mpz_ptr c) { mpz_mul(c, v.a.m, v.b.m); });
}
void BigSquareBench(benchmark::State& st) {
    Pair& v = Values(int(st.range(0)));
    TimeBig(st, [&](TBigInt& c) { BigSquare(v.a.big, c); });
}
void GmpSquareBench(benchmark::State& st) {
    Pair& v = Values(int(st.range(0)));
    TimeGmp(st, [&](mpz_ptr c) { mpz_mul(c, v.a.m, v.a.m); });   // GMP detects the equal operands and squares
}
void BigModExpBench(benchmark::State& st) {
    Pair& v = Values(int(st.range(0)));
    TimeBig(st, [&](TBigInt& out) { BigModExp(v.base.big, v.exponent.big, v.modulus.big, out); });
}
void GmpModExpBench(benchmark::State& st) {
    Pair& v = Values(int(st.range(0)));
    TimeGmp(st, [&](mpz_ptr out) { mpz_powm(out, v.base.m, v.exponent.m, v.modulus.m); });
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
    TimeBig(st, [&](TBigInt& x) { BigFromDecimal(v.a.dec, x); });
}
void GmpFromDecimalBench(benchmark::State& st) {
    Pair& v = Values(int(st.range(0)));
    TimeGmp(st, [&](mpz_ptr x) { mpz_set_str(x, v.a.dec.c_str(), 10); });
}

const std::vector<BenchOp> kOps = {
    {"Add", BigAddBench, GmpAddBench},
    {"Mul", BigMulBench, GmpMulBench},
    {"Square", BigSquareBench, GmpSquareBench},
    {"ModExp", BigModExpBench, GmpModExpBench},
    {"ToDecimal", BigToDecimalBench, GmpToDecimalBench},
    {"FromDecimal", BigFromDecimalBench, GmpFromDecimalBench},
};

}  // namespace

int main(int argc, char** argv) { return RunBigBesideGmp(argc, argv, kOps, kDigits); }

// Division, remainder, gcd and modular exponentiation of TBigInt beside GMP's
// mpz_tdiv_qr, mpz_mod, mpz_gcd and mpz_powm on the same values. Sizes are in
// base-2^31 digits of the divisor or modulus; dividends have twice as many
// digits and exponents as many as the modulus. After the run a table gives
// each operation's time per call and its ratio to GMP's.
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "BenchSupport.h"

namespace {

const std::vector<int> kDigits = {2, 4, 8, 16, 32};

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
    TBigInt q;
    TimeBig(st, [&](TBigInt& r) { BigDivMod(v.dividend.big, v.divisor.big, q, r); });
}
void GmpDivModBench(benchmark::State& st) {
    Values& v = ValuesFor(int(st.range(0)));
    mpz_t q;
    mpz_init(q);
    TimeGmp(st, [&](mpz_ptr r) { mpz_tdiv_qr(q, r, v.dividend.m, v.divisor.m); });
    mpz_clear(q);
}

void BigModBench(benchmark::State& st) {
    Values& v = ValuesFor(int(st.range(0)));
    TimeBig(st, [&](TBigInt& r) { BigMod(v.dividend.big, v.divisor.big, r); });
}
void GmpModBench(benchmark::State& st) {
    Values& v = ValuesFor(int(st.range(0)));
    TimeGmp(st, [&](mpz_ptr r) { mpz_mod(r, v.dividend.m, v.divisor.m); });
}

void BigGcdBench(benchmark::State& st) {
    Values& v = ValuesFor(int(st.range(0)));
    TimeBig(st, [&](TBigInt& g) { BigGcd(v.divisor.big, v.other.big, g); });
}
void GmpGcdBench(benchmark::State& st) {
    Values& v = ValuesFor(int(st.range(0)));
    TimeGmp(st, [&](mpz_ptr g) { mpz_gcd(g, v.divisor.m, v.other.m); });
}

void BigModExpBench(benchmark::State& st) {
    Values& v = ValuesFor(int(st.range(0)));
    TimeBig(st, [&](TBigInt& out) { BigModExp(v.base.big, v.exponent.big, v.modulus.big, out); });
}
void GmpModExpBench(benchmark::State& st) {
    Values& v = ValuesFor(int(st.range(0)));
    TimeGmp(st, [&](mpz_ptr out) { mpz_powm(out, v.base.m, v.exponent.m, v.modulus.m); });
}

const std::vector<BenchOp> kOps = {
    {"DivMod", BigDivModBench, GmpDivModBench},
    {"Mod", BigModBench, GmpModBench},
    {"Gcd", BigGcdBench, GmpGcdBench},
    {"ModExp", BigModExpBench, GmpModExpBench},
};

}  // namespace

int main(int argc, char** argv) { return RunBigBesideGmp(argc, argv, kOps, kDigits); }

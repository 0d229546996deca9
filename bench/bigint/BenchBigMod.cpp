// Division, remainder, gcd and modular exponentiation of TBigInt beside GMP's
// mpz_tdiv_qr, mpz_mod, mpz_gcd and mpz_powm on the same values. Sizes are in
// base-2^31 digits of the divisor or modulus; dividends have twice as many
// digits and exponents as many as the modulus. The Top1 rows divide by a
// divisor whose top digit is 1 (the case a divisor that is not normalised
// makes slow); ModPrepared reduces by a divisor prepared once outside the
// loop, beside the same mpz_mod. The TwoLimbs rows divide a dividend of
// exactly two limbs (below 2^128, bit 127 set) by the same divisor: the short
// path for a dividend of at most two limbs (at 4 digits the divisor is above
// 2^64). After the run a table gives each operation's time per call and its
// ratio to GMP's.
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
    Operand dividend, divisor, other, modulus, base, exponent, top1, twoLimbs;
    TBigDivisor prepared;
    explicit Values(std::mt19937_64& rng, int n)
        : dividend(rng, 2 * n), divisor(rng, n), other(rng, n), modulus(rng, n, true), base(rng, n), exponent(rng, n),
          top1(rng, n), twoLimbs(rng, 0) {
        mpz_mod(base.m, base.m, modulus.m);
        TBigInt reduced;
        BigMod(base.big, modulus.big, reduced);
        base.big = reduced;
        // top1 := its low n - 1 digits plus 2^(31(n-1)): top digit 1.
        mpz_tdiv_r_2exp(top1.m, top1.m, 31 * (n - 1));
        mpz_setbit(top1.m, 31 * (n - 1));
        std::vector<char> buf(mpz_sizeinbase(top1.m, 10) + 2);
        mpz_get_str(buf.data(), 10, top1.m);
        BigFromDecimal(buf.data(), top1.big);
        // twoLimbs := the dividend's low 128 bits with bit 127 set (no draws of its own).
        mpz_tdiv_r_2exp(twoLimbs.m, dividend.m, 128);
        mpz_setbit(twoLimbs.m, 127);
        buf.resize(mpz_sizeinbase(twoLimbs.m, 10) + 2);
        mpz_get_str(buf.data(), 10, twoLimbs.m);
        BigFromDecimal(buf.data(), twoLimbs.big);
        BigPrepareDivisor(divisor.big, prepared);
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

void BigDivModTop1Bench(benchmark::State& st) {
    Values& v = ValuesFor(int(st.range(0)));
    TBigInt q;
    TimeBig(st, [&](TBigInt& r) { BigDivMod(v.dividend.big, v.top1.big, q, r); });
}
void GmpDivModTop1Bench(benchmark::State& st) {
    Values& v = ValuesFor(int(st.range(0)));
    mpz_t q;
    mpz_init(q);
    TimeGmp(st, [&](mpz_ptr r) { mpz_tdiv_qr(q, r, v.dividend.m, v.top1.m); });
    mpz_clear(q);
}

void BigModTop1Bench(benchmark::State& st) {
    Values& v = ValuesFor(int(st.range(0)));
    TimeBig(st, [&](TBigInt& r) { BigMod(v.dividend.big, v.top1.big, r); });
}
void GmpModTop1Bench(benchmark::State& st) {
    Values& v = ValuesFor(int(st.range(0)));
    TimeGmp(st, [&](mpz_ptr r) { mpz_mod(r, v.dividend.m, v.top1.m); });
}

void BigDivModTwoLimbsBench(benchmark::State& st) {
    Values& v = ValuesFor(int(st.range(0)));
    TBigInt q;
    TimeBig(st, [&](TBigInt& r) { BigDivMod(v.twoLimbs.big, v.divisor.big, q, r); });
}
void GmpDivModTwoLimbsBench(benchmark::State& st) {
    Values& v = ValuesFor(int(st.range(0)));
    mpz_t q;
    mpz_init(q);
    TimeGmp(st, [&](mpz_ptr r) { mpz_tdiv_qr(q, r, v.twoLimbs.m, v.divisor.m); });
    mpz_clear(q);
}

void BigModTwoLimbsBench(benchmark::State& st) {
    Values& v = ValuesFor(int(st.range(0)));
    TimeBig(st, [&](TBigInt& r) { BigMod(v.twoLimbs.big, v.divisor.big, r); });
}
void GmpModTwoLimbsBench(benchmark::State& st) {
    Values& v = ValuesFor(int(st.range(0)));
    TimeGmp(st, [&](mpz_ptr r) { mpz_mod(r, v.twoLimbs.m, v.divisor.m); });
}

void BigModPreparedBench(benchmark::State& st) {
    Values& v = ValuesFor(int(st.range(0)));
    TimeBig(st, [&](TBigInt& r) { BigModPrepared(v.dividend.big, v.prepared, r); });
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
    {"DivModTop1", BigDivModTop1Bench, GmpDivModTop1Bench},
    {"ModTop1", BigModTop1Bench, GmpModTop1Bench},
    {"DivModTwoLimbs", BigDivModTwoLimbsBench, GmpDivModTwoLimbsBench},
    {"ModTwoLimbs", BigModTwoLimbsBench, GmpModTwoLimbsBench},
    {"ModPrepared", BigModPreparedBench, GmpModBench},
    {"Gcd", BigGcdBench, GmpGcdBench},
    {"ModExp", BigModExpBench, GmpModExpBench},
};

}  // namespace

int main(int argc, char** argv) { return RunBigBesideGmp(argc, argv, kOps, kDigits); }

// Long division and the Euclidean sign rules: 0 <= r < |b|, a = q*b + r, and
// the quotient's sign byte from the signs of a and b even when it is zero.
#include <vector>

#include "tests/bigint/ModTestSupport.h"

namespace {

constexpr std::uint32_t kB = 0x80000000u;   // the digit base 2^31

// Expected values from GMP alone: r by floor division by |b|, q by floor
// division for b > 0 and ceiling division for b < 0. The quotient is positive
// exactly when a and b carry the same sign byte, a zero magnitude included.
struct TExpected {
    Mpz qAbs, r;
    TBigSign qSign;
};

TExpected Euclid(const TBigInt& a, const TBigInt& b) {
    Mpz A(a), Bv(b), absB, q;
    mpz_abs(absB.v, Bv.v);
    TExpected e;
    mpz_fdiv_r(e.r.v, A.v, absB.v);
    if (mpz_sgn(Bv.v) > 0)
        mpz_fdiv_q(q.v, A.v, Bv.v);
    else
        mpz_cdiv_q(q.v, A.v, Bv.v);
    mpz_abs(e.qAbs.v, q.v);
    e.qSign = a.Sign == b.Sign ? sgnPositive : sgnNegative;
    return e;
}

// Runs BigDivMod, BigDiv (into a fresh record and in place) and BigMod on one
// pair, with outputs that held an unrelated longer value before.
void CheckDivision(const TBigInt& a, const TBigInt& b) {
    SCOPED_TRACE(Text(a) + " / " + Text(b));
    const TExpected want = Euclid(a, b);
    const TBigInt a0 = a, b0 = b;
    const TBigInt junk = Big("-98765432109876543210987654321098765432109876543210");

    TBigInt q = junk, r = junk;
    BigDivMod(a, b, q, r);
    EXPECT_TRUE(SameAs(q, want.qAbs.v, want.qSign));
    EXPECT_TRUE(SameAs(r, want.r.v, sgnPositive));

    TBigInt q2 = junk;
    BigDiv(a, b, q2);
    EXPECT_TRUE(SameAs(q2, want.qAbs.v, want.qSign));

    TBigInt r2 = junk;
    BigMod(a, b, r2);
    EXPECT_TRUE(SameAs(r2, want.r.v, sgnPositive));

    EXPECT_TRUE(Unchanged(a, a0));
    EXPECT_TRUE(Unchanged(b, b0));

    TBigInt x = a;
    BigDiv(x, b, x);
    EXPECT_TRUE(SameAs(x, want.qAbs.v, want.qSign)) << "in place";
    EXPECT_TRUE(Unchanged(b, b0));
}

void Magnitude(std::mt19937_64& rng, std::uint32_t digits, Mpz& out) { RandomMagnitude(rng, digits, out.v); }

}  // namespace

TEST(BigDivision, EdgeTable) {
    struct Case {
        const char *a, *b, *q, *r;
    };
    const std::vector<Case> cases = {
        {"7", "3", "2", "1"},       {"-7", "3", "-3", "2"},     {"7", "-3", "-2", "1"},
        {"-7", "-3", "3", "2"},     {"-6", "3", "-2", "0"},     {"-6", "-3", "2", "0"},
        {"3", "7", "0", "3"},       {"3", "-7", "-0", "3"},     {"-3", "7", "-1", "4"},
        {"-3", "-7", "1", "4"},     {"0", "-5", "-0", "0"},     {"-0", "5", "-0", "0"},
        {"-0", "-5", "0", "0"},     {"5", "5", "1", "0"},       {"-5", "5", "-1", "0"},
        // divisor B = 2^31: top digit 1
        {"4611686018427387905", "2147483648", "2147483648", "1"},
        {"-4611686018427387905", "2147483648", "-2147483649", "2147483647"},
        // quotient digit B - 1 over a two-digit divisor
        {"4611712526965526471", "2147495993", "2147483647", "0"},
        {"4611712526965526472", "-2147495993", "-2147483647", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        const TBigInt a = Big(c.a), b = Big(c.b);
        TBigInt q, r, q2, r2;
        BigDivMod(a, b, q, r);
        EXPECT_EQ(Text(q), c.q);
        EXPECT_EQ(Text(r), c.r);
        EXPECT_TRUE(IsNormalised(q));
        EXPECT_TRUE(IsNormalised(r));
        BigDiv(a, b, q2);
        EXPECT_EQ(Text(q2), c.q);
        BigMod(a, b, r2);
        EXPECT_EQ(Text(r2), c.r);
        TBigInt x = a;
        BigDiv(x, b, x);
        EXPECT_EQ(Text(x), c.q) << "in place";
    }
}

// Dividend and divisor one record, also as the output.
TEST(BigDivision, SameRecord) {
    for (const char* v : {"5", "-5", "123456789012345678901234567890", "-123456789012345678901234567890"}) {
        SCOPED_TRACE(v);
        TBigInt x = Big(v);
        TBigInt q, r;
        BigDivMod(x, x, q, r);
        EXPECT_EQ(Text(q), "1");
        EXPECT_EQ(Text(r), "0");
        BigDiv(x, x, x);
        EXPECT_EQ(Text(x), "1");
    }
}

TEST(BigDivision, ZeroDivisorThrows) {
    const TBigInt a = Big("12345678901234567890");
    for (const char* zero : {"0", "-0"}) {
        const TBigInt b = Big(zero);
        TBigInt q, r;
        EXPECT_THROW(BigDivMod(a, b, q, r), EBigArgument);
        EXPECT_THROW(BigDiv(a, b, q), EBigArgument);
        EXPECT_THROW(BigMod(a, b, r), EBigArgument);
        TBigInt x = a;
        EXPECT_THROW(BigDiv(x, b, x), EBigArgument);
    }
}

// Random operands in all four sign combinations, around equal lengths and far
// apart, with digits biased to 0, 1 and 2^31 - 1.
TEST(BigDivision, AgainstGmpRandom) {
    std::mt19937_64 rng(20261220);
    const std::vector<std::uint32_t> divisorSizes = {1, 2, 3, 4, 5, 8, 13, 21, 34};
    const TBigSign signs[2] = {sgnPositive, sgnNegative};
    Mpz a, b;
    for (std::uint32_t nb : divisorSizes)
        for (std::uint32_t na : {nb > 1 ? nb - 1 : 1, nb, nb + 1, 2 * nb, nb + 9})
            for (int round = 0; round < 6; ++round) {
                Magnitude(rng, na, a);
                Magnitude(rng, nb, b);
                for (TBigSign sa : signs)
                    for (TBigSign sb : signs) CheckDivision(ToBig(a.v, sa), ToBig(b.v, sb));
            }
}

// Divisors whose top digit is 1 or 2^31 - 1, quotients whose digits are all
// 2^31 - 1, and remainders just below the divisor: the estimate is then at its
// weakest, or every quotient digit is at its largest.
TEST(BigDivision, AgainstGmpExtremeDigits) {
    std::mt19937_64 rng(7);
    const TBigSign signs[2] = {sgnPositive, sgnNegative};
    Mpz b, low, q, r, a, one;
    mpz_set_ui(one.v, 1);
    for (std::uint32_t nb : {1u, 2u, 3u, 6u, 17u})
        for (int kind = 0; kind < 4; ++kind)
            for (std::uint32_t nq : {1u, 2u, 5u, 12u}) {
                // divisor: top digit 1 (kind 0, 1) or 2^31 - 1 (kind 2, 3)
                mpz_set_ui(b.v, kind < 2 ? 1 : kB - 1);
                if (nb > 1) {
                    Magnitude(rng, nb - 1, low);
                    mpz_mul_2exp(b.v, b.v, 31 * (nb - 1));
                    if (kind % 2 == 0) mpz_add(b.v, b.v, low.v);
                }
                // quotient: nq digits of 2^31 - 1
                mpz_mul_2exp(q.v, one.v, 31 * nq);
                mpz_sub_ui(q.v, q.v, 1);
                // remainder: b - 1, or random below b
                if (kind % 2 == 0) {
                    mpz_sub_ui(r.v, b.v, 1);
                } else {
                    Magnitude(rng, nb, r);
                    mpz_mod(r.v, r.v, b.v);
                }
                mpz_mul(a.v, q.v, b.v);
                mpz_add(a.v, a.v, r.v);
                for (TBigSign sa : signs)
                    for (TBigSign sb : signs) {
                        CheckDivision(ToBig(a.v, sa), ToBig(b.v, sb));
                        CheckDivision(ToBig(q.v, sa), ToBig(b.v, sb));
                    }
            }
}

// Quotient limbs (base 2^64) at the two rare turns of the limb division, built
// from a divisor D whose top limb has its top bit set (so no shift), with T its
// top two limbs and d its lowest:
// - add-back: the window W = q * T * 2^64 has the 3-by-2 estimate q, but
//   q * D = W + q * d exceeds W, so the true limb is q - 1;
// - top limbs equal: W = <T, x, y> with x below d, whose quotient limb is
//   exactly 2^64 - 1.
// Each runs with further limbs below the window (more quotient limbs follow)
// and in all four sign combinations.
TEST(BigDivision, RareQuotientLimbTurns) {
    std::mt19937_64 rng(64);
    const TBigSign signs[2] = {sgnPositive, sgnNegative};
    Mpz D, T, w, tail, lowD, a, x;
    for (int round = 0; round < 40; ++round)
        for (int kind = 0; kind < 2; ++kind) {
            const unsigned lowLimbs = 1 + round % 3;   // limbs of D below T
            // T: two limbs, top bit set.
            mpz_set_ui(T.v, rng());
            mpz_mul_2exp(T.v, T.v, 64);
            mpz_add_ui(T.v, T.v, rng());
            mpz_setbit(T.v, 127);
            // D's limbs below T: the top one large (the add-back needs q * d > 0).
            mpz_set_ui(lowD.v, 0);
            for (unsigned k = 0; k < lowLimbs; ++k) {
                mpz_mul_2exp(lowD.v, lowD.v, 64);
                mpz_add_ui(lowD.v, lowD.v, k == 0 ? ~std::uint64_t(0) - rng() % 1000 : rng());
            }
            mpz_mul_2exp(D.v, T.v, 64 * lowLimbs);
            mpz_add(D.v, D.v, lowD.v);
            if (kind == 0) {
                // W = q * T * 2^(64 lowLimbs): the estimate from its top three limbs is q.
                const std::uint64_t q = 2 + rng() % (~std::uint64_t(0) - 2);
                mpz_set_ui(w.v, q);
                mpz_mul(w.v, w.v, T.v);
                mpz_mul_2exp(w.v, w.v, 64 * lowLimbs);
            } else {
                // W = <T, x, ...> with x below D's limb under T.
                mpz_tdiv_q_2exp(x.v, lowD.v, 64 * (lowLimbs - 1));
                mpz_sub_ui(x.v, x.v, 1 + rng() % 1000);
                mpz_mul_2exp(w.v, T.v, 64);
                mpz_add(w.v, w.v, x.v);
                mpz_mul_2exp(w.v, w.v, 64 * (lowLimbs - 1));
            }
            // Further limbs below the window.
            const unsigned extra = round % 4;
            RandomMagnitude(rng, 1 + 2 * extra, tail.v);
            mpz_tdiv_r_2exp(tail.v, tail.v, 64 * extra);
            mpz_mul_2exp(a.v, w.v, 64 * extra);
            mpz_add(a.v, a.v, tail.v);
            for (TBigSign sa : signs)
                for (TBigSign sb : signs) CheckDivision(ToBig(a.v, sa), ToBig(D.v, sb));
        }
}

// Divisors of at most four digits (below 2^124) under dividends of at most
// eight run in 128-bit registers; the table crosses those bounds and the
// turns inside: a divisor below or above 2^64 (one or two limbs), a dividend
// below or above 2^128 (the single estimate or the 3-by-2 steps), all-ones
// digits and limbs, powers of two (largest and smallest normalising
// shifts), and dividends q B + r with a remainder of 0 or B - 1 and a
// quotient of all-ones digits, where the estimate is furthest off.
TEST(BigDivision, SmallOperandBounds) {
    const TBigSign signs[2] = {sgnPositive, sgnNegative};
    // 2^bits + add (add of -1 gives all ones below bit `bits`).
    struct TPower {
        unsigned bits;
        int add;
    };
    const std::vector<TPower> divisors = {
        {0, 0},   {0, 2},    {31, -1},  {31, 0},  {62, -1},  {62, 0},   {63, 1},   {64, -1}, {64, 0},
        {64, 1},  {65, -1},  {93, -1},  {93, 0},  {100, 1},  {123, 0},  {124, -1}, {124, 0}, {155, -1},
    };
    const std::vector<TPower> dividends = {
        {0, -1},  {62, -1},  {64, -1},  {64, 0},   {93, 0},   {124, -1}, {127, 1},  {128, -1}, {128, 0},
        {155, -1}, {186, -1}, {192, 1},  {217, -1}, {248, -1}, {248, 0},  {279, -1},
    };
    auto power = [](const TPower& p, Mpz& out) {
        mpz_set_ui(out.v, 0);
        mpz_setbit(out.v, p.bits);
        if (p.add < 0) mpz_sub_ui(out.v, out.v, unsigned(-p.add));
        if (p.add > 0) mpz_add_ui(out.v, out.v, unsigned(p.add));
    };
    Mpz b, a, q, one;
    mpz_set_ui(one.v, 1);
    for (const TPower& pb : divisors) {
        power(pb, b);
        std::vector<Mpz> as;
        for (const TPower& pa : dividends) {
            power(pa, a);
            as.push_back(a);
        }
        // q B + r, q all-ones digits up to the eight-digit bound, r = 0 or B - 1.
        for (unsigned qBits : {31u, 62u, 124u, 186u}) {
            mpz_mul_2exp(q.v, one.v, qBits);
            mpz_sub_ui(q.v, q.v, 1);
            mpz_mul(a.v, q.v, b.v);
            as.push_back(a);
            mpz_add(a.v, a.v, b.v);
            mpz_sub_ui(a.v, a.v, 1);
            as.push_back(a);
        }
        for (const Mpz& av : as)
            for (TBigSign sa : signs)
                for (TBigSign sb : signs) CheckDivision(ToBig(av.v, sa), ToBig(b.v, sb));
    }
}

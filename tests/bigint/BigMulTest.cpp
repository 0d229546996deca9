// Products and squares.
#include <random>
#include <string>
#include <vector>

#include "tests/support/GmpBridge.h"

TEST(BigMul, Edges) {
    struct Case {
        const char *a, *b, *product;
    };
    const std::vector<Case> cases = {
        {"-3", "-4", "12"},
        {"-3", "4", "-12"},
        {"0", "-5", "-0"},
        {"-0", "-5", "0"},
        {"0", "5", "0"},
        {"-98765432109876543210987654321", "1", "-98765432109876543210987654321"},
        {"2147483647", "2147483647", "4611686014132420609"},
        {"2147483648", "2147483648", "4611686018427387904"},
    };
    for (const auto& c : cases) {
        const TBigInt a = Big(c.a), b = Big(c.b);
        TBigInt p;
        BigMul(a, b, p);
        EXPECT_EQ(Text(p), c.product) << c.a << " * " << c.b;
        EXPECT_TRUE(IsNormalised(p));
    }
    TBigInt m = Big("2147483647"), p;
    BigMul(m, m, p);
    EXPECT_EQ(p.Digits, (std::vector<std::uint32_t>{2, 1, 0x7FFFFFFE}));
    m = Big("2147483648");
    BigMul(m, m, p);
    EXPECT_EQ(p.Digits, (std::vector<std::uint32_t>{3, 0, 0, 1}));
}

TEST(BigSquare, SignAndZero) {
    TBigInt z = Big("-0"), s;
    BigSquare(z, s);
    EXPECT_EQ(Text(s), "0");
    EXPECT_TRUE(IsNormalised(s));
    const TBigInt x = Big("-340282366920938463463374607431768211457");
    const TBigInt y = Big("340282366920938463463374607431768211457");
    TBigInt sx, sy;
    BigSquare(x, sx);
    BigSquare(y, sy);
    EXPECT_EQ(sx.Digits, sy.Digits);
    EXPECT_EQ(sx.Sign, sgnPositive);
}

// All digits 2^31 - 1 push the doubled cross products and their carries to
// the top of their range.
TEST(BigSquare, AllOnesDigits) {
    Mpz v, want;
    for (std::uint32_t k = 1; k <= 40; ++k) {
        mpz_set_ui(v.v, 1);
        mpz_mul_2exp(v.v, v.v, 31 * k);
        mpz_sub_ui(v.v, v.v, 1);
        const TBigInt x = ToBig(v.v, sgnNegative);
        TBigInt sq, p;
        BigSquare(x, sq);
        BigMul(x, x, p);
        mpz_mul(want.v, v.v, v.v);
        EXPECT_TRUE(SameAs(sq, want.v, sgnPositive)) << k;
        EXPECT_EQ(sq.Digits, p.Digits) << k;
    }
}

// Random factors of every length pairing and all sign combinations. Outputs
// are reused across iterations, so a longer stale array must not survive.
// A one-digit factor against every length: zero (which must come out as the
// one-digit zero, with the sign rule above), one, and the largest digit times
// an all-ones factor (the longest carry run), in both orders.
TEST(BigMul, OneDigitFactorOnEveryLength) {
    const std::vector<std::uint32_t> digits = {0, 1, 0x7FFFFFFF};
    Mpz md, mx, want;
    TBigInt c;
    for (std::uint32_t n = 1; n <= 40; ++n) {
        TBigInt x;
        x.Sign = sgnNegative;
        x.Digits.assign(n + 1, 0x7FFFFFFF);
        x.Digits[0] = n;
        mx = Mpz(x);
        mpz_abs(mx.v, mx.v);
        for (const std::uint32_t d : digits) {
            const TBigInt y = Big(std::to_string(d).c_str());
            md = Mpz(y);
            mpz_mul(want.v, mx.v, md.v);
            BigMul(x, y, c);
            EXPECT_TRUE(SameAs(c, want.v, sgnNegative)) << n << " digits x " << d;
            EXPECT_TRUE(IsNormalised(c));
            BigMul(y, x, c);
            EXPECT_TRUE(SameAs(c, want.v, sgnNegative)) << d << " x " << n << " digits";
            EXPECT_TRUE(IsNormalised(c));
        }
    }
}

// Factors of three and four digits multiply as base-2^62 pairs: every
// pattern of the two, and the neighbouring sizes on the digit path, with
// all-ones digits (the largest columns and carries), a top digit of 1 (the
// product's top digit is then zero and the count drops by one) and ones in
// the odd digits only (every pair's upper half full, lower half zero).
TEST(BigMul, SmallFactorPatterns) {
    enum TPattern { kAllOnes, kTopOne, kOddOnes };
    auto make = [](std::uint32_t n, TPattern p) {
        TBigInt x;
        x.Digits.assign(n + 1, 0);
        x.Digits[0] = n;
        for (std::uint32_t i = 1; i <= n; ++i)
            x.Digits[i] = p == kAllOnes || (p == kOddOnes && i % 2 == 0) || (p == kTopOne && i < n) ? 0x7FFFFFFFu : 0;
        if (p == kTopOne) x.Digits[n] = 1;
        if (p == kOddOnes && n % 2 == 1) x.Digits[n] = 1;
        return x;
    };
    Mpz want;
    TBigInt c = Big("-123456789012345678901234567890123456789012345678901234567890");
    for (std::uint32_t na = 2; na <= 5; ++na)
        for (std::uint32_t nb = 2; nb <= 5; ++nb)
            for (TPattern pa : {kAllOnes, kTopOne, kOddOnes})
                for (TPattern pb : {kAllOnes, kTopOne, kOddOnes}) {
                    TBigInt a = make(na, pa), b = make(nb, pb);
                    b.Sign = sgnNegative;
                    const Mpz ma(a), mb(b);
                    mpz_mul(want.v, ma.v, mb.v);
                    mpz_abs(want.v, want.v);
                    BigMul(a, b, c);
                    EXPECT_TRUE(SameAs(c, want.v, sgnNegative)) << na << "x" << nb << " " << pa << pb;
                    if (na == nb && pa == pb) {
                        BigSquare(b, c);
                        EXPECT_TRUE(SameAs(c, want.v, sgnPositive)) << "square " << na << " " << pa;
                    }
                }
}

TEST(BigMul, MatchesGmpOnRandomValues) {
    std::mt19937_64 rng(42);
    std::vector<std::uint32_t> sizes;
    for (std::uint32_t n = 1; n <= 40; ++n) sizes.push_back(n);
    sizes.insert(sizes.end(), {199, 256, 420});
    Mpz ma, mb, want;
    TBigInt c, sq, same;
    for (std::uint32_t na : sizes)
        for (std::uint32_t nb : sizes) {
            if (na > 40 && nb > 40 && na != nb) continue;
            RandomMagnitude(rng, na, ma.v);
            RandomMagnitude(rng, nb, mb.v);
            const TBigSign sa = rng() & 1 ? sgnNegative : sgnPositive;
            const TBigSign sb = rng() & 1 ? sgnNegative : sgnPositive;
            const TBigInt a = ToBig(ma.v, sa), b = ToBig(mb.v, sb);
            BigMul(a, b, c);
            mpz_mul(want.v, ma.v, mb.v);
            EXPECT_TRUE(SameAs(c, want.v, sa == sb ? sgnPositive : sgnNegative)) << na << "x" << nb;
            EXPECT_EQ(Mpz(a).str(), Mpz(ToBig(ma.v, sa)).str());
            if (nb == na) {
                BigSquare(a, sq);
                BigMul(a, a, same);
                mpz_mul(want.v, ma.v, ma.v);
                EXPECT_TRUE(SameAs(sq, want.v, sgnPositive)) << "square " << na;
                EXPECT_EQ(sq.Digits, same.Digits) << "square " << na;
            }
        }
}

// The fixed-size kernels (and the hand-scheduled four-by-four one) carry
// between columns in ways one random pair per size rarely exercises: many
// pairs per size, against GMP, with the output reused as in a loop.
TEST(BigMul, FixedSizesMatchGmpOnManyRandomValues) {
    std::mt19937_64 rng(2027);
    Mpz ma, mb, want;
    TBigInt c, sq;
    for (std::uint32_t na = 1; na <= 8; ++na)
        for (std::uint32_t nb = 1; nb <= 8; ++nb)
            for (int round = 0; round < 300; ++round) {
                RandomMagnitude(rng, na, ma.v);
                RandomMagnitude(rng, nb, mb.v);
                const TBigInt a = ToBig(ma.v, sgnPositive), b = ToBig(mb.v, sgnNegative);
                BigMul(a, b, c);
                mpz_mul(want.v, ma.v, mb.v);
                ASSERT_TRUE(SameAs(c, want.v, sgnNegative)) << na << "x" << nb << ": " << ma.str() << " " << mb.str();
                if (na == nb) {
                    BigSquare(b, sq);
                    mpz_mul(want.v, mb.v, mb.v);
                    ASSERT_TRUE(SameAs(sq, want.v, sgnPositive)) << "square " << nb << ": " << mb.str();
                }
            }
}

// The interface asks for a distinct output; an aliased one still gets the
// true product.
TEST(BigMul, AliasedOutputStillCorrect) {
    TBigInt a = Big("-123456789012345678901234567890"), b = Big("98765432109876543210");
    BigMul(a, b, a);
    EXPECT_EQ(Text(a), "-12193263113702179522496570642237463801111263526900");
    BigSquare(b, b);
    EXPECT_EQ(Text(b), "9754610579850632525677488187778997104100");
    EXPECT_TRUE(IsNormalised(a));
    EXPECT_TRUE(IsNormalised(b));
}

// Each path (one-digit row, fixed sizes, long operands) with the output as
// either factor or as the one record that is both, against the unaliased
// product; outputs that grow and shrink in their own record.
TEST(BigMul, EveryAliasingFormOnEveryPath) {
    std::mt19937_64 rng(9);
    Mpz ma, mb;
    for (std::uint32_t na : {1u, 2u, 3u, 7u, 16u, 17u, 40u})
        for (std::uint32_t nb : {1u, 2u, 5u, 16u, 33u}) {
            RandomMagnitude(rng, na, ma.v);
            RandomMagnitude(rng, nb, mb.v);
            const TBigInt a = ToBig(ma.v, rng() & 1 ? sgnNegative : sgnPositive);
            const TBigInt b = ToBig(mb.v, rng() & 1 ? sgnNegative : sgnPositive);
            TBigInt want, x;
            BigMul(a, b, want);
            x = a;
            BigMul(x, b, x);
            EXPECT_EQ(Text(x), Text(want)) << na << "x" << nb << " c = a";
            EXPECT_TRUE(IsNormalised(x));
            x = b;
            BigMul(a, x, x);
            EXPECT_EQ(Text(x), Text(want)) << na << "x" << nb << " c = b";
            EXPECT_TRUE(IsNormalised(x));
            TBigInt sq;
            BigMul(a, a, sq);
            x = a;
            BigMul(x, x, x);
            EXPECT_EQ(Text(x), Text(sq)) << na << " c = a = b";
            x = a;
            BigSquare(x, x);
            EXPECT_EQ(Text(x), Text(sq)) << na << " square in place";
            EXPECT_TRUE(IsNormalised(x));
        }
}

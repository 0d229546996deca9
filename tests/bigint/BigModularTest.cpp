// Reduced products and squares, greatest common divisor, modular inverse.
#include <vector>

#include "tests/bigint/ModTestSupport.h"

namespace {

// Checks modular products, gcds and inverses against literal tables and against GMP on random
// operands. Operands are drawn as mpz values, converted with ToBig and passed in; the result is
// compared in magnitude and sign, and copies taken beforehand show in several tests that the
// inputs were not modified. Reduced products must lie in [0, |m|) whatever the signs, a gcd
// follows the sign rule that GcdSign models, and an inverse that does not exist must leave the
// output alone.
void RandomSigned(std::mt19937_64& rng, std::uint32_t digits, Mpz& out) {
    RandomMagnitude(rng, digits, out.v);
    if (rng() & 1) mpz_neg(out.v, out.v);
}

// The sign a gcd keeps: an operand's when the result is a copy of it (equal
// magnitudes: the first; one zero: the other; the smaller dividing the
// larger: the smaller), positive when it came out of a remainder.
TBigSign GcdSign(const TBigInt& a, const TBigInt& b) {
    Mpz A(a), Bv(b);
    const int c = mpz_cmpabs(A.v, Bv.v);
    // Comes first because it also settles two zeros and opposite values: for -6 and 6 the first
    // operand's minus is kept, for 6 and -6 its plus.
    if (c == 0) return a.Sign;
    const TBigInt& big = c > 0 ? a : b;
    const TBigInt& small = c > 0 ? b : a;
    Mpz S(small), L(big);
    // Must precede the divisibility test: GMP does not count 7 as divisible by 0, so without this
    // line gcd(0, -7) would be expected as positive instead of -7.
    if (mpz_sgn(S.v) == 0) return big.Sign;
    // For 18 and -6 the smaller divides the larger, so the result is -6; for 17 and -5 a remainder
    // is left and the result is +1.
    return mpz_divisible_p(L.v, S.v) ? small.Sign : sgnPositive;
}

}  // namespace

TEST(BigMulMod, EdgeTable) {
    struct Case {
        const char *a, *b, *m, *r;
    };
    // The remainder is not negative even when the product is: -2 * 3 = -6 gives 4 modulo 5. The
    // sign of the modulus is ignored, so 56 modulo -5 is 1. The last row uses 2^31, the smallest
    // modulus that needs a second digit.
    const std::vector<Case> cases = {
        {"-2", "3", "5", "4"},  {"2", "-3", "5", "4"},  {"-2", "-3", "5", "1"}, {"0", "-3", "5", "0"},
        {"-5", "3", "5", "0"},  {"7", "8", "-5", "1"},  {"-1", "1", "2147483648", "2147483647"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " * " + c.b + " mod " + c.m);
        TBigInt r;
        BigMulMod(Big(c.a), Big(c.b), Big(c.m), r);
        EXPECT_EQ(Text(r), c.r);
    }
    TBigInt r;
    BigSquareMod(Big("-3"), Big("5"), r);
    EXPECT_EQ(Text(r), "4");
    // A zero modulus is an argument error for both functions, and a zero with a minus sign counts
    // as zero too.
    EXPECT_THROW(BigMulMod(Big("3"), Big("4"), Big("0"), r), EBigArgument);
    EXPECT_THROW(BigSquareMod(Big("3"), Big("-0"), r), EBigArgument);
}

// Random signs and sizes; the output is also run as the first and as the
// second operand.
TEST(BigMulMod, AgainstGmpRandom) {
    std::mt19937_64 rng(11);
    Mpz a, b, m, want;
    // Operand lengths run from one digit to more than twice the modulus, so inputs that are not
    // yet reduced are covered as well.
    for (std::uint32_t nm : {1u, 2u, 3u, 7u, 16u, 33u})
        for (std::uint32_t na : {1u, nm, 2 * nm + 1})
            for (int round = 0; round < 8; ++round) {
                RandomSigned(rng, na, a);
                RandomSigned(rng, 1 + rng() % (2 * nm), b);
                RandomSigned(rng, nm, m);
                const TBigInt A = ToBig(a.v), Bb = ToBig(b.v), M = ToBig(m.v);
                const TBigInt A0 = A, B0 = Bb, M0 = M;
                Mpz absM;
                mpz_abs(absM.v, m.v);

                mpz_mul(want.v, a.v, b.v);
                // Floor division by a positive divisor leaves a remainder in [0, |m|): -6 by 5
                // gives 4, where truncation would give -1. The absolute value is needed because
                // this remainder takes the divisor's sign.
                mpz_fdiv_r(want.v, want.v, absM.v);
                TBigInt r;
                BigMulMod(A, Bb, M, r);
                EXPECT_TRUE(SameAs(r, want.v, sgnPositive));
                TBigInt x = A;
                // The output is the same object as an operand, so writing it before the operand
                // has been fully read would spoil the product. x is a copy, which keeps A intact
                // for the later calls.
                BigMulMod(x, Bb, M, x);
                EXPECT_TRUE(SameAs(x, want.v, sgnPositive)) << "output as first operand";
                TBigInt y = Bb;
                BigMulMod(A, y, M, y);
                EXPECT_TRUE(SameAs(y, want.v, sgnPositive)) << "output as second operand";
                EXPECT_TRUE(Unchanged(A, A0));
                EXPECT_TRUE(Unchanged(Bb, B0));
                EXPECT_TRUE(Unchanged(M, M0));

                mpz_mul(want.v, a.v, a.v);
                mpz_fdiv_r(want.v, want.v, absM.v);
                TBigInt s = A;
                BigSquareMod(s, M, s);
                EXPECT_TRUE(SameAs(s, want.v, sgnPositive)) << "square in place";
            }
}

TEST(BigGcd, EdgeTable) {
    struct Case {
        const char *a, *b, *g;
    };
    // States the sign rule in literals, independently of GcdSign: -12 and 18 leave a remainder, so
    // 6 is positive, while -6 divides 18 and keeps its minus. Even a pair of zeros returns the
    // first one's sign.
    const std::vector<Case> cases = {
        {"12", "18", "6"}, {"-12", "18", "6"}, {"7", "0", "7"},    {"0", "7", "7"},    {"0", "0", "0"},
        {"18", "-6", "-6"}, {"-6", "-6", "-6"}, {"-6", "18", "-6"}, {"-7", "0", "-7"}, {"-0", "7", "7"},
        {"0", "-7", "-7"}, {"-0", "0", "-0"}, {"17", "-5", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("gcd ") + c.a + ", " + c.b);
        // Starts long and negative, so digits or a sign left over from the old value would show in
        // the text.
        TBigInt g = Big("-99999999999999999999");
        BigGcd(Big(c.a), Big(c.b), g);
        EXPECT_EQ(Text(g), c.g);
        EXPECT_TRUE(IsNormalised(g));
    }
}

// Operands built with a common factor, some of them multiples of each other.
TEST(BigGcd, AgainstGmpRandom) {
    std::mt19937_64 rng(12);
    Mpz g, x, y, a, b, want;
    for (std::uint32_t ng : {1u, 2u, 5u})
        for (std::uint32_t nx : {1u, 3u, 9u, 20u})
            for (int round = 0; round < 10; ++round) {
                RandomMagnitude(rng, ng, g.v);
                RandomSigned(rng, nx, x);
                RandomSigned(rng, round % 3 == 0 ? 1 : 1 + rng() % (nx + 4), y);
                mpz_mul(a.v, g.v, x.v);
                // In rounds 1, 5 and 9 b is a multiple of a, so the gcd has the magnitude of a.
                // Independent random factors would seldom reach this divisibility case with long
                // operands.
                if (round % 4 == 1)
                    mpz_mul(b.v, a.v, y.v);   // a divides b
                else
                    mpz_mul(b.v, g.v, y.v);
                const TBigInt A = ToBig(a.v), Bb = ToBig(b.v);
                const TBigInt A0 = A, B0 = Bb;
                mpz_gcd(want.v, a.v, b.v);
                TBigInt out;
                BigGcd(A, Bb, out);
                EXPECT_TRUE(SameAs(out, want.v, GcdSign(A, Bb))) << Text(A) << ", " << Text(Bb);
                // Swapped operands must give the same magnitude, but the sign can change: when the
                // magnitudes are equal, the first operand decides.
                BigGcd(Bb, A, out);
                EXPECT_TRUE(SameAs(out, want.v, GcdSign(Bb, A))) << Text(Bb) << ", " << Text(A);
                EXPECT_TRUE(Unchanged(A, A0));
                EXPECT_TRUE(Unchanged(Bb, B0));
            }
}

TEST(BigModInverse, EdgeTable) {
    struct Case {
        const char *a, *m, *inv;
    };
    // The base need not be reduced: 10 is 3 modulo 7, and 3 * 5 = 15 = 2 * 7 + 1. Modulo 1 the
    // answer is 0. In the last row 2 * 2^30 = 2^31, one more than the modulus.
    const std::vector<Case> cases = {
        {"3", "7", "5"}, {"1", "9", "1"}, {"5", "1", "0"},  {"1", "1", "0"},
        {"10", "7", "5"}, {"8", "7", "1"}, {"2", "2147483647", "1073741824"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + "^-1 mod " + c.m);
        TBigInt inv = Big("-424242424242424242424242");
        BigModInverse(Big(c.a), Big(c.m), inv);
        EXPECT_EQ(Text(inv), c.inv);
        EXPECT_TRUE(IsNormalised(inv));
    }
}

// Against mpz_invert; without an inverse the output stays exactly as it was,
// a value or an empty record.
TEST(BigModInverse, AgainstGmpRandom) {
    std::mt19937_64 rng(13);
    Mpz a, m, want;
    const TBigInt sentinel = Big("-31415926535897932384626433832795");
    int noInverse = 0;
    for (std::uint32_t nm : {1u, 2u, 4u, 9u, 20u})
        for (int round = 0; round < 25; ++round) {
            RandomMagnitude(rng, nm, m.v);
            RandomMagnitude(rng, 1 + rng() % (nm + 1), a.v);
            // Both values become even, so no inverse exists. This happens in 5 of the 25 rounds
            // for each of the five sizes.
            if (round % 5 == 0) mpz_mul_ui(a.v, a.v, 6), mpz_mul_ui(m.v, m.v, 4);   // force gcd >= 2
            const TBigInt A = ToBig(a.v), M = ToBig(m.v);
            const TBigInt A0 = A, M0 = M;
            TBigInt inv = sentinel;
            BigModInverse(A, M, inv);
            EXPECT_TRUE(Unchanged(A, A0));
            EXPECT_TRUE(Unchanged(M, M0));
            // Modulus 1 goes down the success path whatever mpz_invert reports, with 0, the sole
            // residue, as the expected inverse.
            if (mpz_invert(want.v, a.v, m.v) != 0 || mpz_cmp_ui(m.v, 1) == 0) {
                if (mpz_cmp_ui(m.v, 1) == 0) mpz_set_ui(want.v, 0);
                EXPECT_TRUE(SameAs(inv, want.v, sgnPositive)) << Text(A) << " mod " << Text(M);
            } else {
                ++noInverse;
                EXPECT_TRUE(Unchanged(inv, sentinel)) << Text(A) << " mod " << Text(M);
                TBigInt empty;
                BigModInverse(A, M, empty);
                EXPECT_TRUE(empty.Digits.empty());
            }
        }
    // Guards the test itself: without a case lacking an inverse, the checks on untouched output
    // would pass without having run.
    EXPECT_GT(noInverse, 0);
}

// The inverse of an odd m modulo the smallest power of two above it.
TEST(BigModInverse, OddModulusModuloPowerOfTwo) {
    std::mt19937_64 rng(14);
    Mpz m, R, check;
    for (std::uint32_t nm = 1; nm <= 12; ++nm) {
        RandomMagnitude(rng, nm, m.v);
        mpz_setbit(m.v, 0);
        // R is reused between rounds and mpz_setbit only adds a bit, so the previous power must be
        // cleared first. The bit length of m is the exponent: m = 5 has 3 bits, R is 8, and the
        // inverse is 5 because 25 = 3 * 8 + 1.
        mpz_set_ui(R.v, 0);
        mpz_setbit(R.v, mpz_sizeinbase(m.v, 2));
        TBigInt x;
        BigModInverse(ToBig(m.v), ToBig(R.v), x);
        Mpz X(x);
        // Checks the defining property x m = 1 modulo R directly. Together with the bound x < R
        // below, this pins down a single value.
        mpz_mul(check.v, X.v, m.v);
        mpz_mod(check.v, check.v, R.v);
        EXPECT_EQ(mpz_cmp_ui(check.v, 1), 0) << Mpz(m).str();
        EXPECT_TRUE(IsNormalised(x));
        EXPECT_LT(mpz_cmp(X.v, R.v), 0);
    }
}

// Every pair of small values, signs included, against mpz_gcd: the word-sized
// finish, zero operands and the sign rules over a whole range.
TEST(BigGcd, ExhaustiveSmall) {
    Mpz x, y, want;
    // Covers 141 * 141 = 19881 ordered pairs. The assertion ends the test at the first wrong one
    // instead of reporting thousands.
    for (int a = -70; a <= 70; ++a)
        for (int b = -70; b <= 70; ++b) {
            mpz_set_si(x.v, a);
            mpz_set_si(y.v, b);
            mpz_gcd(want.v, x.v, y.v);
            const TBigInt A = ToBig(x.v), Bb = ToBig(y.v);
            TBigInt g;
            BigGcd(A, Bb, g);
            ASSERT_TRUE(SameAs(g, want.v, GcdSign(A, Bb))) << a << ", " << b;
        }
}

// Long operands (past the on-stack limb buffers), shared factors of 2^k (the
// power of two restored at the end), a common odd factor, and operands that
// differ in length by far.
TEST(BigGcd, AgainstGmpLongAndPowersOfTwo) {
    std::mt19937_64 rng(15);
    Mpz g, x, y, a, b, want;
    for (std::uint32_t nx : {2u, 5u, 40u, 130u, 160u})
        for (std::uint32_t ny : {1u, 3u, 70u, 140u})
            for (int round = 0; round < 4; ++round) {
                RandomMagnitude(rng, 1 + rng() % 4, g.v);
                // Up to 199 shared factors of two, so the common shift can span whole limbs plus
                // some bits.
                mpz_mul_2exp(g.v, g.v, rng() % 200);
                RandomSigned(rng, nx, x);
                RandomSigned(rng, ny, y);
                mpz_mul(a.v, g.v, x.v);
                mpz_mul(b.v, g.v, y.v);
                // Gives b a further 64 to 127 factors of two that a does not receive. Only the
                // smaller power belongs to the gcd: 4 * 3 and 16 * 5 share just 4.
                if (round == 3) mpz_mul_2exp(b.v, b.v, 64 + rng() % 64);
                const TBigInt A = ToBig(a.v), Bb = ToBig(b.v);
                mpz_gcd(want.v, a.v, b.v);
                TBigInt out;
                BigGcd(A, Bb, out);
                EXPECT_TRUE(SameAs(out, want.v, GcdSign(A, Bb))) << Text(A) << ", " << Text(Bb);
            }
}

// Magnitude comparison, signed addition and subtraction, in-place magnitude
// subtraction.
#include <random>
#include <string>
#include <vector>

#include "tests/support/GmpBridge.h"

namespace {

// Sign rule for a + b: the sign of a nonzero result, else the first
// operand's sign (magnitudes cancelled).
TBigSign SumSign(const mpz_t sum, TBigSign first) {
    const int s = mpz_sgn(sum);
    return s == 0 ? first : (s < 0 ? sgnNegative : sgnPositive);
}

// mpz_cmpabs promises only the sign of its result, so it is mapped to the enum by sign and not by
// value.
TCompareResult GmpCompareAbs(const mpz_t a, const mpz_t b) {
    const int c = mpz_cmpabs(a, b);
    return c == 0 ? crEqual : (c < 0 ? crLess : crGreater);
}

// Digit counts given to RandomMagnitude. The two-operand random test pairs each with each, and its
// special cases at rep 6 and 7 need two equal counts.
const std::vector<std::uint32_t> kSizes = {1, 2, 3, 4, 5, 6, 8, 11, 16, 17, 24, 31, 32, 40, 300, 517};

}  // namespace

TEST(BigCompare, Edges) {
    struct Case {
        const char *a, *b;
        TCompareResult want;
    };
    // A digit holds 31 bits, so 2147483648 (2^31) is the first two-digit value and must beat the
    // largest one-digit value. 2^62 and 2^62 + 1 both have three digits and differ only in the
    // lowest, so the comparison has to go all the way down.
    const std::vector<Case> cases = {
        {"-7", "7", crEqual},
        {"5", "-9", crLess},
        {"2147483648", "2147483647", crGreater},
        {"0", "-0", crEqual},
        {"4611686018427387904", "4611686018427387905", crLess},
        {"4611686018427387905", "4611686018427387904", crGreater},
    };
    for (const auto& c : cases) EXPECT_EQ(BigCompareAbs(Big(c.a), Big(c.b)), c.want) << c.a << " vs " << c.b;
    const TBigInt x = Big("-123456789012345678901234567890");
    EXPECT_EQ(BigCompareAbs(x, x), crEqual);
}

// Signed cases around carries, trimming and cancellation; "-0" marks a
// negative zero result.
TEST(BigAddSub, Edges) {
    struct Case {
        const char *a, *b, *sum, *diff;
    };
    // When magnitudes cancel, the first operand's sign stays: -5 + 5 gives "-0", but 5 + -5 gives
    // "0". The rows around 2^62 carry or borrow through two whole digits.
    const std::vector<Case> cases = {
        {"2147483647", "1", "2147483648", "2147483646"},
        {"2147483648", "-1", "2147483647", "2147483649"},
        {"-3", "5", "2", "-8"},
        {"3", "-5", "-2", "8"},
        {"-3", "-5", "-8", "2"},
        {"3", "5", "8", "-2"},
        {"-5", "5", "-0", "-10"},
        {"5", "-5", "0", "10"},
        {"5", "5", "10", "0"},
        {"-5", "-5", "-10", "-0"},
        {"-0", "0", "-0", "-0"},
        {"0", "-0", "0", "0"},
        {"4611686018427387904", "-1", "4611686018427387903", "4611686018427387905"},
        {"-4611686018427387903", "-1", "-4611686018427387904", "-4611686018427387902"},
    };
    for (const auto& c : cases) {
        TBigInt a = Big(c.a), b = Big(c.b), s, d;
        BigAdd(a, b, s);
        EXPECT_EQ(Text(s), c.sum) << c.a << " + " << c.b;
        EXPECT_TRUE(IsNormalised(s));
        BigSub(a, b, d);
        EXPECT_EQ(Text(d), c.diff) << c.a << " - " << c.b;
        EXPECT_TRUE(IsNormalised(d));
        // Checked after both calls, so a sign or digit changed in b by either one shows here.
        EXPECT_EQ(Text(b), c.b) << "second operand restored";
    }
    // 2^31 is stored as {2, 0, 1}, count first and lowest digit next. Taking 1 away borrows from
    // the top digit and leaves it zero, so the count must drop to 1. Comparing the whole vector
    // also catches a leftover element.
    TBigInt x = Big("2147483648"), one = Big("-1"), s;
    BigAdd(x, one, s);
    EXPECT_EQ(s.Digits, (std::vector<std::uint32_t>{1, 0x7FFFFFFF}));
}

// Random operands of every length pairing and all four sign combinations,
// including equal magnitudes; the output record is reused throughout, so a
// stale longer array must not survive in it.
TEST(BigAddSub, MatchesGmpOnRandomValues) {
    std::mt19937_64 rng(31);
    Mpz ma, mb, want;
    TBigInt c;
    for (std::uint32_t na : kSizes)
        for (std::uint32_t nb : kSizes)
            for (int rep = 0; rep < 8; ++rep) {
                RandomMagnitude(rng, na, ma.v);
                // rep 7 has both sign bits set, so equal magnitudes are both negative here: BigSub
                // must give negative zero, while BigAdd doubles the value.
                if (rep == 7 && na == nb) mpz_set(mb.v, ma.v);
                else RandomMagnitude(rng, nb, mb.v);
                // At rep 6 a is positive and b negative, so BigAdd computes a - (a + 1) = -1, and
                // even 517-digit operands must trim to a single digit.
                if (rep == 6 && na == nb) {   // differ only in the lowest digit
                    mpz_set(mb.v, ma.v);
                    mpz_add_ui(mb.v, mb.v, 1);
                }
                const TBigSign sa = rep & 1 ? sgnNegative : sgnPositive;
                const TBigSign sb = rep & 2 ? sgnNegative : sgnPositive;
                const TBigInt a = ToBig(ma.v, sa);
                TBigInt b = ToBig(mb.v, sb);
                // Taken before the calls, these serve both as operands for GMP and as the values a
                // and b must still have at the end.
                const Mpz va(a), vb(b);

                EXPECT_EQ(BigCompareAbs(a, b), GmpCompareAbs(va.v, vb.v));

                BigAdd(a, b, c);
                mpz_add(want.v, va.v, vb.v);
                // The sign has to be read before mpz_abs drops it. SameAs takes magnitude and sign
                // apart because GMP has no negative zero.
                const TBigSign addSign = SumSign(want.v, sa);
                mpz_abs(want.v, want.v);
                EXPECT_TRUE(SameAs(c, want.v, addSign)) << "add " << na << "x" << nb;

                BigSub(a, b, c);
                mpz_sub(want.v, va.v, vb.v);
                const TBigSign subSign = SumSign(want.v, sa);
                mpz_abs(want.v, want.v);
                EXPECT_TRUE(SameAs(c, want.v, subSign)) << "sub " << na << "x" << nb;
                // The sign is compared on its own since the GMP text below would read the same for
                // 0 and -0.
                EXPECT_EQ(b.Sign, sb);
                EXPECT_EQ(Mpz(b).str(), vb.str());
                EXPECT_EQ(Mpz(a).str(), va.str());
            }
}

// The aliasing forms callers use: the output is one or both operands.
TEST(BigAddSub, AliasedOutputs) {
    std::mt19937_64 rng(77);
    Mpz ma, mb, want;
    for (std::uint32_t na : kSizes)
        for (int rep = 0; rep < 8; ++rep) {
            const std::uint32_t nb = kSizes[rng() % kSizes.size()];
            RandomMagnitude(rng, na, ma.v);
            RandomMagnitude(rng, nb, mb.v);
            const TBigSign sa = rep & 1 ? sgnNegative : sgnPositive;
            const TBigSign sb = rep & 2 ? sgnNegative : sgnPositive;
            // Untouched originals: the aliased calls overwrite x or y, which are then reloaded
            // from here.
            const TBigInt a0 = ToBig(ma.v, sa), b0 = ToBig(mb.v, sb);
            const Mpz va(a0), vb(b0);

            TBigInt x = a0;
            BigAdd(x, x, x);
            mpz_add(want.v, va.v, va.v);
            mpz_abs(want.v, want.v);
            // Doubling cannot change the sign, and a zero keeps the first operand's, so sa is
            // right without SumSign.
            EXPECT_TRUE(SameAs(x, want.v, sa)) << "x + x -> x";

            mpz_add(want.v, va.v, vb.v);
            const TBigSign sumSign = SumSign(want.v, sa);
            mpz_abs(want.v, want.v);
            x = a0;
            TBigInt y = b0;
            BigAdd(x, y, x);
            EXPECT_TRUE(SameAs(x, want.v, sumSign)) << "x + y -> x";
            x = a0;
            // y is not reloaded after the previous call, so this sum also depends on that call
            // having left y alone.
            BigAdd(x, y, y);
            EXPECT_TRUE(SameAs(y, want.v, sumSign)) << "x + y -> y";

            x = a0;
            // y holds the sum by now and must be set back before it can be the subtrahend.
            y = b0;
            BigSub(x, y, x);
            mpz_sub(want.v, va.v, vb.v);
            const TBigSign diffSign = SumSign(want.v, sa);
            mpz_abs(want.v, want.v);
            EXPECT_TRUE(SameAs(x, want.v, diffSign)) << "a - b -> a";
            EXPECT_EQ(y.Sign, sb);
        }
}

// The interface forbids BigSub with the second operand aliased; it still
// gives the true difference and leaves the operand's sign alone.
TEST(BigAddSub, SubWithAliasedSecondOperand) {
    TBigInt x = Big("-123456789012345678901");
    BigSub(x, x, x);
    EXPECT_EQ(Text(x), "-0");
    // The record b starts negative and must end positive, as 100 + 2147483648. Its old sign put
    // back after the write would show as a minus.
    TBigInt a = Big("100"), b = Big("-2147483648");
    BigSub(a, b, b);
    EXPECT_EQ(Text(b), "2147483748");
}

TEST(BigSubAbsInPlace, EdgesAndRandom) {
    // Only magnitudes are subtracted: -2^62 with 1 becomes -(2^62 - 1). The borrow crosses two
    // zero digits and empties the third, which must be trimmed.
    TBigInt x = Big("-4611686018427387904"), one = Big("1");
    BigSubAbsInPlace(x, one);
    EXPECT_EQ(x.Digits, (std::vector<std::uint32_t>{2, 0x7FFFFFFF, 0x7FFFFFFF}));
    EXPECT_EQ(x.Sign, sgnNegative);
    // With one record as both operands the result is zero, and it still keeps the sign x had.
    BigSubAbsInPlace(x, x);
    EXPECT_EQ(Text(x), "-0");
    EXPECT_TRUE(IsNormalised(x));

    std::mt19937_64 rng(5);
    Mpz mx, my, want;
    for (std::uint32_t nx : kSizes)
        for (int rep = 0; rep < 24; ++rep) {
            const std::uint32_t ny = 1 + std::uint32_t(rng() % nx);
            RandomMagnitude(rng, nx, mx.v);
            RandomMagnitude(rng, ny, my.v);
            if (rep == 0) mpz_set(my.v, mx.v);
            // The first magnitude must not be the smaller one. ny <= nx does not ensure that when
            // the lengths are equal, hence the swap.
            if (mpz_cmp(my.v, mx.v) > 0) mpz_swap(mx.v, my.v);
            const TBigSign sx = rep & 1 ? sgnNegative : sgnPositive;
            TBigInt a = ToBig(mx.v, sx);
            // The sign of b varies although it must have no effect: the expected sign is sx in
            // each case, even for the zero result of rep 0.
            const TBigInt b = ToBig(my.v, rep & 2 ? sgnNegative : sgnPositive);
            BigSubAbsInPlace(a, b);
            mpz_sub(want.v, mx.v, my.v);
            EXPECT_TRUE(SameAs(a, want.v, sx)) << nx << " - " << ny;
        }
}

// Record life cycle, sign changes, single-word arithmetic and shifts.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bigint/BigWord.h"
#include "tests/support/GmpBridge.h"

namespace {

// A record with the given signed decimal value, built digit by digit.
TBigInt Big(const char* dec, TBigSign sign) {
    // The sign comes from the parameter alone: a minus in the text would be dropped here. Keeping
    // the two apart lets the tests build a negative zero.
    Mpz v(dec);
    mpz_abs(v.v, v.v);
    return ToBig(v.v, sign);
}

// Names the vector type for a braced list, and its parentheses keep the list's commas from
// splitting the arguments of EXPECT_EQ.
std::vector<std::uint32_t> Words(std::initializer_list<std::uint32_t> w) { return w; }

const std::vector<std::uint32_t> kSizes = {1, 2, 3, 4, 5, 7, 8, 13, 16, 17, 25, 32, 39, 40, 257, 600};

}  // namespace

TEST(BigRecord, CopyIsExactAndIndependent) {
    TBigInt src = Big("123456789012345678901234567890", sgnNegative);
    // 10^200 takes 665 bits, so 22 digits, while src takes 97 bits, so 4. The copy must bring the
    // count down and leave none of the old high digits.
    const std::string longer = "1" + std::string(200, '0');
    TBigInt dst = Big(longer.c_str(), sgnPositive);   // dst held a longer value before
    BigCopy(src, dst);
    EXPECT_EQ(dst.Digits, src.Digits);
    EXPECT_EQ(dst.Sign, sgnNegative);
    EXPECT_TRUE(IsNormalised(dst));
    // Changing dst in place and reading src again shows that the two records share no digit array.
    BigMulWordInPlace(dst, 3);
    EXPECT_EQ(Mpz(src).str(), "-123456789012345678901234567890");

    TBigInt assigned = src;   // plain assignment copies the value
    BigShiftRightDigit(assigned);
    EXPECT_EQ(Mpz(src).str(), "-123456789012345678901234567890");

    BigCopy(src, src);   // onto itself: unchanged
    EXPECT_EQ(Mpz(src).str(), "-123456789012345678901234567890");
    EXPECT_TRUE(IsNormalised(src));
}

TEST(BigRecord, SignChangesAndFree) {
    TBigInt z = Big("0", sgnPositive);
    BigNegate(z);
    EXPECT_EQ(z.Sign, sgnNegative);
    BigNegate(z);
    EXPECT_EQ(z.Sign, sgnPositive);
    z.Sign = TBigSign(7);   // any byte other than sgnNegative negates to sgnNegative
    BigNegate(z);
    EXPECT_EQ(z.Sign, sgnNegative);
    BigAbs(z);
    EXPECT_EQ(z.Sign, sgnPositive);
    EXPECT_EQ(z.Digits, Words({1, 0}));

    TBigInt x = Big("5", sgnNegative);
    // Freeing empties the array but keeps the sign byte, and a second call on the emptied record
    // must leave it empty.
    BigFree(x);
    EXPECT_TRUE(x.Digits.empty());
    EXPECT_EQ(x.Sign, sgnNegative);
    BigFree(x);
    EXPECT_TRUE(x.Digits.empty());
}

// Fixed cases at the carry and trimming edges: input, word, expected digit
// array (count first) and remainder.
struct WordCase {
    // The magnitude in decimal without a sign; the sign byte is given separately.
    const char* value;
    TBigSign sign;
    std::uint32_t w;
    // After the count come the base 2^31 digits, lowest first. The remainder cases leave this
    // empty and do not compare it.
    std::vector<std::uint32_t> digits;
    // Stays 0 and unread in the multiplication cases, which have no remainder.
    std::uint32_t r;
};

TEST(BigWord, DivWordEdges) {
    // Division works on the magnitude and keeps the sign byte: -7 / 2 gives -3 with remainder 1,
    // and -1 / 2 gives a negative zero. In the case 2^62 / (2^32 - 1), 2^62 = 2^30 * (2^32 - 1) +
    // 2^30, so quotient and remainder are both 2^30.
    const std::vector<WordCase> cases = {
        {"0", sgnPositive, 7, {1, 0}, 0},
        {"0", sgnNegative, 4294967295u, {1, 0}, 0},
        {"2147483648", sgnPositive, 2, {1, 1u << 30}, 0},
        {"7", sgnNegative, 2, {1, 3}, 1},
        {"1", sgnNegative, 2, {1, 0}, 1},
        {"4611686018427387904", sgnPositive, 4294967295u, {1, 1073741824}, 1073741824},
        {"4611686018427387903", sgnPositive, 1, {2, 0x7FFFFFFF, 0x7FFFFFFF}, 0},
    };
    for (const auto& c : cases) {
        TBigInt x = Big(c.value, c.sign);
        // 99 is no case's expected remainder, so a call that fails to write r shows up as a
        // mismatch.
        std::uint32_t r = 99;
        BigDivWordInPlace(x, c.w, r);
        EXPECT_EQ(x.Digits, c.digits) << c.value << " / " << c.w;
        EXPECT_EQ(x.Sign, c.sign) << c.value;
        EXPECT_EQ(r, c.r) << c.value << " / " << c.w;
    }
}

TEST(BigWord, ModWordIsLeastNonNegative) {
    // Unlike the remainder of the division, this one follows the sign: 7 mod 5 is 2, but -7 mod 5
    // is 5 - 2 = 3. In the last case 2^62 + 1 leaves 2^30 + 1, which is then subtracted from the
    // word.
    const std::vector<WordCase> cases = {
        {"7", sgnPositive, 5, {}, 2},  {"7", sgnNegative, 5, {}, 3},
        {"10", sgnNegative, 5, {}, 0}, {"123456789012345678901", sgnNegative, 1, {}, 0},
        {"0", sgnNegative, 3, {}, 0},  {"4611686018427387905", sgnNegative, 4294967295u, {}, 4294967295u - 1073741825u},
    };
    for (const auto& c : cases) {
        TBigInt x = Big(c.value, c.sign);
        const TBigInt before = x;
        std::uint32_t r = 99;
        BigModWord(x, c.w, r);
        EXPECT_EQ(r, c.r) << (c.sign == sgnNegative ? "-" : "") << c.value << " mod " << c.w;
        EXPECT_EQ(x.Digits, before.Digits);
    }
}

TEST(BigWord, MulWordEdges) {
    // The last product is (2^31 - 1)(2^32 - 1) = 2^63 - 3 * 2^31 + 1, which is the digits 1, 2^31
    // - 3 and 1: the carry itself fills more than one digit.
    const std::vector<WordCase> cases = {
        {"2147483647", sgnPositive, 1u << 31, {2, 0, 0x7FFFFFFF}, 0},
        {"2147483647", sgnNegative, 1, {1, 0x7FFFFFFF}, 0},
        {"0", sgnPositive, 12345, {1, 0}, 0},
        {"0", sgnNegative, 1u << 31, {1, 0}, 0},
        // outside the documented range, still a normalised true product
        {"98765432109876543210", sgnPositive, 0, {1, 0}, 0},
        {"2147483647", sgnPositive, 4294967295u, {3, 1, 0x7FFFFFFD, 1}, 0},
    };
    for (const auto& c : cases) {
        TBigInt x = Big(c.value, c.sign);
        BigMulWordInPlace(x, c.w);
        Mpz want(c.value);
        mpz_mul_ui(want.v, want.v, c.w);
        EXPECT_TRUE(SameAs(x, want.v, c.sign)) << c.value << " * " << c.w;
        EXPECT_EQ(x.Digits, c.digits) << c.value << " * " << c.w;
    }
}

TEST(BigWord, ShiftEdges) {
    struct ShiftCase {
        const char* value;
        TBigSign sign;
        void (*op)(TBigInt&);
        std::vector<std::uint32_t> digits;
    };
    // Shifts act on the magnitude and keep the sign byte, so -1 shifted right is a negative zero
    // and not -1. 2^31 + 5 has digits 5 and 1; shifted by one bit, the upper digit's low bit lands
    // in bit 30 of the lower one, giving 2^30 + 2.
    const std::vector<ShiftCase> cases = {
        {"1", sgnPositive, BigShiftRightBit, {1, 0}},
        {"1", sgnNegative, BigShiftRightBit, {1, 0}},
        {"2147483648", sgnPositive, BigShiftRightBit, {1, 1u << 30}},
        {"2147483653", sgnPositive, BigShiftRightBit, {1, (1u << 30) + 2}},
        {"77", sgnNegative, BigShiftRightDigit, {1, 0}},
        {"2147483653", sgnPositive, BigShiftRightDigit, {1, 1}},
        {"5", sgnNegative, BigShiftLeftDigit, {2, 0, 5}},
        {"0", sgnNegative, BigShiftLeftDigit, {1, 0}},   // zero stays a normalised zero
    };
    for (const auto& c : cases) {
        TBigInt x = Big(c.value, c.sign);
        c.op(x);
        EXPECT_EQ(x.Digits, c.digits) << c.value;
        EXPECT_EQ(x.Sign, c.sign) << c.value;
    }
}

// Every word operation on random values of many lengths, checked against GMP.
TEST(BigWord, MatchesGmpOnRandomValues) {
    std::mt19937_64 rng(2024);
    const std::vector<std::uint32_t> words = {1, 2, 3, 10000, 0x7FFFFFFF, 1u << 30, 1u << 31, 4294967295u};
    Mpz a, want, rem;
    for (std::uint32_t n : kSizes)
        for (int rep = 0; rep < 12; ++rep) {
            RandomMagnitude(rng, n, a.v);
            const TBigSign sign = rep % 2 ? sgnNegative : sgnPositive;
            const TBigInt x = ToBig(a.v, sign);
            // The first eight rounds take the fixed words in order, the last four a random one.
            std::uint32_t w = rep < 8 ? words[rep] : std::uint32_t(rng());
            // A zero word would be a zero divisor, for GMP as well as for the calls under test.
            if (w == 0) w = 1;

            // Multiplication is specified for words up to 2^31, while division and remainder below
            // take the full 32-bit range.
            if (w <= (1u << 31)) {
                TBigInt y = x;
                BigMulWordInPlace(y, w);
                mpz_mul_ui(want.v, a.v, w);
                EXPECT_TRUE(SameAs(y, want.v, sign)) << "mulword n=" << n << " w=" << w;
            }
            TBigInt y = x;
            std::uint32_t r = 0;
            BigDivWordInPlace(y, w, r);
            // Truncating division of the magnitude a; the sign is compared separately.
            mpz_tdiv_qr_ui(want.v, rem.v, a.v, w);
            EXPECT_TRUE(SameAs(y, want.v, sign)) << "divword n=" << n << " w=" << w;
            EXPECT_EQ(r, mpz_get_ui(rem.v));

            // The remainder call depends on the sign, so GMP needs the signed value here, and its
            // floor remainder is never negative for a positive word.
            Mpz signedA;
            FromBig(x, signedA.v);
            BigModWord(x, w, r);
            EXPECT_EQ(r, mpz_fdiv_ui(signedA.v, w)) << "modword n=" << n << " w=" << w;

            // The operations work in place, so y is reset from x before each one.
            y = x;
            BigShiftRightBit(y);
            mpz_tdiv_q_2exp(want.v, a.v, 1);
            EXPECT_TRUE(SameAs(y, want.v, sign)) << "shr1 n=" << n;
            y = x;
            BigShiftRightDigit(y);
            mpz_tdiv_q_2exp(want.v, a.v, 31);
            EXPECT_TRUE(SameAs(y, want.v, sign)) << "shr31 n=" << n;
            y = x;
            BigShiftLeftDigit(y);
            mpz_mul_2exp(want.v, a.v, 31);
            EXPECT_TRUE(SameAs(y, want.v, sign)) << "shl31 n=" << n;
        }
}

// The small questions of bigint/BigWord.h that callers outside the unit ask
// instead of reading digits, against GMP, on values at every digit and word
// bound (2^k - 1, 2^k, 2^k + 1 for k around 31, 62, 64, 93) and random ones.
TEST(BigWordQuestions, MatchGmpAtEveryBound) {
    std::mt19937_64 rng(77);
    std::vector<Mpz> values;
    // k = 0 with delta -1 gives the value zero, so zero is among the bounds too.
    for (unsigned k : {0u, 1u, 30u, 31u, 32u, 61u, 62u, 63u, 64u, 65u, 92u, 93u, 94u, 200u}) {
        for (int delta : {-1, 0, 1}) {
            Mpz v;
            mpz_setbit(v.v, k);
            if (delta < 0) mpz_sub_ui(v.v, v.v, 1);
            if (delta > 0) mpz_add_ui(v.v, v.v, 1);
            values.push_back(v);
        }
    }
    for (std::uint32_t n : kSizes)
        for (int rep = 0; rep < 8; ++rep) {
            Mpz v;
            RandomMagnitude(rng, n, v.v);
            values.push_back(v);
        }
    Mpz low, want;
    for (const Mpz& v : values) {
        const TBigInt x = ToBig(v.v, sgnNegative);   // the questions are about |x|
        const std::string at = v.str();
        EXPECT_EQ(BigIsZero(x), mpz_sgn(v.v) == 0) << at;
        EXPECT_EQ(BigIsOne(x), mpz_cmp_ui(v.v, 1) == 0) << at;
        EXPECT_EQ(BigIsOdd(x), mpz_odd_p(v.v) != 0) << at;
        // mpz_sizeinbase returns 1 for zero, whereas the bit length expected here is 0.
        const std::uint32_t bits = mpz_sgn(v.v) == 0 ? 0 : static_cast<std::uint32_t>(mpz_sizeinbase(v.v, 2));
        EXPECT_EQ(BigBitLength(x), bits) << at;
        // The step grows with i: bits 0 to 8 are each asked, then 10, 12, 14, 16, 19 and so on,
        // which keeps long values cheap.
        for (std::uint32_t i = 0; i < bits; i += 1 + i / 8) EXPECT_EQ(BigTestBit(x, i), mpz_tstbit(v.v, i) != 0) << at;
        // Words from 0x80000000 up no longer fit one 31-bit digit, so comparing with them involves
        // a second digit.
        for (std::uint32_t w : {0u, 1u, 2u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
            const int c = mpz_cmp_ui(v.v, w);
            EXPECT_EQ(BigCompareWord(x, w), c == 0 ? crEqual : c < 0 ? crLess : crGreater) << at << " vs " << w;
        }
        mpz_fdiv_r_2exp(low.v, v.v, 64);
        const std::uint64_t lowWord = mpz_get_ui(low.v);   // unsigned long is 64 bits here
        EXPECT_EQ(BigLowWord64(x), lowWord) << at;
        std::uint64_t word = 0;
        // The result tells whether the magnitude fits 64 bits; the word written is checked just
        // for values that do.
        EXPECT_EQ(BigToWord64(x, word), bits <= 64) << at;
        if (bits <= 64) {
            EXPECT_EQ(word, lowWord) << at;
        }
        TBigInt back;
        back.Digits = {3, 5, 5, 5};   // leftovers the writer must replace
        BigSetWord64(back, lowWord);
        mpz_set_ui(want.v, lowWord);
        EXPECT_TRUE(SameAs(back, want.v, sgnPositive)) << at;
        if (bits > 0) {
            long e = 0;
            // GMP splits v into m * 2^e with m in [0.5, 1), so the logarithm is log2(m) + e even
            // where v itself is too large for a double. For v = 1 this is log2(0.5) + 1 = 0.
            const double m = mpz_get_d_2exp(&e, v.v);
            const double exact = std::log2(m) + static_cast<double>(e);
            // The tolerance grows with the result; the added 1 keeps it above zero when the
            // logarithm is 0.
            EXPECT_NEAR(BigLog2(x), exact, 1e-8 * (1 + exact)) << at;
        }
    }
    for (std::uint32_t k : {0u, 1u, 30u, 31u, 32u, 61u, 62u, 63u, 64u, 93u, 200u}) {
        TBigInt x;
        // An old value with a negative sign, both of which the call must replace.
        x.Digits = {2, 9, 9};
        x.Sign = sgnNegative;
        BigSetPowerOfTwo(x, k);
        // want still holds the previous power, so it is cleared before the one bit is set.
        mpz_set_ui(want.v, 0);
        mpz_setbit(want.v, k);
        EXPECT_TRUE(SameAs(x, want.v, sgnPositive)) << "2^" << k;
    }
}

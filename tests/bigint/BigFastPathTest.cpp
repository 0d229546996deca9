// Every size-based fast path of the integer unit against GMP, on families of
// operands placed at both sides of each bound a path introduces, each family
// with thousands of random members. Uniform random operands almost never land
// where a bound is wrong (a quotient estimate that wraps only for dividends
// within 2B of 2^128, say), so the members here are drawn around the bounds.
//
// The branches and their bounds (digit = base 2^31, limb = base 2^64, B the
// divisor's magnitude, A the dividend's):
//
//  BigDivMod / BigDiv / BigMod
//   - A of at most 8 digits and B of at most 4 (B < 2^124): the short path,
//       * B < 2^64 (1 to 3 digits): one hardware division per limb of A;
//       * 2^64 <= B, A < 2^128 (at most two limbs, up to five digits): one
//         quotient estimate from the top limbs, corrected at most twice;
//       * 2^64 <= B, 2^128 <= A < 2^248: 3-by-2 steps on four limbs.
//   - A of 9 digits or more, or B of 5 or more: the limb path, by the
//     divisor's limb count: one limb (2-by-1 reciprocal steps), two limbs
//     (3-by-2 steps, remainder in registers), three or more (3-by-2 estimate,
//     row subtraction, the window whose top limbs equal the divisor's
//     (quotient limb 2^64 - 1), the rare add-back); a dividend of fewer limbs
//     than the divisor (no quotient limb); limb scratch on the stack up to 96
//     limbs, on a per-thread buffer beyond.
//   - a negative dividend with a nonzero remainder: quotient away from zero,
//     remainder B - r (with a carry through the quotient limbs).
//  BigDivModPrepared / BigModPrepared: always the limb path (the divisor is
//     normalised once); every divisor length as above.
//  BigMul: both factors of at most 16 digits through the table: 4 x 4 digits
//     (its own kernel, with a room check for an output array of fewer than 8
//     words), 3 x 4 and 4 x 3 by digit pairs, other sizes up to 4 x 4 and any
//     one-digit factor by digit products (a zero digit factor), limb products
//     up to 16 x 16; beyond: a one-digit factor as one row, else the limb
//     basecase with scratch on the stack up to 256 limbs, a buffer beyond.
//  BigSquare: 1 digit, 2 to 4 digits by digit columns (in-place room check
//     for an array of n or n + 1 words), 5 to 16 digits on limbs, beyond the
//     basecase square (stack up to 256 limbs of scratch, three per limb).
//  BigMulMod / BigSquareMod: the product, then the division above on it.
//  BigModExp: moduli of 1 to 8 limbs by fixed-length kernels (assembly at 2,
//     3 and 4 limbs on x86-64), longer ones by the generic kernels; a base of
//     at least m reduced first, a negative base, a base that is a multiple of
//     m, m = 1, e = 0.
//  BigLowBits / BigMulLow / BigMontReduce: a record of fewer than L digits
//     copied, a radix of whole limbs or not.
//  BigGcd: values of at most two signed limbs (a word or a two-limb binary
//     gcd at once), divstep rounds on longer ones, limbs on the stack up to 64,
//     a buffer beyond; equal magnitudes, a zero, the smaller dividing the
//     larger (the result keeps that operand's sign).
//  BigModInverse: extended Euclid on the division above; for gcd(a, m) != 1
//     the output is left as it was.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bigint/BigInt.h"
#include "tests/support/GmpBridge.h"

namespace {

// ---- conversion without TBigInt operations, fast enough for many members ----

// |v| as base-2^31 digits (mpz_import / mpz_export with one nail bit).
TBigInt Make(const mpz_t v, TBigSign sign) {
    TBigInt x;
    x.Sign = sign;
    const std::size_t bits = mpz_sizeinbase(v, 2);
    std::size_t n = mpz_sgn(v) == 0 ? 1 : (bits + 30) / 31;
    x.Digits.assign(n + 1, 0);
    std::size_t count = 0;
    mpz_export(x.Digits.data() + 1, &count, -1, 4, 0, 1, v);
    x.Digits[0] = std::uint32_t(n);
    return x;
}

void Read(const TBigInt& x, mpz_t out) {
    mpz_import(out, x.Digits[0], -1, 4, 0, 1, x.Digits.data() + 1);
    if (x.Sign == sgnNegative) mpz_neg(out, out);
}

std::string Dec(const mpz_t v) {
    Mpz t;
    mpz_set(t.v, v);
    return t.str();
}

// Same magnitude as `want`, the given sign byte, normalised.
::testing::AssertionResult Equals(const TBigInt& x, const mpz_t want, TBigSign sign) {
    auto norm = IsNormalised(x);
    if (!norm) return norm << " (value " << Text(x) << ")";
    Mpz got;
    mpz_import(got.v, x.Digits[0], -1, 4, 0, 1, x.Digits.data() + 1);
    Mpz w;
    mpz_abs(w.v, want);
    if (mpz_cmp(got.v, w.v) != 0 || x.Sign != sign)
        return ::testing::AssertionFailure() << "got " << (x.Sign == sgnNegative ? "-" : "+") << got.str()
                                             << ", want " << (sign == sgnNegative ? "-" : "+") << w.str();
    return ::testing::AssertionSuccess();
}

// ---- members of families ----------------------------------------------------

using Rng = std::mt19937_64;

std::uint64_t Below(Rng& rng, std::uint64_t n) { return n == 0 ? 0 : rng() % n; }

// out := uniform below 2^bits.
void RandomBits(Rng& rng, std::size_t bits, mpz_t out) {
    mpz_set_ui(out, 0);
    for (std::size_t done = 0; done < bits; done += 64) {
        mpz_mul_2exp(out, out, 64);
        mpz_add_ui(out, out, rng());
    }
    mpz_tdiv_r_2exp(out, out, bits);
}

// out := uniform below bound (bound > 0).
void RandomBelow(Rng& rng, const mpz_t bound, mpz_t out) {
    RandomBits(rng, mpz_sizeinbase(bound, 2) + 64, out);
    mpz_mod(out, out, bound);
}

// out := a value of exactly `bits` bits (bits >= 1).
void ExactBits(Rng& rng, std::size_t bits, mpz_t out) {
    RandomBits(rng, bits - 1, out);
    mpz_setbit(out, bits - 1);
}

// out := 2^p + d for d in [-spread, spread], at least 1.
void NearPower(Rng& rng, std::size_t p, std::uint64_t spread, mpz_t out) {
    mpz_set_ui(out, 0);
    mpz_setbit(out, p);
    const std::uint64_t d = Below(rng, spread + 1);
    if (rng() & 1)
        mpz_add_ui(out, out, d);
    else
        mpz_sub_ui(out, out, d);
    if (mpz_sgn(out) <= 0) mpz_set_ui(out, 1);
}

// out := `limbs` limbs, each all ones, zero, one or random (top one nonzero).
void LimbPattern(Rng& rng, std::size_t limbs, mpz_t out) {
    mpz_set_ui(out, 0);
    for (std::size_t i = 0; i < limbs; ++i) {
        std::uint64_t w;
        switch (rng() % 5) {
            case 0: w = 0; break;
            case 1: w = 1; break;
            case 2: w = rng(); break;
            default: w = ~std::uint64_t(0);
        }
        if (i == 0 && w == 0) w = ~std::uint64_t(0);
        mpz_mul_2exp(out, out, 64);
        mpz_add_ui(out, out, w);
    }
}

// out := `digits` digits whose top digit is 1; the rest random or small.
void TopDigitOne(Rng& rng, std::size_t digits, mpz_t out) {
    const std::size_t low = 31 * (digits - 1);
    if (rng() & 1)
        RandomBits(rng, low, out);
    else
        mpz_set_ui(out, Below(rng, 64));
    mpz_setbit(out, low);
}

// A generator of one family member: writes a magnitude into out.
struct TValueFamily {
    std::string name;
    std::function<void(Rng&, mpz_t)> draw;
};

// The magnitudes at both sides of one bit position p: 2^p + small, 2^p minus
// small (all ones below p for 1), a random p-bit and (p+1)-bit value.
void AddBitBound(std::vector<TValueFamily>& out, std::size_t p) {
    const std::string at = "2^" + std::to_string(p);
    out.push_back({at + " +- 40", [p](Rng& r, mpz_t v) { NearPower(r, p, 40, v); }});
    out.push_back({at + " +- 2^20", [p](Rng& r, mpz_t v) { NearPower(r, p, 1u << 20, v); }});
    out.push_back({"random " + std::to_string(p) + " bits", [p](Rng& r, mpz_t v) { ExactBits(r, p, v); }});
    out.push_back({"random " + std::to_string(p + 1) + " bits", [p](Rng& r, mpz_t v) { ExactBits(r, p + 1, v); }});
}

// Families of magnitudes around every digit bound up to maxDigits, every limb
// bound up to maxLimbs and the extra positions given, plus all-ones limb
// patterns and top-digit-one values of each size.
std::vector<TValueFamily> Families(std::size_t maxDigits, std::size_t maxLimbs, const std::vector<std::size_t>& extra) {
    std::vector<TValueFamily> f;
    std::vector<std::size_t> bounds;
    for (std::size_t j = 1; j <= maxDigits; ++j) bounds.push_back(31 * j);
    for (std::size_t k = 1; k <= maxLimbs; ++k) bounds.push_back(64 * k);
    for (std::size_t p : extra) bounds.push_back(p);
    for (std::size_t p : bounds) AddBitBound(f, p);
    for (std::size_t k = 1; k <= maxLimbs; ++k)
        f.push_back({"limb pattern of " + std::to_string(k), [k](Rng& r, mpz_t v) { LimbPattern(r, k, v); }});
    for (std::size_t j = 1; j <= maxDigits + 1; ++j)
        f.push_back({"top digit 1 of " + std::to_string(j), [j](Rng& r, mpz_t v) { TopDigitOne(r, j, v); }});
    f.push_back({"small", [](Rng& r, mpz_t v) { mpz_set_ui(v, Below(r, 100)); }});
    return f;
}

// Test names from family names: the index, then the name's letters and digits.
template <std::vector<TValueFamily> (*F)()>
std::string FamilyName(const ::testing::TestParamInfo<std::size_t>& info) {
    const std::vector<TValueFamily> all = F();
    std::string s = std::to_string(info.param) + "_";
    for (char c : all[info.param].name) s += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return s;
}

TBigSign RandomSign(Rng& rng) { return (rng() & 1) ? sgnNegative : sgnPositive; }

// A record to be overwritten: empty, or an unrelated value of 1 to 20 digits.
TBigInt Junk(Rng& rng) {
    TBigInt x;
    const std::size_t n = Below(rng, 21);
    if (n == 0) return x;
    Mpz v;
    RandomMagnitude(rng, std::uint32_t(n), v.v);
    return Make(v.v, RandomSign(rng));
}

// Stops one family after a few mismatches, so a fault shows its first
// members instead of thousands of lines.
constexpr int kReportedFaults = 5;
#define FAMILY_EXPECT(cond, faults, ...)        \
    do {                                         \
        if (!(cond)) {                           \
            ADD_FAILURE() << __VA_ARGS__;        \
            if (++(faults) >= kReportedFaults) return; \
        }                                        \
    } while (0)

std::string PairText(const mpz_t a, TBigSign sa, const mpz_t b, TBigSign sb) {
    return std::string(sa == sgnNegative ? "-" : "") + Dec(a) + ", " + (sb == sgnNegative ? "-" : "") + Dec(b);
}

// ---- division -----------------------------------------------------------------

struct TExpectedDivision {
    Mpz q, r;   // |q| and r
    TBigSign qSign;
};

// The Euclidean quotient and remainder of (sa a) / (sb b) for magnitudes a, b;
// a zero magnitude keeps its sign byte.
TExpectedDivision Euclid(const mpz_t a, TBigSign sa, const mpz_t b, TBigSign sb) {
    TExpectedDivision e;
    Mpz A, Bv;
    mpz_set(A.v, a);
    if (sa == sgnNegative) mpz_neg(A.v, A.v);
    mpz_fdiv_qr(e.q.v, e.r.v, A.v, b);   // floor by |b|: r in [0, |b|)
    mpz_abs(e.q.v, e.q.v);
    e.qSign = sa == sb ? sgnPositive : sgnNegative;
    return e;
}

// One pair through every division call and every aliasing form; faults
// counts the family's mismatches (the first few are reported).
struct TDivisionChecker {
    int faults = 0;
    Rng rng{0};

    void Check(const mpz_t a, TBigSign sa, const mpz_t b, TBigSign sb) {
        const TExpectedDivision want = Euclid(a, sa, b, sb);
        const TBigInt A = Make(a, sa), B = Make(b, sb);
        const std::string what = PairText(a, sa, b, sb);
        TBigInt q = Junk(rng), r = Junk(rng);
        BigDivMod(A, B, q, r);
        FAMILY_EXPECT(Equals(q, want.q.v, want.qSign) && Equals(r, want.r.v, sgnPositive), faults,
                      "BigDivMod(" << what << "): q " << Equals(q, want.q.v, want.qSign).message() << "; r "
                                   << Equals(r, want.r.v, sgnPositive).message());
        TBigInt q2 = Junk(rng);
        BigDiv(A, B, q2);
        FAMILY_EXPECT(Equals(q2, want.q.v, want.qSign), faults, "BigDiv(" << what << ")");
        TBigInt r2 = Junk(rng);
        BigMod(A, B, r2);
        FAMILY_EXPECT(Equals(r2, want.r.v, sgnPositive), faults, "BigMod(" << what << ")");
        // q and r may each be a or b.
        TBigInt x = A, y = B;
        BigDivMod(x, y, x, y);
        FAMILY_EXPECT(Equals(x, want.q.v, want.qSign) && Equals(y, want.r.v, sgnPositive), faults,
                      "BigDivMod(a, b, a, b) on " << what);
        x = A;
        y = B;
        BigDivMod(x, y, y, x);
        FAMILY_EXPECT(Equals(y, want.q.v, want.qSign) && Equals(x, want.r.v, sgnPositive), faults,
                      "BigDivMod(a, b, b, a) on " << what);
        x = A;
        BigDiv(x, B, x);
        FAMILY_EXPECT(Equals(x, want.q.v, want.qSign), faults, "BigDiv(a, b, a) on " << what);
        y = B;
        BigDiv(A, y, y);
        FAMILY_EXPECT(Equals(y, want.q.v, want.qSign), faults, "BigDiv(a, b, b) on " << what);
        x = A;
        BigMod(x, B, x);
        FAMILY_EXPECT(Equals(x, want.r.v, sgnPositive), faults, "BigMod(a, b, a) on " << what);
        y = B;
        BigMod(A, y, y);
        FAMILY_EXPECT(Equals(y, want.r.v, sgnPositive), faults, "BigMod(a, b, b) on " << what);
        // The prepared divisor, also with q and r being a.
        TBigDivisor d;
        BigPrepareDivisor(B, d);
        TBigInt q3 = Junk(rng), r3 = Junk(rng);
        BigDivModPrepared(A, d, q3, r3);
        FAMILY_EXPECT(Equals(q3, want.q.v, want.qSign) && Equals(r3, want.r.v, sgnPositive), faults,
                      "BigDivModPrepared(" << what << ")");
        TBigInt r4 = Junk(rng);
        BigModPrepared(A, d, r4);
        FAMILY_EXPECT(Equals(r4, want.r.v, sgnPositive), faults, "BigModPrepared(" << what << ")");
        x = A;
        BigDivModPrepared(x, d, x, r4);
        FAMILY_EXPECT(Equals(x, want.q.v, want.qSign), faults, "BigDivModPrepared(a, d, a, r) on " << what);
        x = A;
        BigDivModPrepared(x, d, q3, x);
        FAMILY_EXPECT(Equals(x, want.r.v, sgnPositive), faults, "BigDivModPrepared(a, d, q, a) on " << what);
        x = A;
        BigModPrepared(x, d, x);
        FAMILY_EXPECT(Equals(x, want.r.v, sgnPositive), faults, "BigModPrepared(a, d, a) on " << what);
    }
};

// The divisors: around every digit bound to 8 digits and limb bound to 4
// limbs, the short path's 2^124 and the stack scratch's 96 limbs.
std::vector<TValueFamily> DivisorFamilies() { return Families(8, 4, {124, 6080, 6144}); }

// Dividends for one divisor b, by kind: within 2b of 2^(64k), within a few
// units of 2^(64k) (k = 1 .. 5), random at the digit bounds of the short
// path (5, 8 and 9 digits) and at twice the divisor's length, and built as
// q b + r with all-ones quotient limbs and r at 0 or b - 1 (the quotient
// estimate's extreme cases, and the window equal to the divisor's top).
void DrawDividend(Rng& rng, const mpz_t b, mpz_t a) {
    Mpz t;
    const std::size_t bBits = mpz_sizeinbase(b, 2);
    switch (rng() % 8) {
        case 0:
        case 1: {   // 2^(64k) - t for t in [1, 2b], the first k with 2^(64k) > b mostly
            const std::size_t k = (bBits + 63) / 64 + (rng() % 4 == 0 ? Below(rng, 3) : 0);
            mpz_mul_2exp(t.v, b, 1);
            RandomBelow(rng, t.v, a);
            mpz_add_ui(a, a, 1);
            mpz_set_ui(t.v, 0);
            mpz_setbit(t.v, 64 * k);
            mpz_sub(a, t.v, a);
            if (mpz_sgn(a) < 0) mpz_neg(a, a);
            break;
        }
        case 2: {   // 2^(64k) + e, |e| <= 8
            NearPower(rng, 64 * (1 + Below(rng, 5)), 8, a);
            break;
        }
        case 3: {   // random at the short path's dividend bounds
            static const std::size_t kBits[] = {124, 127, 128, 129, 155, 156, 247, 248, 249, 256, 257, 279};
            ExactBits(rng, kBits[Below(rng, sizeof kBits / sizeof kBits[0])], a);
            break;
        }
        case 4: {   // a longer dividend: one to three limbs more than b
            ExactBits(rng, bBits + 1 + Below(rng, 192), a);
            break;
        }
        case 5: {   // shorter than or equal to b
            ExactBits(rng, 1 + Below(rng, bBits), a);
            break;
        }
        default: {   // q b + r with a quotient of all-ones limbs (or random), r = 0, 1, b - 1 or random
            const std::size_t qLimbs = 1 + Below(rng, 3);
            LimbPattern(rng, qLimbs, t.v);
            mpz_mul(a, t.v, b);
            switch (rng() % 4) {
                case 0: break;
                case 1: mpz_add_ui(a, a, 1); break;
                case 2:
                    mpz_add(a, a, b);
                    mpz_sub_ui(a, a, 1);
                    break;
                default:
                    RandomBelow(rng, b, t.v);
                    mpz_add(a, a, t.v);
            }
        }
    }
}

// Members per family: enough that a fault hitting one pair in a few hundred
// of a family is found in every run.
constexpr int kMembers = 3000;

class BigFastPathDivision : public ::testing::TestWithParam<std::size_t> {};

TEST_P(BigFastPathDivision, DivisorFamilyAgainstGmp) {
    const TValueFamily fam = DivisorFamilies()[GetParam()];
    SCOPED_TRACE("divisor family " + fam.name);
    TDivisionChecker check;
    check.rng.seed(7000 + GetParam());
    Rng rng(1000 + GetParam());
    Mpz a, b;
    for (int i = 0; i < kMembers && check.faults < kReportedFaults; ++i) {
        fam.draw(rng, b.v);
        if (mpz_sgn(b.v) == 0) mpz_set_ui(b.v, 1);
        DrawDividend(rng, b.v, a.v);
        check.Check(a.v, RandomSign(rng), b.v, RandomSign(rng));
    }
}

INSTANTIATE_TEST_SUITE_P(Families, BigFastPathDivision, ::testing::Range<std::size_t>(0, DivisorFamilies().size()),
                         FamilyName<DivisorFamilies>);

// The short path's estimate at its edge: every divisor of 65 to 76 bits and
// 120 to 124 bits, against every dividend within 2B of 2^128 and a few units
// of it, and the examples the fault was found by.
TEST(BigFastPathDivision, TwoLimbDividendsNearTwoTo128) {
    TDivisionChecker check;
    check.rng.seed(5);
    Rng rng(6);
    Mpz a, b, t, top;
    mpz_setbit(top.v, 128);
    for (std::size_t bits : {65, 66, 67, 68, 70, 72, 75, 76, 100, 120, 123, 124}) {
        for (int i = 0; i < kMembers && check.faults < kReportedFaults; ++i) {
            if (i % 3 == 0)
                NearPower(rng, bits - 1, 100, b.v);   // 2^(bits-1) + small, bits bits (or one fewer)
            else
                ExactBits(rng, bits, b.v);
            if (i % 2 == 0) {
                mpz_mul_2exp(t.v, b.v, 1);
                RandomBelow(rng, t.v, a.v);
                mpz_add_ui(a.v, a.v, 1);
                mpz_sub(a.v, top.v, a.v);   // 2^128 - [1, 2b]
            } else {
                mpz_sub_ui(a.v, top.v, 1 + Below(rng, 8));
            }
            check.Check(a.v, RandomSign(rng), b.v, RandomSign(rng));
        }
    }
}

TEST(BigFastPathDivision, ExamplesOfTheWrappedEstimate) {
    const TBigInt a = Big("340282366920938463463374607431768211455");   // 2^128 - 1
    const TBigInt b = Big("18446744073709551677");                      // 2^64 + 61
    TBigInt q, r;
    BigDivMod(a, b, q, r);
    EXPECT_EQ(Text(q), "18446744073709551555");
    EXPECT_EQ(Text(r), "3720");
    EXPECT_TRUE(IsNormalised(r));
    TBigInt p;
    BigModExp(a, Big("2"), b, p);
    EXPECT_EQ(Text(p), "13838400");
    TDivisionChecker check;
    Mpz ma, mb;
    Read(a, ma.v);
    Read(b, mb.v);
    for (TBigSign sa : {sgnPositive, sgnNegative})
        for (TBigSign sb : {sgnPositive, sgnNegative}) check.Check(ma.v, sa, mb.v, sb);
}

// ---- products and squares -------------------------------------------------------

std::vector<TValueFamily> FactorFamilies() {
    // Digit bounds to 17 (the table's 16 and one beyond), limb bounds to 9,
    // and the stack scratch's 256 limbs of two factors (128 limbs each).
    return Families(17, 9, {64 * 64, 64 * 65, 64 * 128});
}

// A factor drawn from a family, or at random from all of them.
struct TFactorDraw {
    const std::vector<TValueFamily>& all;
    void Any(Rng& rng, mpz_t v) const { all[Below(rng, all.size())].draw(rng, v); }
};

class BigFastPathProduct : public ::testing::TestWithParam<std::size_t> {};

TEST_P(BigFastPathProduct, FactorFamilyAgainstGmp) {
    const std::vector<TValueFamily> all = FactorFamilies();
    const TValueFamily& fam = all[GetParam()];
    SCOPED_TRACE("factor family " + fam.name);
    Rng rng(3000 + GetParam());
    const TFactorDraw other{all};
    Mpz a, b, p, sq;
    int faults = 0;
    for (int i = 0; i < kMembers && faults < kReportedFaults; ++i) {
        fam.draw(rng, a.v);
        // The other factor: from any family, or of 1 to 17 digits, or zero.
        switch (rng() % 4) {
            case 0: RandomMagnitude(rng, std::uint32_t(1 + Below(rng, 17)), b.v); break;
            case 1: mpz_set_ui(b.v, Below(rng, 3)); break;
            default: other.Any(rng, b.v);
        }
        const TBigSign sa = RandomSign(rng), sb = RandomSign(rng);
        const TBigSign sp = sa == sb ? sgnPositive : sgnNegative;
        mpz_mul(p.v, a.v, b.v);
        mpz_mul(sq.v, a.v, a.v);
        const TBigInt A = Make(a.v, sa), B = Make(b.v, sb);
        const std::string what = PairText(a.v, sa, b.v, sb);
        TBigInt c = Junk(rng);
        BigMul(A, B, c);
        FAMILY_EXPECT(Equals(c, p.v, sp), faults, "BigMul(" << what << "): " << Equals(c, p.v, sp).message());
        c = Junk(rng);
        BigMul(B, A, c);
        FAMILY_EXPECT(Equals(c, p.v, sp), faults, "BigMul(b, a) on " << what);
        TBigInt x = A;
        BigMul(x, B, x);
        FAMILY_EXPECT(Equals(x, p.v, sp), faults, "BigMul(a, b, a) on " << what);
        x = B;
        BigMul(A, x, x);
        FAMILY_EXPECT(Equals(x, p.v, sp), faults, "BigMul(a, b, b) on " << what);
        x = A;
        BigMul(x, x, x);
        FAMILY_EXPECT(Equals(x, sq.v, sgnPositive), faults, "BigMul(a, a, a) on " << what);
        c = Junk(rng);
        BigSquare(A, c);
        FAMILY_EXPECT(Equals(c, sq.v, sgnPositive), faults,
                      "BigSquare(" << what << "): " << Equals(c, sq.v, sgnPositive).message());
        x = A;
        BigSquare(x, x);
        FAMILY_EXPECT(Equals(x, sq.v, sgnPositive), faults, "BigSquare(a, a) on " << what);
    }
}

INSTANTIATE_TEST_SUITE_P(Families, BigFastPathProduct, ::testing::Range<std::size_t>(0, FactorFamilies().size()),
                         FamilyName<FactorFamilies>);

// The in-place outputs of the fixed kernels reuse the output's array when it
// has room for n - 1 or n digits: outputs of every array length 0 .. 20 words
// (and capacity left over from a longer value), factors of 1 to 5 digits.
TEST(BigFastPathProduct, OutputArraysOfEveryLength) {
    Rng rng(11);
    Mpz a, b, p, sq;
    int faults = 0;
    for (int i = 0; i < 20 * kMembers && faults < kReportedFaults; ++i) {
        RandomMagnitude(rng, std::uint32_t(1 + Below(rng, 5)), a.v);
        RandomMagnitude(rng, std::uint32_t(1 + Below(rng, 5)), b.v);
        mpz_mul(p.v, a.v, b.v);
        mpz_mul(sq.v, a.v, a.v);
        const TBigInt A = Make(a.v, sgnPositive), B = Make(b.v, sgnPositive);
        TBigInt c;
        c.Digits.assign(Below(rng, 21), 0x7FFFFFFFu);
        if (rng() & 1) c.Digits.reserve(64);
        TBigInt s = c;
        BigMul(A, B, c);
        FAMILY_EXPECT(Equals(c, p.v, sgnPositive), faults,
                      "BigMul(" << Dec(a.v) << ", " << Dec(b.v) << ") into " << s.Digits.size() << " words");
        BigSquare(A, s);
        FAMILY_EXPECT(Equals(s, sq.v, sgnPositive), faults, "BigSquare(" << Dec(a.v) << ")");
    }
}

// ---- reduced products -------------------------------------------------------------

class BigFastPathMulMod : public ::testing::TestWithParam<std::size_t> {};

TEST_P(BigFastPathMulMod, ModulusFamilyAgainstGmp) {
    const TValueFamily fam = DivisorFamilies()[GetParam()];
    SCOPED_TRACE("modulus family " + fam.name);
    Rng rng(4000 + GetParam());
    Mpz a, b, m, want, sqWant, t;
    int faults = 0;
    for (int i = 0; i < kMembers && faults < kReportedFaults; ++i) {
        fam.draw(rng, m.v);
        if (mpz_sgn(m.v) == 0) mpz_set_ui(m.v, 1);
        // Factors below m, near it, or whose product lies within 2m of 2^(64k).
        DrawDividend(rng, m.v, a.v);
        if (rng() & 1) {
            mpz_sqrt(b.v, a.v);
            mpz_set(a.v, b.v);
            mpz_add_ui(b.v, b.v, Below(rng, 3));
        } else {
            RandomBelow(rng, m.v, b.v);
        }
        const TBigSign sa = RandomSign(rng), sb = RandomSign(rng), sm = RandomSign(rng);
        mpz_mul(t.v, a.v, b.v);
        if (sa != sb) mpz_neg(t.v, t.v);
        mpz_fdiv_r(want.v, t.v, m.v);
        mpz_mul(t.v, a.v, a.v);
        mpz_fdiv_r(sqWant.v, t.v, m.v);
        const TBigInt A = Make(a.v, sa), B = Make(b.v, sb), M = Make(m.v, sm);
        const std::string what = PairText(a.v, sa, b.v, sb) + " mod " + Dec(m.v);
        TBigInt r = Junk(rng);
        BigMulMod(A, B, M, r);
        FAMILY_EXPECT(Equals(r, want.v, sgnPositive), faults,
                      "BigMulMod(" << what << "): " << Equals(r, want.v, sgnPositive).message());
        TBigInt x = A;
        BigMulMod(x, B, M, x);
        FAMILY_EXPECT(Equals(x, want.v, sgnPositive), faults, "BigMulMod(a, b, m, a) on " << what);
        x = B;
        BigMulMod(A, x, M, x);
        FAMILY_EXPECT(Equals(x, want.v, sgnPositive), faults, "BigMulMod(a, b, m, b) on " << what);
        x = M;
        BigMulMod(A, B, x, x);
        FAMILY_EXPECT(Equals(x, want.v, sgnPositive), faults, "BigMulMod(a, b, m, m) on " << what);
        r = Junk(rng);
        BigSquareMod(A, M, r);
        FAMILY_EXPECT(Equals(r, sqWant.v, sgnPositive), faults, "BigSquareMod(" << what << ")");
        x = A;
        BigSquareMod(x, M, x);
        FAMILY_EXPECT(Equals(x, sqWant.v, sgnPositive), faults, "BigSquareMod(a, m, a) on " << what);
        x = M;
        BigSquareMod(A, x, x);
        FAMILY_EXPECT(Equals(x, sqWant.v, sgnPositive), faults, "BigSquareMod(a, m, m) on " << what);
    }
}

INSTANTIATE_TEST_SUITE_P(Families, BigFastPathMulMod, ::testing::Range<std::size_t>(0, DivisorFamilies().size()),
                         FamilyName<DivisorFamilies>);

// ---- exponentiation -----------------------------------------------------------------

// Odd moduli at every limb bound to 10 limbs (the fixed kernels end at 8) and
// digit bound to 12 digits.
std::vector<TValueFamily> ModulusFamilies() { return Families(12, 10, {}); }

class BigFastPathModExp : public ::testing::TestWithParam<std::size_t> {};

TEST_P(BigFastPathModExp, ModulusFamilyAgainstGmp) {
    const TValueFamily fam = ModulusFamilies()[GetParam()];
    SCOPED_TRACE("modulus family " + fam.name);
    Rng rng(5000 + GetParam());
    Mpz base, e, m, want, t;
    int faults = 0;
    for (int i = 0; i < kMembers && faults < kReportedFaults; ++i) {
        fam.draw(rng, m.v);
        mpz_setbit(m.v, 0);   // odd; 2^p - 1 stays all ones
        switch (rng() % 6) {   // the base: below m, at least m, near 2^(64k), a multiple of m, zero
            case 0: RandomBelow(rng, m.v, base.v); break;
            case 1: DrawDividend(rng, m.v, base.v); break;
            case 2: NearPower(rng, 64 * (1 + Below(rng, 10)), 8, base.v); break;
            case 3: mpz_mul_ui(base.v, m.v, Below(rng, 4)); break;
            case 4: mpz_set_ui(base.v, Below(rng, 3)); break;
            default: LimbPattern(rng, 1 + Below(rng, 10), base.v);
        }
        // The exponent (its length picks no path): 0 to 3, all-ones or patterned
        // limbs, random of up to 64 bits, now and then up to 192.
        switch (rng() % 8) {
            case 0: mpz_set_ui(e.v, Below(rng, 4)); break;
            case 1: LimbPattern(rng, 1 + Below(rng, 2), e.v); break;
            case 2: RandomBits(rng, 1 + Below(rng, 192), e.v); break;
            default: RandomBits(rng, 1 + Below(rng, 64), e.v);
        }
        const TBigSign sb = RandomSign(rng), se = RandomSign(rng);
        mpz_set(t.v, base.v);
        if (sb == sgnNegative) mpz_neg(t.v, t.v);
        mpz_powm(want.v, t.v, e.v, m.v);   // |e|, residue in [0, m)
        // The unit's rule: a multiple of m gives 0, also for e = 0.
        if (mpz_divisible_p(base.v, m.v)) mpz_set_ui(want.v, 0);
        const TBigInt B = Make(base.v, sb), E = Make(e.v, se), M = Make(m.v, sgnPositive);
        const std::string what = PairText(base.v, sb, e.v, se) + " mod " + Dec(m.v);
        TBigInt out = Junk(rng);
        BigModExp(B, E, M, out);
        FAMILY_EXPECT(Equals(out, want.v, sgnPositive), faults,
                      "BigModExp(" << what << "): " << Equals(out, want.v, sgnPositive).message());
        // One aliased form per member, in turn: each form meets every kind of operand.
        TBigInt x;
        switch (i % 4) {
            case 0:
                x = B;
                BigModExp(x, E, M, x);
                FAMILY_EXPECT(Equals(x, want.v, sgnPositive), faults, "BigModExp(b, e, m, b) on " << what);
                break;
            case 1:
                x = E;
                BigModExp(B, x, M, x);
                FAMILY_EXPECT(Equals(x, want.v, sgnPositive), faults, "BigModExp(b, e, m, e) on " << what);
                break;
            case 2:
                x = M;
                BigModExp(B, E, x, x);
                FAMILY_EXPECT(Equals(x, want.v, sgnPositive), faults, "BigModExp(b, e, m, m) on " << what);
                break;
            default:   // the base as the exponent too: b^|b| mod m, out = b
                mpz_powm(t.v, t.v, base.v, m.v);
                if (mpz_divisible_p(base.v, m.v)) mpz_set_ui(t.v, 0);
                x = B;
                BigModExp(x, x, M, x);
                FAMILY_EXPECT(Equals(x, t.v, sgnPositive), faults, "BigModExp(b, b, m, b) on " << what);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Families, BigFastPathModExp, ::testing::Range<std::size_t>(0, ModulusFamilies().size()),
                         FamilyName<ModulusFamilies>);

// The Montgomery helpers on moduli at the same bounds: R = 2^k, k the bit
// length of m, given as its digit count L and top digit's mask.
class BigFastPathMontgomery : public ::testing::TestWithParam<std::size_t> {};

TEST_P(BigFastPathMontgomery, HelpersOnModulusFamily) {
    const TValueFamily fam = ModulusFamilies()[GetParam()];
    SCOPED_TRACE("modulus family " + fam.name);
    Rng rng(8000 + GetParam());
    Mpz m, R, mPrime, a, b, T, want, t;
    int faults = 0;
    {
        for (int i = 0; i < kMembers && faults < kReportedFaults; ++i) {
            fam.draw(rng, m.v);
            mpz_setbit(m.v, 0);
            if (mpz_cmp_ui(m.v, 1) == 0) mpz_set_ui(m.v, 3);
            const std::size_t k = mpz_sizeinbase(m.v, 2);
            const std::uint32_t L = std::uint32_t((k + 30) / 31);
            const std::uint32_t topBits = std::uint32_t(k - 31 * (L - 1));
            const std::uint32_t topMask = topBits == 32 ? ~0u : (1u << topBits) - 1;
            mpz_set_ui(R.v, 0);
            mpz_setbit(R.v, k);
            mpz_invert(mPrime.v, m.v, R.v);
            mpz_sub(mPrime.v, R.v, mPrime.v);   // -m^-1 mod R
            // T < m R: at the top, at the bottom or random.
            mpz_mul(t.v, m.v, R.v);
            switch (rng() % 3) {
                case 0: mpz_sub_ui(T.v, t.v, 1 + Below(rng, 4)); break;
                case 1: mpz_set_ui(T.v, Below(rng, 4)); break;
                default: RandomBelow(rng, t.v, T.v);
            }
            mpz_invert(t.v, R.v, m.v);
            mpz_mul(want.v, T.v, t.v);
            mpz_mod(want.v, want.v, m.v);
            const TBigInt MM = Make(m.v, sgnPositive), MP = Make(mPrime.v, sgnPositive), TT = Make(T.v, sgnPositive);
            TBigInt out = Junk(rng);
            BigMontReduce(TT, MM, MP, out, L, topMask);
            FAMILY_EXPECT(Equals(out, want.v, sgnPositive), faults,
                          "BigMontReduce(" << Dec(T.v) << ") mod " << Dec(m.v));
            TBigInt x = TT;
            BigMontReduce(x, MM, MP, x, L, topMask);
            FAMILY_EXPECT(Equals(x, want.v, sgnPositive), faults, "BigMontReduce in place, mod " << Dec(m.v));
            // Low bits and low product: factors below 2^(31 L) or shorter than L digits.
            RandomBits(rng, 1 + Below(rng, 31 * L), a.v);
            RandomBits(rng, 1 + Below(rng, 31 * L), b.v);
            const TBigSign sa = RandomSign(rng), sb = RandomSign(rng);
            const TBigInt A = Make(a.v, sa), B = Make(b.v, sb);
            mpz_tdiv_r_2exp(want.v, a.v, k);
            out = Junk(rng);
            BigLowBits(A, out, L, topMask);
            if (A.Digits[0] < L)
                FAMILY_EXPECT(out.Sign == A.Sign && out.Digits == A.Digits, faults, "BigLowBits copy of " << Dec(a.v));
            else
                FAMILY_EXPECT(Equals(out, want.v, sgnPositive), faults,
                              "BigLowBits(" << Dec(a.v) << ", k " << k << ")");
            x = A;
            BigLowBits(x, x, L, topMask);
            FAMILY_EXPECT(x.Sign == out.Sign && x.Digits == out.Digits, faults, "BigLowBits in place on " << Dec(a.v));
            mpz_mul(want.v, a.v, b.v);
            mpz_tdiv_r_2exp(want.v, want.v, k);
            const TBigSign sp = sa == sb ? sgnPositive : sgnNegative;
            out = Junk(rng);
            BigMulLow(A, B, out, L, topMask);
            FAMILY_EXPECT(Equals(out, want.v, sp), faults,
                          "BigMulLow(" << PairText(a.v, sa, b.v, sb) << ", k " << k << ")");
            x = A;
            BigMulLow(x, B, x, L, topMask);
            FAMILY_EXPECT(Equals(x, want.v, sp), faults, "BigMulLow(a, b, a) k " << k);
            x = B;
            BigMulLow(A, x, x, L, topMask);
            FAMILY_EXPECT(Equals(x, want.v, sp), faults, "BigMulLow(a, b, b) k " << k);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Families, BigFastPathMontgomery, ::testing::Range<std::size_t>(0, ModulusFamilies().size()),
                         FamilyName<ModulusFamilies>);

// ---- gcd and inverse -----------------------------------------------------------------

// Operands at one and two signed limbs (63, 64, 127, 128 bits), the limb
// bounds to 5, the stack's 64 limbs and digit bounds to 6.
std::vector<TValueFamily> GcdFamilies() { return Families(6, 5, {63, 127, 64 * 63, 64 * 64}); }

// The sign rule of BigGcd: a copy of a when |a| = |b|, of the other when one
// is zero, of the smaller when it divides the larger; else positive.
TBigSign GcdSign(const mpz_t a, TBigSign sa, const mpz_t b, TBigSign sb) {
    const int c = mpz_cmp(a, b);
    if (c == 0) return sa;
    const mpz_srcptr small = c > 0 ? b : a;
    const mpz_srcptr big = c > 0 ? a : b;
    const TBigSign ss = c > 0 ? sb : sa, sbig = c > 0 ? sa : sb;
    if (mpz_sgn(small) == 0) return sbig;
    return mpz_divisible_p(big, small) ? ss : sgnPositive;
}

class BigFastPathGcd : public ::testing::TestWithParam<std::size_t> {};

TEST_P(BigFastPathGcd, FamilyAgainstGmp) {
    const std::vector<TValueFamily> all = GcdFamilies();
    const TValueFamily& fam = all[GetParam()];
    SCOPED_TRACE("gcd family " + fam.name);
    Rng rng(6000 + GetParam());
    Mpz a, b, g, t, inv;
    int faults = 0;
    for (int i = 0; i < kMembers && faults < kReportedFaults; ++i) {
        fam.draw(rng, a.v);
        switch (rng() % 6) {   // the other: any family, a shared factor, a power of 2, equal, zero, a divisor
            case 0: all[Below(rng, all.size())].draw(rng, b.v); break;
            case 1:
                all[Below(rng, all.size())].draw(rng, t.v);
                ExactBits(rng, 1 + Below(rng, 130), g.v);
                mpz_mul(a.v, a.v, g.v);
                mpz_mul(b.v, t.v, g.v);
                break;
            case 2:
                all[Below(rng, all.size())].draw(rng, b.v);
                mpz_mul_2exp(a.v, a.v, Below(rng, 130));
                mpz_mul_2exp(b.v, b.v, Below(rng, 130));
                break;
            case 3: mpz_set(b.v, a.v); break;
            case 4: mpz_set_ui(b.v, 0); break;
            default:
                ExactBits(rng, 1 + Below(rng, 70), t.v);
                mpz_set(b.v, a.v);
                mpz_mul(a.v, a.v, t.v);
        }
        if (rng() & 1) mpz_swap(a.v, b.v);
        const TBigSign sa = RandomSign(rng), sb = RandomSign(rng);
        mpz_gcd(g.v, a.v, b.v);
        const TBigSign sg = GcdSign(a.v, sa, b.v, sb);
        const TBigInt A = Make(a.v, sa), B = Make(b.v, sb);
        const std::string what = PairText(a.v, sa, b.v, sb);
        TBigInt out = Junk(rng);
        BigGcd(A, B, out);
        FAMILY_EXPECT(Equals(out, g.v, sg), faults, "BigGcd(" << what << "): " << Equals(out, g.v, sg).message());
        TBigInt x = A;
        BigGcd(x, B, x);
        FAMILY_EXPECT(Equals(x, g.v, sg), faults, "BigGcd(a, b, a) on " << what);
        x = B;
        BigGcd(A, x, x);
        FAMILY_EXPECT(Equals(x, g.v, sg), faults, "BigGcd(a, b, b) on " << what);
        x = A;
        BigGcd(x, x, x);
        FAMILY_EXPECT(Equals(x, a.v, sa), faults, "BigGcd(a, a, a) on " << what);

        // The inverse of a modulo b, for positive a and b. It has no size
        // branch of its own (its divisions' bounds are the division's, met
        // above 2^1024 by the division families), and Euclid's quadratic cost
        // at 4096 bits would be most of this test's time.
        if (mpz_sgn(a.v) == 0 || mpz_sgn(b.v) == 0) continue;
        if (mpz_sizeinbase(a.v, 2) > 1024 || mpz_sizeinbase(b.v, 2) > 1024) continue;
        const TBigInt Ap = Make(a.v, sgnPositive), Mp = Make(b.v, sgnPositive);
        const TBigInt before = Junk(rng);
        TBigInt got = before;
        BigModInverse(Ap, Mp, got);
        if (mpz_cmp_ui(b.v, 1) == 0) {
            mpz_set_ui(inv.v, 0);
            FAMILY_EXPECT(Equals(got, inv.v, sgnPositive), faults, "BigModInverse(" << what << ") mod 1");
        } else if (mpz_invert(inv.v, a.v, b.v) != 0) {
            FAMILY_EXPECT(Equals(got, inv.v, sgnPositive), faults,
                          "BigModInverse(" << Dec(a.v) << ", " << Dec(b.v)
                                           << "): " << Equals(got, inv.v, sgnPositive).message());
            x = Ap;
            BigModInverse(x, Mp, x);
            FAMILY_EXPECT(Equals(x, inv.v, sgnPositive), faults, "BigModInverse(a, m, a) on " << what);
            x = Mp;
            BigModInverse(Ap, x, x);
            FAMILY_EXPECT(Equals(x, inv.v, sgnPositive), faults, "BigModInverse(a, m, m) on " << what);
        } else {
            FAMILY_EXPECT(got.Sign == before.Sign && got.Digits == before.Digits, faults,
                          "BigModInverse(" << Dec(a.v) << ", " << Dec(b.v) << ") wrote " << Text(got)
                                           << " where no inverse exists");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Families, BigFastPathGcd, ::testing::Range<std::size_t>(0, GcdFamilies().size()),
                         FamilyName<GcdFamilies>);

// Inverses whose Euclid steps divide a two-limb remainder near 2^128 by a
// 65- to 76-bit one: moduli 2^128 - 1 and 2^128 - small (where some a have no
// inverse) and moduli of 65 to 76 bits against a = 2^128 - [1, 2m].
TEST(BigFastPathInverse, EuclidStepsNearTwoTo128) {
    Rng rng(99);
    Mpz a, m, t, inv, top;
    mpz_setbit(top.v, 128);
    int faults = 0;
    for (int i = 0; i < 4 * kMembers && faults < kReportedFaults; ++i) {
        if (i % 2 == 0) {
            mpz_sub_ui(m.v, top.v, 1 + Below(rng, 8));
            ExactBits(rng, 65 + Below(rng, 12), a.v);
        } else {
            ExactBits(rng, 65 + Below(rng, 12), m.v);
            mpz_mul_2exp(t.v, m.v, 1);
            RandomBelow(rng, t.v, a.v);
            mpz_add_ui(a.v, a.v, 1);
            mpz_sub(a.v, top.v, a.v);
        }
        const TBigInt A = Make(a.v, sgnPositive), M = Make(m.v, sgnPositive);
        TBigInt got = Big("5");
        BigModInverse(A, M, got);
        if (mpz_invert(inv.v, a.v, m.v) != 0)
            FAMILY_EXPECT(Equals(got, inv.v, sgnPositive), faults,
                          "BigModInverse(" << Dec(a.v) << ", " << Dec(m.v)
                                           << "): " << Equals(got, inv.v, sgnPositive).message());
        else
            FAMILY_EXPECT(Text(got) == "5", faults,
                          "BigModInverse(" << Dec(a.v) << ", " << Dec(m.v) << ") wrote " << Text(got)
                                           << " without an inverse");
    }
}

}  // namespace

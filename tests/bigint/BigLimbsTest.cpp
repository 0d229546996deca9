// The limb layer against GMP: the digit <-> limb conversion, and every
// carry-returning kernel on random spans of 1 .. 20 limbs biased to carries.
#include <random>
#include <vector>

#include "bigint/BigLimbs.h"
#include "tests/bigint/LimbTestSupport.h"

using namespace biglimbs;

namespace {

// Runs each limb routine on raw spans, does the same arithmetic in GMP on whole integers, and
// compares the two. FromSpan turns spans into mpz values; a returned carry, borrow or high limb is
// folded back in with weight 2^(64n), so one comparison covers both the span and the return value.
// Several in-place calls are then compared with the separate-output result, which GMP has already
// confirmed. Tests that draw random spans seed their own generator with a constant, so a failure
// repeats, and no state passes from one test to another.
constexpr std::size_t kMaxLimbs = 20;
constexpr int kRounds = 60;   // random spans per length

}  // namespace

// Every digit count 1 .. 80, with random, all-ones, top-digit-1 and
// power-of-two magnitudes: LimbCount is ceil(bits / 64), ToLimbs gives GMP's
// limbs and zero-pads, and FromLimbs comes back to the same normalised record.
TEST(BigLimbsConversion, RoundTripAgainstGmp) {
    std::mt19937_64 rng(101);
    // Digits carry 31 bits and limbs 64, so 80 digits reach 2480 bits, or 39 limbs, and digit
    // boundaries fall at many different offsets inside a limb.
    for (std::uint32_t digits = 1; digits <= 80; ++digits) {
        for (int kind = 0; kind < 6; ++kind) {
            Mpz v;
            switch (kind) {
                case 0: mpz_set(v.v, PowerOfTwo(31 * digits).v); mpz_sub_ui(v.v, v.v, 1); break;   // all ones
                // The smallest value with this many digits. For digits = 3 it is 2^62, whose 63
                // bits fit one limb, while the all-ones value 2^93 - 1 needs two, so a count
                // derived from the number of digits alone would fail one of them.
                case 1: mpz_set(v.v, PowerOfTwo(31 * (digits - 1)).v); break;                    // top digit 1
                case 2: mpz_set(v.v, PowerOfTwo(31 * digits - 1).v); break;                      // top bit 30
                default: RandomMagnitude(rng, digits, v.v);
            }
            // Odd kinds go in negative, yet the way back expects a positive record: limbs hold
            // only the magnitude, so the sign does not survive the trip.
            const TBigInt x = ToBig(v.v, kind % 2 ? sgnNegative : sgnPositive);
            const std::size_t bits = mpz_sizeinbase(v.v, 2);
            const std::size_t want = (bits + 63) / 64;
            // Stops the test on a mismatch, because the spans below are sized from want on the
            // premise that LimbCount agrees with it.
            ASSERT_EQ(LimbCount(x), want) << v.str();
            for (std::size_t pad = 0; pad <= 2; ++pad) {
                // The filler is nonzero so that a padding limb left unwritten by ToLimbs would
                // differ from the expected zero.
                Limbs limbs(want + pad, 0x5A5A5A5A5A5A5A5Aull);
                ToLimbs(x, limbs.data(), limbs.size());
                EXPECT_EQ(limbs, ToSpan(v.v, want + pad)) << v.str() << " pad " << pad;
                TBigInt back;
                FromLimbs(limbs.data(), limbs.size(), back);
                EXPECT_TRUE(SameAs(back, v.v, sgnPositive)) << v.str();
            }
        }
    }
}

// Zero takes one limb, although it has no significant bits. The target of FromLimbs starts out
// long and negative, so leftover digits or a kept sign would show; the array must shrink to {1, 0}
// and the sign turn positive.
TEST(BigLimbsConversion, Zero) {
    const TBigInt z = Big("-0");
    EXPECT_EQ(LimbCount(z), 1u);
    Limbs limbs(3, ~Limb(0));
    ToLimbs(z, limbs.data(), 3);
    EXPECT_EQ(limbs, Limbs(3, 0));
    TBigInt back = Big("-123456789012345678901234567890");
    FromLimbs(limbs.data(), 3, back);
    EXPECT_EQ(back.Digits, (std::vector<std::uint32_t>{1, 0}));
    EXPECT_EQ(back.Sign, sgnPositive);
}

// A record with room enough keeps its array: FromLimbs resizes within capacity.
TEST(BigLimbsConversion, FromLimbsReusesCapacity) {
    std::mt19937_64 rng(7);
    TBigInt x;
    // The longest span has 1280 bits, which is 42 digits of 31 bits, so the 48 reserved entries
    // suffice. The vector then has no reason to reallocate, and a changed data pointer means that
    // the array was replaced.
    x.Digits.reserve(2 * kMaxLimbs + 8);
    const std::uint32_t* before = x.Digits.data();
    for (std::size_t n = 1; n <= kMaxLimbs; ++n) {
        const Limbs a = RandomSpan(rng, n);
        FromLimbs(a.data(), n, x);
        EXPECT_EQ(x.Digits.data(), before);
        EXPECT_TRUE(SameAs(x, FromSpan(a).v, sgnPositive));
    }
}

// r = a op b with the returned carry or borrow as the limb above, checked as
// whole numbers; then again with r = a and r = b where the kernel allows it.
TEST(BigLimbsKernels, AddSubAgainstGmp) {
    std::mt19937_64 rng(202);
    for (std::size_t n = 1; n <= kMaxLimbs; ++n) {
        // The weight of a carry or borrow out of n limbs.
        const Mpz base = PowerOfTwo(64 * n);
        for (int round = 0; round < kRounds; ++round) {
            const Limbs a = RandomSpan(rng, n), b = RandomSpan(rng, n);
            const Mpz A = FromSpan(a), B = FromSpan(b);
            Mpz want;
            Limbs r(n);

            const Limb carry = AddN(r.data(), a.data(), b.data(), n);
            mpz_add(want.v, A.v, B.v);
            Mpz got = FromSpan(r);
            // Rebuilds the full sum as r + carry * 2^(64n). With n = 1, a = 2^64 - 1 and b = 1, r
            // is 0 and the carry 1, which gives 2^64 again.
            mpz_addmul_ui(got.v, base.v, carry);
            EXPECT_EQ(mpz_cmp(got.v, want.v), 0) << "AddN n=" << n;
            Limbs ra = a;
            // In place, each stored limb destroys an operand limb, so a kernel that wrote before
            // it had finished reading would differ here from the r and carry just verified.
            EXPECT_EQ(AddN(ra.data(), ra.data(), b.data(), n), carry);
            EXPECT_EQ(ra, r);
            Limbs rb = b;
            EXPECT_EQ(AddN(rb.data(), a.data(), rb.data(), n), carry);
            EXPECT_EQ(rb, r);

            const Limb borrow = SubN(r.data(), a.data(), b.data(), n);
            mpz_sub(want.v, A.v, B.v);
            got = FromSpan(r);
            // A borrow counts negatively: with n = 1, a = 0 and b = 1, r is 2^64 - 1 and the
            // borrow 1, so got becomes -1. The mpz values are signed, so no case split for a < b
            // is needed.
            mpz_submul_ui(got.v, base.v, borrow);
            EXPECT_EQ(mpz_cmp(got.v, want.v), 0) << "SubN n=" << n;
            EXPECT_EQ(borrow, mpz_cmp(A.v, B.v) < 0 ? 1u : 0u);
            ra = a;
            EXPECT_EQ(SubN(ra.data(), ra.data(), b.data(), n), borrow);
            EXPECT_EQ(ra, r);
            rb = b;
            EXPECT_EQ(SubN(rb.data(), a.data(), rb.data(), n), borrow);
            EXPECT_EQ(rb, r);

            // A full 64-bit limb that goes directly into the mpz _ui calls, so the test relies on
            // unsigned long being 64 bits wide.
            const Limb w = EdgyLimb(rng);
            const Limb c1 = Add1(r.data(), a.data(), n, w);
            mpz_set(want.v, A.v);
            mpz_add_ui(want.v, want.v, w);
            got = FromSpan(r);
            mpz_addmul_ui(got.v, base.v, c1);
            EXPECT_EQ(mpz_cmp(got.v, want.v), 0) << "Add1 n=" << n;
            ra = a;
            EXPECT_EQ(Add1(ra.data(), ra.data(), n, w), c1);
            EXPECT_EQ(ra, r);

            const Limb b1 = Sub1(r.data(), a.data(), n, w);
            mpz_set(want.v, A.v);
            mpz_sub_ui(want.v, want.v, w);
            got = FromSpan(r);
            mpz_submul_ui(got.v, base.v, b1);
            EXPECT_EQ(mpz_cmp(got.v, want.v), 0) << "Sub1 n=" << n;
            ra = a;
            EXPECT_EQ(Sub1(ra.data(), ra.data(), n, w), b1);
            EXPECT_EQ(ra, r);
        }
    }
}

// The carry chains at their longest: all-ones plus one, zero minus one.
TEST(BigLimbsKernels, FullLengthCarries) {
    for (std::size_t n = 1; n <= kMaxLimbs; ++n) {
        const Limbs ones(n, ~Limb(0)), zeros(n, 0);
        Limbs one(n, 0);
        one[0] = 1;
        Limbs r(n);
        // Limb 0 produces the carry and each limb above it must pass it on, so a chain that stops
        // early leaves an all-ones limb in r.
        EXPECT_EQ(AddN(r.data(), ones.data(), one.data(), n), 1u);
        EXPECT_EQ(r, zeros);
        EXPECT_EQ(Add1(r.data(), ones.data(), n, 1), 1u);
        EXPECT_EQ(r, zeros);
        EXPECT_EQ(SubN(r.data(), zeros.data(), one.data(), n), 1u);
        EXPECT_EQ(r, ones);
        EXPECT_EQ(Sub1(r.data(), zeros.data(), n, 1), 1u);
        EXPECT_EQ(r, ones);
        // (2^(64n) - 1)(2^64 - 1) = 2^(64n+64) - 2^(64n) - 2^64 + 1: high limb 2^64 - 2, low limb 1.
        EXPECT_EQ(Mul1(r.data(), ones.data(), n, ~Limb(0)), ~Limb(0) - 1);
        EXPECT_EQ(r[0], 1u);
        // The accumulating rows at their largest carries. (2^(64n) - 1) + (2^(64n) - 1)(2^64 - 1)
        // = (2^(64n) - 1) 2^64: limbs 0, ~0, ..., carry ~0.
        r = ones;
        // The old limb, the product and the incoming carry add up to at most (2^64 - 1)^2 + 2(2^64
        // - 1) = 2^128 - 1, which just fits two limbs. For n = 1 this call leaves 0 and returns
        // ~0.
        EXPECT_EQ(AddMul1(r.data(), ones.data(), n, ~Limb(0)), ~Limb(0));
        Limbs shifted(n, ~Limb(0));
        shifted[0] = 0;
        EXPECT_EQ(r, shifted);
        // 0 - (2^(64n) - 1)(2^64 - 1) = 2^64 - 1 - (2^64 - 1) 2^(64n): limb 0 is ~0, borrow ~0.
        r = zeros;
        // Unlike SubN, whose borrow is 0 or 1, this kernel returns a whole limb to be taken from
        // the position above.
        EXPECT_EQ(SubMul1(r.data(), ones.data(), n, ~Limb(0)), ~Limb(0));
        Limbs low(n, 0);
        low[0] = ~Limb(0);
        EXPECT_EQ(r, low);
    }
}

TEST(BigLimbsKernels, MulAddSubMulAgainstGmp) {
    std::mt19937_64 rng(303);
    for (std::size_t n = 1; n <= kMaxLimbs; ++n) {
        const Mpz base = PowerOfTwo(64 * n);
        for (int round = 0; round < kRounds; ++round) {
            const Limbs a = RandomSpan(rng, n), r0 = RandomSpan(rng, n);
            const Limb w = EdgyLimb(rng);
            const Mpz A = FromSpan(a), R0 = FromSpan(r0);
            Mpz want, got;

            Limbs r(n);
            const Limb hi = Mul1(r.data(), a.data(), n, w);
            mpz_mul_ui(want.v, A.v, w);
            got = FromSpan(r);
            mpz_addmul_ui(got.v, base.v, hi);
            EXPECT_EQ(mpz_cmp(got.v, want.v), 0) << "Mul1 n=" << n;
            Limbs ra = a;
            EXPECT_EQ(Mul1(ra.data(), ra.data(), n, w), hi);
            EXPECT_EQ(ra, r);

            // The accumulating kernels read r as an input, so it must be reset before each one;
            // otherwise they would start from the previous kernel's output while want starts from
            // R0.
            r = r0;
            const Limb c = AddMul1(r.data(), a.data(), n, w);
            mpz_set(want.v, R0.v);
            mpz_addmul_ui(want.v, A.v, w);
            got = FromSpan(r);
            mpz_addmul_ui(got.v, base.v, c);
            EXPECT_EQ(mpz_cmp(got.v, want.v), 0) << "AddMul1 n=" << n;

            r = r0;
            const Limb bw = SubMul1(r.data(), a.data(), n, w);
            mpz_set(want.v, R0.v);
            mpz_submul_ui(want.v, A.v, w);
            got = FromSpan(r);
            mpz_submul_ui(got.v, base.v, bw);
            EXPECT_EQ(mpz_cmp(got.v, want.v), 0) << "SubMul1 n=" << n;

            // r = a for the accumulating kernels: r += r w and r -= r w.
            ra = a;
            // Here the old contents and the multiplicand are the same span, so the result is a(w +
            // 1). The earlier r started from r0 and cannot serve as the reference, so want is
            // computed afresh.
            const Limb cs = AddMul1(ra.data(), ra.data(), n, w);
            mpz_mul_ui(want.v, A.v, w);
            mpz_add(want.v, want.v, A.v);
            got = FromSpan(ra);
            mpz_addmul_ui(got.v, base.v, cs);
            EXPECT_EQ(mpz_cmp(got.v, want.v), 0) << "AddMul1 r=a n=" << n;
            ra = a;
            const Limb bs = SubMul1(ra.data(), ra.data(), n, w);
            mpz_mul_ui(want.v, A.v, w);
            mpz_sub(want.v, A.v, want.v);
            got = FromSpan(ra);
            mpz_submul_ui(got.v, base.v, bs);
            EXPECT_EQ(mpz_cmp(got.v, want.v), 0) << "SubMul1 r=a n=" << n;
        }
    }
}

TEST(BigLimbsKernels, BasecaseProductsAgainstGmp) {
    std::mt19937_64 rng(404);
    // Both orders of length occur, so the first operand may be the shorter one. Round 0 multiplies
    // all-ones spans, the largest product for those lengths.
    for (std::size_t na = 1; na <= kMaxLimbs; ++na)
        for (std::size_t nb = 1; nb <= kMaxLimbs; ++nb)
            for (int round = 0; round < 4; ++round) {
                const Limbs a = round == 0 ? Limbs(na, ~Limb(0)) : RandomSpan(rng, na);
                const Limbs b = round == 0 ? Limbs(nb, ~Limb(0)) : RandomSpan(rng, nb);
                // Starts from junk instead of zeros: the kernel has to set all na + nb limbs
                // itself, including a top limb that comes out as zero.
                Limbs r(na + nb, 0x1234);
                MulBasecase(r.data(), a.data(), na, b.data(), nb);
                Mpz want;
                mpz_mul(want.v, FromSpan(a).v, FromSpan(b).v);
                EXPECT_EQ(r, ToSpan(want.v, na + nb)) << na << " x " << nb;
            }
    for (std::size_t n = 1; n <= kMaxLimbs; ++n)
        for (int round = 0; round < kRounds; ++round) {
            const Limbs a = round == 0 ? Limbs(n, ~Limb(0)) : RandomSpan(rng, n);
            Limbs r(2 * n, 0x1234);
            SqrBasecase(r.data(), a.data(), n);
            Mpz want;
            const Mpz A = FromSpan(a);
            mpz_mul(want.v, A.v, A.v);
            EXPECT_EQ(r, ToSpan(want.v, 2 * n)) << "square n=" << n;
        }
}

TEST(BigLimbsKernels, CompareAndNormLength) {
    std::mt19937_64 rng(505);
    for (std::size_t n = 1; n <= kMaxLimbs; ++n)
        for (int round = 0; round < kRounds; ++round) {
            const Limbs a = RandomSpan(rng, n);
            Limbs b = a;
            // Two rounds in three replace one limb at a random position, so the deciding limb may
            // lie below equal ones; the remaining rounds keep the spans equal and expect 0.
            if (round % 3) b[rng() % n] = EdgyLimb(rng);
            const int want = mpz_cmp(FromSpan(a).v, FromSpan(b).v);
            // mpz_cmp promises only the sign of its result, so it is reduced to -1, 0 or 1, the
            // exact values required of CmpN.
            EXPECT_EQ(CmpN(a.data(), b.data(), n), (want > 0) - (want < 0));
            // The reference length drops zero limbs from the top but stops at 1, so {5, 0, 0} and
            // {0, 0, 0} both give 1.
            std::size_t len = n;
            while (len > 1 && a[len - 1] == 0) --len;
            EXPECT_EQ(NormLength(a.data(), n), len);
        }
    const Limbs zeros(4, 0);
    EXPECT_EQ(NormLength(zeros.data(), 4), 1u);
}

// Shifts by every count 0 .. 63, into a separate span and in place: the
// limbs shifted out come back as the returned limb.
TEST(BigLimbsKernels, ShiftsAgainstGmp) {
    std::mt19937_64 rng(606);
    for (std::size_t n = 1; n <= kMaxLimbs; ++n)
        for (unsigned bits = 0; bits < 64; ++bits) {
            const Limbs a = RandomSpan(rng, n);
            const Mpz A = FromSpan(a);
            Mpz want, got;

            Limbs r(n);
            // The returned limb is the part that leaves at the top: for n = 1, a = 2^63 and bits =
            // 1, r is 0 and outTop is 1. A count of 0 must return 0, and it needs care in a kernel
            // because shifting a 64-bit limb by 64 - 0 is undefined in C++.
            const Limb outTop = LShift(r.data(), a.data(), n, bits);
            mpz_mul_2exp(want.v, A.v, bits);
            got = FromSpan(r);
            mpz_addmul(got.v, PowerOfTwo(64 * n).v, FromSpan(&outTop, 1).v);
            EXPECT_EQ(mpz_cmp(got.v, want.v), 0) << "LShift n=" << n << " bits=" << bits;
            Limbs ra = a;
            EXPECT_EQ(LShift(ra.data(), ra.data(), n, bits), outTop);
            EXPECT_EQ(ra, r);

            const Limb outLow = RShift(r.data(), a.data(), n, bits);
            mpz_tdiv_q_2exp(want.v, A.v, bits);
            EXPECT_EQ(mpz_cmp(FromSpan(r).v, want.v), 0) << "RShift n=" << n << " bits=" << bits;
            mpz_tdiv_r_2exp(want.v, A.v, bits);   // the bits shifted out, at the top of the limb
            // RShift returns the lost bits left-aligned: a = 5 shifted by 1 gives 2 and returns
            // 2^63. For a count of 0 the remainder is 0, and so is the expected limb.
            if (bits) mpz_mul_2exp(want.v, want.v, 64 - bits);
            EXPECT_EQ(mpz_cmp(FromSpan(&outLow, 1).v, want.v), 0) << "RShift out n=" << n << " bits=" << bits;
            ra = a;
            EXPECT_EQ(RShift(ra.data(), ra.data(), n, bits), outLow);
            EXPECT_EQ(ra, r);
        }
}

// The truncated product: the low n limbs of a b.
TEST(BigLimbsKernels, MulLowAgainstGmp) {
    std::mt19937_64 rng(707);
    for (std::size_t n = 1; n <= kMaxLimbs; ++n)
        for (int round = 0; round < 8; ++round) {
            const Limbs a = round == 0 ? Limbs(n, ~Limb(0)) : RandomSpan(rng, n);
            const Limbs b = round == 0 ? Limbs(n, ~Limb(0)) : RandomSpan(rng, n);
            Limbs r(n);
            MulLowN(r.data(), a.data(), b.data(), n);
            Mpz want;
            mpz_mul(want.v, FromSpan(a).v, FromSpan(b).v);
            // Keeping n limbs is reduction modulo 2^(64n). In round 0 the product is (2^(64n) -
            // 1)^2, whose low part is 1, so r must be a one followed by zero limbs.
            mpz_tdiv_r_2exp(want.v, want.v, 64 * n);
            EXPECT_EQ(r, ToSpan(want.v, n)) << "n=" << n;
        }
}

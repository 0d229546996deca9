// Montgomery arithmetic on 64-bit limbs, for an odd modulus m of n limbs
// (m[n-1] != 0), R = 2^(64n) and mInv = -m^-1 mod 2^64. Internal to the
// integer unit and the factor search.
//
// Residues are n-limb spans in [0, m). The Montgomery form of x is xR mod m;
// MontMul(aR, bR) = abR, so products stay in the form and only entry (ToMont,
// through R^2 mod m) and exit (FromMont) cost one extra product each.
//
// Reduction (REDC): for T < mR, one limb at a time, q = T_0 mInv mod 2^64
// makes T + qm divisible by 2^64; after n steps (T + Qm)/R < (mR + Rm)/R = 2m,
// so one conditional subtraction of m lands in [0, m). The kernels below
// interleave this with the product (operand scanning, one limb of b per
// round): t stays below 2m, i.e. n limbs plus one carry bit.
//
// The fixed-length kernels (template length N) are written so that after
// full unrolling the limbs live in registers: the accumulator is a local
// array indexed only by constants, and sums are 64-bit add/adc steps
// (MulAdd2), not 128-bit temporaries, which GCC spills. Checked in the
// object code (g++ 12, -O3): N = 1 uses no stack at all; N = 2 touches it
// four times (callee-saved registers); at N = 3 and 4 the operands, the
// modulus and the N + 1 accumulator limbs exceed the 15 free registers and
// some operand limbs are re-read from the stack. The exponentiation uses
// them up to 8 limbs, where they still beat the loops; longer moduli take
// the generic kernels on the limb layer.
//
// Aliasing: r may be a or b (and both), in every kernel here; m must not
// overlap r. The scratch of the generic kernels must overlap nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bigint/BigLimbs.h"

namespace biglimbs {
BIGLIMBS_NS_BEGIN

// -m0^-1 mod 2^64 for odd m0. Newton's step x := x(2 - m0 x) doubles the
// correct low bits; x = 3 m0 xor 2 is right to 5 bits, so four steps reach 80.
constexpr Limb MontInverseLimb(Limb m0) {
    Limb x = (3 * m0) ^ 2;
    for (int i = 0; i < 4; ++i) x *= 2 - m0 * x;
    return Limb(0) - x;
}

// r := t - m if the (n+1)-limb value (hi, t) is at least m, else t; the
// value is below 2m. Written without branches on the data.
template <std::size_t N>
BIGLIMBS_INLINE void MontFinalSubFixed(Limb* r, const Limb* t, Limb hi, const Limb* m) {
    Limb d[N];
    Limb borrow = 0;
#pragma GCC unroll 16
    for (std::size_t i = 0; i < N; ++i) d[i] = SubBorrow(t[i], m[i], borrow);
    // (hi, t) >= m  iff  the subtraction does not borrow out of hi.
    const Limb keep = Limb(0) - Limb(borrow > hi);   // all ones: keep t
#pragma GCC unroll 16
    for (std::size_t i = 0; i < N; ++i) r[i] = (t[i] & keep) | (d[i] & ~keep);
}

// r = a b R^-1 mod m; a, b in [0, m). Coarsely integrated operand scanning:
// round i adds a*b_i, then q*m with q chosen to clear the low limb, and
// shifts down one limb. Invariant: t < 2m after each round, held in N limbs
// and the carry limb th (0 or 1): (t + a b_i + q m) / 2^64 is at most
// (2m - 1 + (m - 1)(2^64 - 1) + (2^64 - 1) m) / 2^64 = 2m - 1.
template <std::size_t N>
BIGLIMBS_INLINE void MontMulFixed(Limb* r, const Limb* a, const Limb* b, const Limb* m, Limb mInv) {
    // r is written only at the end, after the last read of a and b: r may be a or b.
    const Limb* A = a;
    const Limb* B = b;
    Limb t[N + 1] = {};
    Limb th = 0;
#pragma GCC unroll 16
    for (std::size_t i = 0; i < N; ++i) {
        // t += A B_i: below 2m + m 2^64, so N + 1 limbs and a carry bit t2
        Limb c = 0;
#pragma GCC unroll 16
        for (std::size_t j = 0; j < N; ++j) t[j] = MulAdd2(A[j], B[i], t[j], c, c);
        t[N] = th + c;
        const Limb t2 = t[N] < c;
        // t += q m, then t /= 2^64
        const Limb q = t[0] * mInv;
        MulAdd2(q, m[0], t[0], 0, c);   // the low limb becomes zero
#pragma GCC unroll 16
        for (std::size_t j = 1; j < N; ++j) t[j - 1] = MulAdd2(q, m[j], t[j], c, c);
        t[N - 1] = t[N] + c;
        th = t2 + (t[N - 1] < c);
    }
    MontFinalSubFixed<N>(r, t, th, m);
}

#if !defined(__x86_64__) || defined(BIGLIMBS_PORTABLE)
constexpr bool kMontAsm = false;
#endif

// The one-limb case directly: a b + q m over one 128-bit accumulator.
template <>
BIGLIMBS_INLINE void MontMulFixed<1>(Limb* r, const Limb* a, const Limb* b, const Limb* m, Limb mInv) {
    const Limb mm = m[0];
    const DLimb t = DLimb(a[0]) * b[0];
    const Limb lo = Limb(t), hi = Limb(t >> 64);
    const Limb q = lo * mInv;
    const Limb qmHi = Limb((DLimb(q) * mm) >> 64);
    // (t + q m) / 2^64 = hi + qmHi + (lo != 0): the low limbs add to 0 mod 2^64 with a carry unless lo = 0.
    const DLimb s = DLimb(hi) + qmHi + (lo != 0);   // below 2m
    const Limb sl = Limb(s);
    const Limb sh = Limb(s >> 64);
    r[0] = (sh || sl >= mm) ? sl - mm : sl;
}

#if defined(__x86_64__) && !defined(BIGLIMBS_PORTABLE)
// One product accumulated into a three-limb column sum, the step every
// unrolled Montgomery product below is made of: rdx:rax = x * y, then
// lo:mid:hi += rdx:rax. x is moved into rax (a register or memory operand),
// y is mul's memory operand; lo, mid and hi name asm operands.
#define BIGLIMBS_ASM_MAC(x, y, lo, mid, hi) \
    "movq " x ", %%rax\n\t"                 \
    "mulq " y "\n\t"                        \
    "addq %%rax, %[" #lo "]\n\t"             \
    "adcq %%rdx, %[" #mid "]\n\t"            \
    "adcq $0, %[" #hi "]\n\t"
constexpr bool kMontAsm = true;   // the fixed lengths 2 to 4 below are assembly
// Two limbs in x86-64 assembly: gcc 12 keeps the halves of the 128-bit
// products of the C form in stack slots inside the search's step loops (the
// store and reload sit in the carry chain, about twice the instructions).
// Same algorithm as the C form, separated: T = a b in t0..t3, then two REDC
// rounds (q = t_i mInv, T += q m 2^(64i)) with the carries collected in t4;
// (t4, t3, t2) < 2m, and one subtraction of m unless it borrows.
// a, b and m are read from memory inside the block (declared as "m" inputs),
// r is written after it, so r may be a or b. rax/rdx: mul's fixed operands.
template <>
BIGLIMBS_INLINE void MontMulFixed<2>(Limb* r, const Limb* a, const Limb* b, const Limb* m, Limb mInv) {
    Limb t0, t1, t2, t3, t4, q;
    __asm__(
        "movq 0(%[a]), %%rax\n\t"      // t1:t0 = a0 b0
        "mulq 0(%[b])\n\t"
        "movq %%rax, %[t0]\n\t"
        "movq %%rdx, %[t1]\n\t"
        "movq 8(%[a]), %%rax\n\t"      // t3:t2 = a1 b1
        "mulq 8(%[b])\n\t"
        "movq %%rax, %[t2]\n\t"
        "movq %%rdx, %[t3]\n\t"
        "movq 0(%[a]), %%rax\n\t"      // += a0 b1 at limb 1
        "mulq 8(%[b])\n\t"
        "xorl %k[t4], %k[t4]\n\t"
        "addq %%rax, %[t1]\n\t"
        "adcq %%rdx, %[t2]\n\t"
        "adcq $0, %[t3]\n\t"
        BIGLIMBS_ASM_MAC("8(%[a])", "0(%[b])", t1, t2, t3) // += a1 b0 at limb 1
        "movq %[t0], %[q]\n\t"         // round 0: q = t0 mInv, T += q m
        "imulq %[mInv], %[q]\n\t"
        "movq %[q], %%rax\n\t"
        "mulq 0(%[m])\n\t"
        "addq %%rax, %[t0]\n\t"        // t0 becomes 0
        "adcq %%rdx, %[t1]\n\t"
        "adcq $0, %[t2]\n\t"
        "adcq $0, %[t3]\n\t"
        "adcq $0, %[t4]\n\t"
        BIGLIMBS_ASM_MAC("%[q]", "8(%[m])", t1, t2, t3)
        "adcq $0, %[t4]\n\t"
        "movq %[t1], %[q]\n\t"         // round 1: q = t1 mInv, T += q m 2^64
        "imulq %[mInv], %[q]\n\t"
        "movq %[q], %%rax\n\t"
        "mulq 0(%[m])\n\t"
        "addq %%rax, %[t1]\n\t"        // t1 becomes 0
        "adcq %%rdx, %[t2]\n\t"
        "adcq $0, %[t3]\n\t"
        "adcq $0, %[t4]\n\t"
        BIGLIMBS_ASM_MAC("%[q]", "8(%[m])", t2, t3, t4)
        "movq %[t2], %[t0]\n\t"        // t1:t0 = (t3:t2) - m, borrowing from t4
        "movq %[t3], %[t1]\n\t"
        "subq 0(%[m]), %[t0]\n\t"
        "sbbq 8(%[m]), %[t1]\n\t"
        "sbbq $0, %[t4]\n\t"
        "cmovcq %[t2], %[t0]\n\t"      // a borrow out of t4: the value was below m
        "cmovcq %[t3], %[t1]\n\t"
        : [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3), [t4] "=&r"(t4), [q] "=&r"(q)
        : [a] "r"(a), [b] "r"(b), [m] "r"(m), [mInv] "r"(mInv), "m"(*(const Limb(*)[2])a),
          "m"(*(const Limb(*)[2])b), "m"(*(const Limb(*)[2])m)
        : "rax", "rdx", "cc");
    r[0] = t0;
    r[1] = t1;
}
// Three and four limbs: product scanning with the reduction folded in (one
// column of a b and of Q m at a time, least significant first). The column
// sum is kept in three limbs c0 c1 c2, renamed as the columns move on. In
// column k < n, q_k = (column) mInv clears it; from column n on each column
// gives one limb r_(k-n) of (T + Q m)/R, which takes the register of q_(k-n),
// used for the last time in column k - 1. The value is below 2m (one bit
// above the n limbs), so m is subtracted and added back under the mask that
// the borrow leaves. 2n^2 products; rax/rdx are mul's fixed operands.
template <>
BIGLIMBS_INLINE void MontMulFixed<3>(Limb* r, const Limb* a, const Limb* b, const Limb* m, Limb mInv) {
    Limb c0, c1, c2, q0, q1, q2;
    __asm__(
        "xorl %k[c0], %k[c0]\n\t"
        "xorl %k[c1], %k[c1]\n\t"
        "xorl %k[c2], %k[c2]\n\t"
        BIGLIMBS_ASM_MAC("0(%[a])", "0(%[b])", c0, c1, c2) // a0 b0
        "movq %[c0], %[q0]\n\t"             // q0 = column 0 times mInv, clears the column
        "imulq %[mInv], %[q0]\n\t"
        BIGLIMBS_ASM_MAC("%[q0]", "0(%[m])", c0, c1, c2)
        "xorl %k[c0], %k[c0]\n\t"
        BIGLIMBS_ASM_MAC("0(%[a])", "8(%[b])", c1, c2, c0) // a0 b1
        BIGLIMBS_ASM_MAC("8(%[a])", "0(%[b])", c1, c2, c0)
        BIGLIMBS_ASM_MAC("%[q0]", "8(%[m])", c1, c2, c0) // q0 m1
        "movq %[c1], %[q1]\n\t"             // q1 = column 1 times mInv, clears the column
        "imulq %[mInv], %[q1]\n\t"
        BIGLIMBS_ASM_MAC("%[q1]", "0(%[m])", c1, c2, c0)
        "xorl %k[c1], %k[c1]\n\t"
        BIGLIMBS_ASM_MAC("0(%[a])", "16(%[b])", c2, c0, c1) // a0 b2
        BIGLIMBS_ASM_MAC("8(%[a])", "8(%[b])", c2, c0, c1)
        BIGLIMBS_ASM_MAC("16(%[a])", "0(%[b])", c2, c0, c1)
        BIGLIMBS_ASM_MAC("%[q0]", "16(%[m])", c2, c0, c1) // q0 m2
        BIGLIMBS_ASM_MAC("%[q1]", "8(%[m])", c2, c0, c1) // q1 m1
        "movq %[c2], %[q2]\n\t"             // q2 = column 2 times mInv, clears the column
        "imulq %[mInv], %[q2]\n\t"
        BIGLIMBS_ASM_MAC("%[q2]", "0(%[m])", c2, c0, c1)
        "xorl %k[c2], %k[c2]\n\t"
        BIGLIMBS_ASM_MAC("8(%[a])", "16(%[b])", c0, c1, c2) // a1 b2
        BIGLIMBS_ASM_MAC("16(%[a])", "8(%[b])", c0, c1, c2)
        BIGLIMBS_ASM_MAC("%[q1]", "16(%[m])", c0, c1, c2) // q1 m2
        BIGLIMBS_ASM_MAC("%[q2]", "8(%[m])", c0, c1, c2) // q2 m1
        "movq %[c0], %[q0]\n\t"             // r0: column 3; q0 is no longer needed
        "xorl %k[c0], %k[c0]\n\t"
        BIGLIMBS_ASM_MAC("16(%[a])", "16(%[b])", c1, c2, c0) // a2 b2
        BIGLIMBS_ASM_MAC("%[q2]", "16(%[m])", c1, c2, c0) // q2 m2
        "movq %[c1], %[q1]\n\t"             // r1: column 4; q1 is no longer needed
        "xorl %k[c1], %k[c1]\n\t"
        "movq %[c2], %[q2]\n\t"             // r2: column 5, only carries; c0 holds the bit above
        "subq 0(%[m]), %[q0]\n\t"           // r - m, borrowing from the top bit
        "sbbq 8(%[m]), %[q1]\n\t"
        "sbbq 16(%[m]), %[q2]\n\t"
        "sbbq $0, %[c0]\n\t"
        "sbbq %%rdx, %%rdx\n\t"             // all ones on a borrow: add m back
        "movq 0(%[m]), %[c2]\n\t"
        "andq %%rdx, %[c2]\n\t"
        "movq 8(%[m]), %[c0]\n\t"
        "andq %%rdx, %[c0]\n\t"
        "movq 16(%[m]), %[c1]\n\t"
        "andq %%rdx, %[c1]\n\t"
        "addq %[c2], %[q0]\n\t"
        "adcq %[c0], %[q1]\n\t"
        "adcq %[c1], %[q2]\n\t"
        : [c0] "=&r"(c0), [c1] "=&r"(c1), [c2] "=&r"(c2), [q0] "=&r"(q0), [q1] "=&r"(q1), [q2] "=&r"(q2)
        : [a] "r"(a), [b] "r"(b), [m] "r"(m), [mInv] "rm"(mInv), "m"(*(const Limb(*)[3])a),
          "m"(*(const Limb(*)[3])b), "m"(*(const Limb(*)[3])m)
        : "rax", "rdx", "cc");
    r[0] = q0;
    r[1] = q1;
    r[2] = q2;
}

template <>
BIGLIMBS_INLINE void MontMulFixed<4>(Limb* r, const Limb* a, const Limb* b, const Limb* m, Limb mInv) {
    Limb c0, c1, c2, q0, q1, q2, q3;
    __asm__(
        "xorl %k[c0], %k[c0]\n\t"
        "xorl %k[c1], %k[c1]\n\t"
        "xorl %k[c2], %k[c2]\n\t"
        BIGLIMBS_ASM_MAC("0(%[a])", "0(%[b])", c0, c1, c2) // a0 b0
        "movq %[c0], %[q0]\n\t"             // q0 = column 0 times mInv, clears the column
        "imulq %[mInv], %[q0]\n\t"
        BIGLIMBS_ASM_MAC("%[q0]", "0(%[m])", c0, c1, c2)
        "xorl %k[c0], %k[c0]\n\t"
        BIGLIMBS_ASM_MAC("0(%[a])", "8(%[b])", c1, c2, c0) // a0 b1
        BIGLIMBS_ASM_MAC("8(%[a])", "0(%[b])", c1, c2, c0)
        BIGLIMBS_ASM_MAC("%[q0]", "8(%[m])", c1, c2, c0) // q0 m1
        "movq %[c1], %[q1]\n\t"             // q1 = column 1 times mInv, clears the column
        "imulq %[mInv], %[q1]\n\t"
        BIGLIMBS_ASM_MAC("%[q1]", "0(%[m])", c1, c2, c0)
        "xorl %k[c1], %k[c1]\n\t"
        BIGLIMBS_ASM_MAC("0(%[a])", "16(%[b])", c2, c0, c1) // a0 b2
        BIGLIMBS_ASM_MAC("8(%[a])", "8(%[b])", c2, c0, c1)
        BIGLIMBS_ASM_MAC("16(%[a])", "0(%[b])", c2, c0, c1)
        BIGLIMBS_ASM_MAC("%[q0]", "16(%[m])", c2, c0, c1) // q0 m2
        BIGLIMBS_ASM_MAC("%[q1]", "8(%[m])", c2, c0, c1) // q1 m1
        "movq %[c2], %[q2]\n\t"             // q2 = column 2 times mInv, clears the column
        "imulq %[mInv], %[q2]\n\t"
        BIGLIMBS_ASM_MAC("%[q2]", "0(%[m])", c2, c0, c1)
        "xorl %k[c2], %k[c2]\n\t"
        BIGLIMBS_ASM_MAC("0(%[a])", "24(%[b])", c0, c1, c2) // a0 b3
        BIGLIMBS_ASM_MAC("8(%[a])", "16(%[b])", c0, c1, c2)
        BIGLIMBS_ASM_MAC("16(%[a])", "8(%[b])", c0, c1, c2)
        BIGLIMBS_ASM_MAC("24(%[a])", "0(%[b])", c0, c1, c2)
        BIGLIMBS_ASM_MAC("%[q0]", "24(%[m])", c0, c1, c2) // q0 m3
        BIGLIMBS_ASM_MAC("%[q1]", "16(%[m])", c0, c1, c2) // q1 m2
        BIGLIMBS_ASM_MAC("%[q2]", "8(%[m])", c0, c1, c2) // q2 m1
        "movq %[c0], %[q3]\n\t"             // q3 = column 3 times mInv, clears the column
        "imulq %[mInv], %[q3]\n\t"
        BIGLIMBS_ASM_MAC("%[q3]", "0(%[m])", c0, c1, c2)
        "xorl %k[c0], %k[c0]\n\t"
        BIGLIMBS_ASM_MAC("8(%[a])", "24(%[b])", c1, c2, c0) // a1 b3
        BIGLIMBS_ASM_MAC("16(%[a])", "16(%[b])", c1, c2, c0)
        BIGLIMBS_ASM_MAC("24(%[a])", "8(%[b])", c1, c2, c0)
        BIGLIMBS_ASM_MAC("%[q1]", "24(%[m])", c1, c2, c0) // q1 m3
        BIGLIMBS_ASM_MAC("%[q2]", "16(%[m])", c1, c2, c0) // q2 m2
        BIGLIMBS_ASM_MAC("%[q3]", "8(%[m])", c1, c2, c0) // q3 m1
        "movq %[c1], %[q0]\n\t"             // r0: column 4; q0 is no longer needed
        "xorl %k[c1], %k[c1]\n\t"
        BIGLIMBS_ASM_MAC("16(%[a])", "24(%[b])", c2, c0, c1) // a2 b3
        BIGLIMBS_ASM_MAC("24(%[a])", "16(%[b])", c2, c0, c1)
        BIGLIMBS_ASM_MAC("%[q2]", "24(%[m])", c2, c0, c1) // q2 m3
        BIGLIMBS_ASM_MAC("%[q3]", "16(%[m])", c2, c0, c1) // q3 m2
        "movq %[c2], %[q1]\n\t"             // r1: column 5; q1 is no longer needed
        "xorl %k[c2], %k[c2]\n\t"
        BIGLIMBS_ASM_MAC("24(%[a])", "24(%[b])", c0, c1, c2) // a3 b3
        BIGLIMBS_ASM_MAC("%[q3]", "24(%[m])", c0, c1, c2) // q3 m3
        "movq %[c0], %[q2]\n\t"             // r2: column 6; q2 is no longer needed
        "xorl %k[c0], %k[c0]\n\t"
        "movq %[c1], %[q3]\n\t"             // r3: column 7, only carries; c2 holds the bit above
        "subq 0(%[m]), %[q0]\n\t"           // r - m, borrowing from the top bit
        "sbbq 8(%[m]), %[q1]\n\t"
        "sbbq 16(%[m]), %[q2]\n\t"
        "sbbq 24(%[m]), %[q3]\n\t"
        "sbbq $0, %[c2]\n\t"
        "sbbq %%rdx, %%rdx\n\t"             // all ones on a borrow: add m back
        "movq 0(%[m]), %[c1]\n\t"
        "andq %%rdx, %[c1]\n\t"
        "movq 8(%[m]), %[c2]\n\t"
        "andq %%rdx, %[c2]\n\t"
        "movq 16(%[m]), %[c0]\n\t"
        "andq %%rdx, %[c0]\n\t"
        "movq 24(%[m]), %%rax\n\t"
        "andq %%rdx, %%rax\n\t"
        "addq %[c1], %[q0]\n\t"
        "adcq %[c2], %[q1]\n\t"
        "adcq %[c0], %[q2]\n\t"
        "adcq %%rax, %[q3]\n\t"
        : [c0] "=&r"(c0), [c1] "=&r"(c1), [c2] "=&r"(c2), [q0] "=&r"(q0), [q1] "=&r"(q1), [q2] "=&r"(q2), [q3] "=&r"(q3)
        : [a] "r"(a), [b] "r"(b), [m] "r"(m), [mInv] "rm"(mInv), "m"(*(const Limb(*)[4])a),
          "m"(*(const Limb(*)[4])b), "m"(*(const Limb(*)[4])m)
        : "rax", "rdx", "cc");
    r[0] = q0;
    r[1] = q1;
    r[2] = q2;
    r[3] = q3;
}
#undef BIGLIMBS_ASM_MAC
#endif

// r = T R^-1 mod m for T[0 .. 2N-1] < mR; T is used as scratch (destroyed).
// r may be T (the result is read from T's upper half into registers first).
template <std::size_t N>
BIGLIMBS_INLINE void MontRedcFixed(Limb* r, Limb* T, const Limb* m, Limb mInv) {
    Limb top = 0;   // carry out of T[i + N - 1] into the unreduced upper half
#pragma GCC unroll 16
    for (std::size_t i = 0; i < N; ++i) {
        const Limb q = T[i] * mInv;
        Limb c = 0;
#pragma GCC unroll 16
        for (std::size_t j = 0; j < N; ++j) T[i + j] = MulAdd2(q, m[j], T[i + j], c, c);
        T[i + N] = AddCarry(T[i + N], c, top);
    }
    Limb hiPart[N];
#pragma GCC unroll 16
    for (std::size_t j = 0; j < N; ++j) hiPart[j] = T[N + j];
    MontFinalSubFixed<N>(r, hiPart, top, m);
}

// r = a^2 R^-1 mod m, a in [0, m): the square by SqrBasecase (half the
// cross products), then REDC. For one and two limbs the integrated product
// is as cheap and stays in registers, and so is the assembly product for
// three and four.
template <std::size_t N>
BIGLIMBS_INLINE void MontSqrFixed(Limb* r, const Limb* a, const Limb* m, Limb mInv) {
    if constexpr (N <= 2 || (kMontAsm && N <= 4)) {
        MontMulFixed<N>(r, a, a, m, mInv);
    } else {
        Limb T[2 * N];
        SqrBasecaseFixed<N>(T, a);
        MontRedcFixed<N>(r, T, m, mInv);
    }
}

// r = a + b mod m; a, b in [0, m). r may be a or b.
template <std::size_t N>
BIGLIMBS_INLINE void AddModFixed(Limb* r, const Limb* a, const Limb* b, const Limb* m) {
    Limb s[N];
    Limb c = 0;
#pragma GCC unroll 16
    for (std::size_t i = 0; i < N; ++i) {
        const DLimb v = DLimb(a[i]) + b[i] + c;
        s[i] = Limb(v);
        c = Limb(v >> 64);
    }
    MontFinalSubFixed<N>(r, s, c, m);   // a + b < 2m
}

// r = a - b mod m; a, b in [0, m). r may be a or b.
template <std::size_t N>
BIGLIMBS_INLINE void SubModFixed(Limb* r, const Limb* a, const Limb* b, const Limb* m) {
    Limb d[N];
    Limb borrow = 0;
#pragma GCC unroll 16
    for (std::size_t i = 0; i < N; ++i) {
        const DLimb v = DLimb(a[i]) - b[i] - borrow;
        d[i] = Limb(v);
        borrow = Limb(v >> 64) & 1;
    }
    // On a borrow the difference is a - b + R; adding m (masked) brings it back into [0, m).
    const Limb mask = Limb(0) - borrow;
    Limb c = 0;
#pragma GCC unroll 16
    for (std::size_t i = 0; i < N; ++i) {
        const DLimb v = DLimb(d[i]) + (m[i] & mask) + c;
        r[i] = Limb(v);
        c = Limb(v >> 64);
    }
}

#if defined(__x86_64__) && !defined(BIGLIMBS_PORTABLE)
// Two limbs in assembly, for the reason given at MontMulFixed<2>.
// a + b in (hi, s1, s0), then s - m unless it borrows out of hi.
template <>
BIGLIMBS_INLINE void AddModFixed<2>(Limb* r, const Limb* a, const Limb* b, const Limb* m) {
    Limb s0 = a[0], s1 = a[1], d0, d1, hi;
    __asm__(
        "xorl %k[hi], %k[hi]\n\t"
        "addq 0(%[b]), %[s0]\n\t"
        "adcq 8(%[b]), %[s1]\n\t"
        "adcq $0, %[hi]\n\t"
        "movq %[s0], %[d0]\n\t"
        "movq %[s1], %[d1]\n\t"
        "subq 0(%[m]), %[d0]\n\t"
        "sbbq 8(%[m]), %[d1]\n\t"
        "sbbq $0, %[hi]\n\t"
        "cmovcq %[s0], %[d0]\n\t"      // a borrow: a + b was below m
        "cmovcq %[s1], %[d1]\n\t"
        : [s0] "+&r"(s0), [s1] "+&r"(s1), [d0] "=&r"(d0), [d1] "=&r"(d1), [hi] "=&r"(hi)
        : [b] "r"(b), [m] "r"(m), "m"(*(const Limb(*)[2])b), "m"(*(const Limb(*)[2])m)
        : "cc");
    r[0] = d0;
    r[1] = d1;
}

// a - b, then m added under the mask that the borrow leaves (all ones or 0).
template <>
BIGLIMBS_INLINE void SubModFixed<2>(Limb* r, const Limb* a, const Limb* b, const Limb* m) {
    Limb d0 = a[0], d1 = a[1], k0, k1;
    __asm__(
        "subq 0(%[b]), %[d0]\n\t"
        "sbbq 8(%[b]), %[d1]\n\t"
        "sbbq %[k0], %[k0]\n\t"
        "movq %[k0], %[k1]\n\t"
        "andq 0(%[m]), %[k0]\n\t"
        "andq 8(%[m]), %[k1]\n\t"
        "addq %[k0], %[d0]\n\t"
        "adcq %[k1], %[d1]\n\t"
        : [d0] "+&r"(d0), [d1] "+&r"(d1), [k0] "=&r"(k0), [k1] "=&r"(k1)
        : [b] "r"(b), [m] "r"(m), "m"(*(const Limb(*)[2])b), "m"(*(const Limb(*)[2])m)
        : "cc");
    r[0] = d0;
    r[1] = d1;
}

// Three and four limbs: the same, every limb in a register.
template <>
BIGLIMBS_INLINE void AddModFixed<3>(Limb* r, const Limb* a, const Limb* b, const Limb* m) {
    Limb s0 = a[0], s1 = a[1], s2 = a[2], d0, d1, d2, hi;
    __asm__(
        "xorl %k[hi], %k[hi]\n\t"
        "addq 0(%[b]), %[s0]\n\t"
        "adcq 8(%[b]), %[s1]\n\t"
        "adcq 16(%[b]), %[s2]\n\t"
        "adcq $0, %[hi]\n\t"
        "movq %[s0], %[d0]\n\t"
        "movq %[s1], %[d1]\n\t"
        "movq %[s2], %[d2]\n\t"
        "subq 0(%[m]), %[d0]\n\t"
        "sbbq 8(%[m]), %[d1]\n\t"
        "sbbq 16(%[m]), %[d2]\n\t"
        "sbbq $0, %[hi]\n\t"
        "cmovcq %[s0], %[d0]\n\t"
        "cmovcq %[s1], %[d1]\n\t"
        "cmovcq %[s2], %[d2]\n\t"
        : [s0] "+&r"(s0), [s1] "+&r"(s1), [s2] "+&r"(s2), [d0] "=&r"(d0), [d1] "=&r"(d1), [d2] "=&r"(d2), [hi] "=&r"(hi)
        : [b] "r"(b), [m] "r"(m), "m"(*(const Limb(*)[3])b), "m"(*(const Limb(*)[3])m)
        : "cc");
    r[0] = d0;
    r[1] = d1;
    r[2] = d2;
}

template <>
BIGLIMBS_INLINE void AddModFixed<4>(Limb* r, const Limb* a, const Limb* b, const Limb* m) {
    Limb s0 = a[0], s1 = a[1], s2 = a[2], s3 = a[3], d0, d1, d2, d3, hi;
    __asm__(
        "xorl %k[hi], %k[hi]\n\t"
        "addq 0(%[b]), %[s0]\n\t"
        "adcq 8(%[b]), %[s1]\n\t"
        "adcq 16(%[b]), %[s2]\n\t"
        "adcq 24(%[b]), %[s3]\n\t"
        "adcq $0, %[hi]\n\t"
        "movq %[s0], %[d0]\n\t"
        "movq %[s1], %[d1]\n\t"
        "movq %[s2], %[d2]\n\t"
        "movq %[s3], %[d3]\n\t"
        "subq 0(%[m]), %[d0]\n\t"
        "sbbq 8(%[m]), %[d1]\n\t"
        "sbbq 16(%[m]), %[d2]\n\t"
        "sbbq 24(%[m]), %[d3]\n\t"
        "sbbq $0, %[hi]\n\t"
        "cmovcq %[s0], %[d0]\n\t"
        "cmovcq %[s1], %[d1]\n\t"
        "cmovcq %[s2], %[d2]\n\t"
        "cmovcq %[s3], %[d3]\n\t"
        : [s0] "+&r"(s0), [s1] "+&r"(s1), [s2] "+&r"(s2), [s3] "+&r"(s3), [d0] "=&r"(d0), [d1] "=&r"(d1), [d2] "=&r"(d2), [d3] "=&r"(d3), [hi] "=&r"(hi)
        : [b] "r"(b), [m] "r"(m), "m"(*(const Limb(*)[4])b), "m"(*(const Limb(*)[4])m)
        : "cc");
    r[0] = d0;
    r[1] = d1;
    r[2] = d2;
    r[3] = d3;
}

template <>
BIGLIMBS_INLINE void SubModFixed<3>(Limb* r, const Limb* a, const Limb* b, const Limb* m) {
    Limb d0 = a[0], d1 = a[1], d2 = a[2], k0, k1, k2, mask;
    __asm__(
        "subq 0(%[b]), %[d0]\n\t"
        "sbbq 8(%[b]), %[d1]\n\t"
        "sbbq 16(%[b]), %[d2]\n\t"
        "sbbq %[mask], %[mask]\n\t"
        "movq 0(%[m]), %[k0]\n\t"
        "andq %[mask], %[k0]\n\t"
        "movq 8(%[m]), %[k1]\n\t"
        "andq %[mask], %[k1]\n\t"
        "movq 16(%[m]), %[k2]\n\t"
        "andq %[mask], %[k2]\n\t"
        "addq %[k0], %[d0]\n\t"
        "adcq %[k1], %[d1]\n\t"
        "adcq %[k2], %[d2]\n\t"
        : [d0] "+&r"(d0), [d1] "+&r"(d1), [d2] "+&r"(d2), [k0] "=&r"(k0), [k1] "=&r"(k1), [k2] "=&r"(k2), [mask] "=&r"(mask)
        : [b] "r"(b), [m] "r"(m), "m"(*(const Limb(*)[3])b), "m"(*(const Limb(*)[3])m)
        : "cc");
    r[0] = d0;
    r[1] = d1;
    r[2] = d2;
}

template <>
BIGLIMBS_INLINE void SubModFixed<4>(Limb* r, const Limb* a, const Limb* b, const Limb* m) {
    Limb d0 = a[0], d1 = a[1], d2 = a[2], d3 = a[3], k0, k1, k2, k3, mask;
    __asm__(
        "subq 0(%[b]), %[d0]\n\t"
        "sbbq 8(%[b]), %[d1]\n\t"
        "sbbq 16(%[b]), %[d2]\n\t"
        "sbbq 24(%[b]), %[d3]\n\t"
        "sbbq %[mask], %[mask]\n\t"
        "movq 0(%[m]), %[k0]\n\t"
        "andq %[mask], %[k0]\n\t"
        "movq 8(%[m]), %[k1]\n\t"
        "andq %[mask], %[k1]\n\t"
        "movq 16(%[m]), %[k2]\n\t"
        "andq %[mask], %[k2]\n\t"
        "movq 24(%[m]), %[k3]\n\t"
        "andq %[mask], %[k3]\n\t"
        "addq %[k0], %[d0]\n\t"
        "adcq %[k1], %[d1]\n\t"
        "adcq %[k2], %[d2]\n\t"
        "adcq %[k3], %[d3]\n\t"
        : [d0] "+&r"(d0), [d1] "+&r"(d1), [d2] "+&r"(d2), [d3] "+&r"(d3), [k0] "=&r"(k0), [k1] "=&r"(k1), [k2] "=&r"(k2), [k3] "=&r"(k3), [mask] "=&r"(mask)
        : [b] "r"(b), [m] "r"(m), "m"(*(const Limb(*)[4])b), "m"(*(const Limb(*)[4])m)
        : "cc");
    r[0] = d0;
    r[1] = d1;
    r[2] = d2;
    r[3] = d3;
}
#endif

// ---- generic length -----------------------------------------------------------
// scratch: 2n + 2 limbs, overlapping nothing else.

// r := t - m if (hi, t) >= m, else t (value below 2m). r may be t.
inline void MontFinalSub(Limb* r, const Limb* t, Limb hi, const Limb* m, std::size_t n) {
    if (hi || CmpN(t, m, n) >= 0) {
        SubN(r, t, m, n);
    } else if (r != t) {
        for (std::size_t i = 0; i < n; ++i) r[i] = t[i];
    }
}

// r = T R^-1 mod m for T[0 .. 2n-1] < mR; T is destroyed and may not be r.
inline void MontRedc(Limb* r, Limb* T, const Limb* m, Limb mInv, std::size_t n) {
    Limb top = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Limb c = AddMul1(T + i, m, n, T[i] * mInv);
        const DLimb s = DLimb(T[i + n]) + c + top;
        T[i + n] = Limb(s);
        top = Limb(s >> 64);
    }
    MontFinalSub(r, T + n, top, m, n);
}

// r = a b R^-1 mod m; a, b in [0, m). r may be a or b.
inline void MontMul(Limb* r, const Limb* a, const Limb* b, const Limb* m, Limb mInv, std::size_t n, Limb* scratch) {
    MulBasecase(scratch, a, n, b, n);
    MontRedc(r, scratch, m, mInv, n);
}

// r = a^2 R^-1 mod m; a in [0, m). r may be a.
inline void MontSqr(Limb* r, const Limb* a, const Limb* m, Limb mInv, std::size_t n, Limb* scratch) {
    SqrBasecase(scratch, a, n);
    MontRedc(r, scratch, m, mInv, n);
}

// r = a + b mod m; a, b in [0, m). r may be a or b.
inline void AddMod(Limb* r, const Limb* a, const Limb* b, const Limb* m, std::size_t n) {
    const Limb c = AddN(r, a, b, n);
    if (c || CmpN(r, m, n) >= 0) SubN(r, r, m, n);
}

// r = a - b mod m; a, b in [0, m). r may be a or b.
inline void SubMod(Limb* r, const Limb* a, const Limb* b, const Limb* m, std::size_t n) {
    if (SubN(r, a, b, n)) AddN(r, r, m, n);
}

// ---- entering and leaving the form ----------------------------------------------

// r2 = R^2 mod m (m > 1), without a division. R mod m is 2^k - m for k = bit length
// of m (m < 2^k < 2m), doubled up to R by 64n - k modular doublings. That is
// the form of 1; n more doublings give the form of 2^n, and six Montgomery
// squarings the form of 2^(64n) = R, which is R^2 mod m.
// scratch: 2n + 2 limbs.
inline void MontRSquared(Limb* r2, const Limb* m, Limb mInv, std::size_t n, Limb* scratch) {
    const unsigned topBits = BitLength(m[n - 1]);
    // r2 := 2^k - m, where k = 64(n-1) + topBits: the two's complement of m within k bits.
    Limb borrow = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const DLimb v = DLimb(0) - m[i] - borrow;
        r2[i] = Limb(v);
        borrow = Limb(v >> 64) & 1;
    }
    if (topBits < kLimbBits) r2[n - 1] &= (Limb(1) << topBits) - 1;
    const std::size_t doublings = (kLimbBits - topBits) + n;
    for (std::size_t d = 0; d < doublings; ++d) AddMod(r2, r2, r2, m, n);
    for (int s = 0; s < 6; ++s) MontSqr(r2, r2, m, mInv, n, scratch);
}

// The same for a fixed length; one limb by two word remainders: 2^64 mod m
// is (2^64 - m) mod m, and R^2 mod m is its square mod m.
template <std::size_t N>
BIGLIMBS_INLINE void MontRSquaredFixed(Limb* r2, const Limb* m, Limb mInv) {
    if constexpr (N == 1) {
        const Limb r = (Limb(0) - m[0]) % m[0];
        r2[0] = Limb((DLimb(r) * r) % m[0]);
    } else {
        const unsigned topBits = BitLength(m[N - 1]);
        Limb borrow = 0;
#pragma GCC unroll 16
        for (std::size_t i = 0; i < N; ++i) r2[i] = SubBorrow(0, m[i], borrow);
        if (topBits < kLimbBits) r2[N - 1] &= (Limb(1) << topBits) - 1;
        const std::size_t doublings = (kLimbBits - topBits) + N;
        for (std::size_t d = 0; d < doublings; ++d) AddModFixed<N>(r2, r2, r2, m);
        for (int s = 0; s < 6; ++s) MontSqrFixed<N>(r2, r2, m, mInv);
    }
}

// r = a R mod m for a in [0, m), given r2 = R^2 mod m. r may be a.
inline void ToMont(Limb* r, const Limb* a, const Limb* r2, const Limb* m, Limb mInv, std::size_t n, Limb* scratch) {
    MontMul(r, a, r2, m, mInv, n, scratch);
}

// r = a R^-1 mod m (the plain residue of a Montgomery form). r may be a.
inline void FromMont(Limb* r, const Limb* a, const Limb* m, Limb mInv, std::size_t n, Limb* scratch) {
    for (std::size_t i = 0; i < n; ++i) scratch[i] = a[i];
    for (std::size_t i = n; i < 2 * n; ++i) scratch[i] = 0;
    MontRedc(r, scratch, m, mInv, n);
}

template <std::size_t N>
BIGLIMBS_INLINE void FromMontFixed(Limb* r, const Limb* a, const Limb* m, Limb mInv) {
    Limb T[2 * N];
#pragma GCC unroll 16
    for (std::size_t i = 0; i < N; ++i) T[i] = a[i];
#pragma GCC unroll 16
    for (std::size_t i = N; i < 2 * N; ++i) T[i] = 0;
    MontRedcFixed<N>(r, T, m, mInv);
}

BIGLIMBS_NS_END
}  // namespace biglimbs

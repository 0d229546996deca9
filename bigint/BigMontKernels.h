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
// is as cheap and stays in registers.
template <std::size_t N>
BIGLIMBS_INLINE void MontSqrFixed(Limb* r, const Limb* a, const Limb* m, Limb mInv) {
    if constexpr (N <= 2) {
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

}  // namespace biglimbs

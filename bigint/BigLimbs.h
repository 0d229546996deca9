// The limb layer under TBigInt: carry-returning kernels on spans of 64-bit
// limbs (least significant first) and the one conversion between a record's
// base-2^31 digits and limbs. Every operation that packs a magnitude into
// limbs (products, division, Montgomery arithmetic, gcd, the factor search)
// goes through here. Internal to the integer unit and its direct users; not
// part of the public API.
//
// Conventions: a span is a pointer and a length n >= 1 unless stated. Outputs
// may alias inputs where a kernel says so (the element-wise kernels allow
// r == a and r == b exactly, never a partial overlap). Nothing allocates.
//
// Everything is inline so that a caller with a constant length gets the loops
// fully unrolled; the few callers with lengths known only at run time share
// the same code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bigint/BigInt.h"

#define BIGLIMBS_INLINE inline __attribute__((always_inline))

namespace biglimbs {

using Limb = std::uint64_t;
__extension__ typedef unsigned __int128 DLimb;

constexpr unsigned kLimbBits = 64;
constexpr unsigned kDigitBits = 31;
constexpr std::uint32_t kDigitMask = 0x7FFFFFFFu;

// ---- digits <-> limbs --------------------------------------------------------

// Limbs that hold nd digits whatever their values: ceil(31 nd / 64).
constexpr std::size_t LimbsForDigits(std::size_t nd) { return (nd * kDigitBits + kLimbBits - 1) / kLimbBits; }
// Digits that hold nl limbs whatever their values: ceil(64 nl / 31).
constexpr std::size_t DigitsForLimbs(std::size_t nl) { return (nl * kLimbBits + kDigitBits - 1) / kDigitBits; }

// Significant bits of a nonzero limb.
BIGLIMBS_INLINE unsigned BitLength(Limb x) { return kLimbBits - unsigned(__builtin_clzll(x)); }

// d[0 .. nd-1] (base 2^31, each below 2^31) -> out[0 .. n-1]. The value must
// fit n limbs; limbs above it are zero-filled. A bit accumulator moves along
// the digits: each digit is or-ed in at the accumulator's fill level, and a
// full limb is stored with the digit's overhanging high bits carried over.
// With nd constant the fill levels are constants and the loop unrolls into
// fixed shifts.
BIGLIMBS_INLINE void PackDigits(const std::uint32_t* d, std::size_t nd, Limb* out, std::size_t n) {
    Limb acc = 0;
    unsigned fill = 0;   // bits in acc, below 64
    std::size_t j = 0;
    for (std::size_t i = 0; i < nd; ++i) {
        const Limb v = d[i];
        acc |= v << fill;
        fill += kDigitBits;
        if (fill >= kLimbBits) {
            // A top digit ends at most 30 bits into limb n (it is nonzero and the value fits n limbs),
            // so this store is always inside out[0 .. n-1].
            out[j++] = acc;
            fill -= kLimbBits;
            acc = v >> (kDigitBits - fill);   // the digit's bits not stored yet (none when fill = 0)
        }
    }
    if (j < n) {
        out[j++] = acc;
        while (j < n) out[j++] = 0;
    }
}

// in[0 .. nl-1] -> d[0 .. nd-1], base-2^31 digits of the low 31 nd bits;
// bits beyond the last limb read as zero.
BIGLIMBS_INLINE void UnpackDigits(const Limb* in, std::size_t nl, std::uint32_t* d, std::size_t nd) {
    Limb acc = in[0];
    unsigned avail = kLimbBits;   // bits of acc not yet used
    std::size_t j = 1;
    for (std::size_t k = 0; k < nd; ++k) {
        if (avail >= kDigitBits) {
            d[k] = std::uint32_t(acc) & kDigitMask;
            acc >>= kDigitBits;
            avail -= kDigitBits;
        } else {
            const Limb next = j < nl ? in[j] : 0;
            ++j;
            d[k] = std::uint32_t(acc | next << avail) & kDigitMask;
            acc = next >> (kDigitBits - avail);   // avail <= 30: a shift of 1 .. 31
            avail += kLimbBits - kDigitBits;
        }
    }
}

// Limbs needed for |x| (at least 1).
inline std::size_t LimbCount(const TBigInt& x) {
    const std::uint32_t nd = x.Digits[0];
    const std::uint32_t top = x.Digits[nd];
    const std::size_t bits = std::size_t(kDigitBits) * (nd - 1) + (top ? 32 - unsigned(__builtin_clz(top)) : 0);
    return bits == 0 ? 1 : (bits + kLimbBits - 1) / kLimbBits;
}

// |x| into out[0 .. n-1], n >= LimbCount(x), zero-padded.
inline void ToLimbs(const TBigInt& x, Limb* out, std::size_t n) { PackDigits(x.Digits.data() + 1, x.Digits[0], out, n); }

// Drop high zero limbs, keeping at least one.
BIGLIMBS_INLINE std::size_t NormLength(const Limb* a, std::size_t n) {
    while (n > 1 && a[n - 1] == 0) --n;
    return n;
}

// Digits needed for the value in[0 .. n-1] (at least 1).
BIGLIMBS_INLINE std::uint32_t DigitCountOf(const Limb* in, std::size_t n) {
    n = NormLength(in, n);
    if (in[n - 1] == 0) return 1;
    const std::size_t bits = kLimbBits * (n - 1) + BitLength(in[n - 1]);
    return std::uint32_t((bits + kDigitBits - 1) / kDigitBits);
}

// x := the value in[0 .. n-1], sgnPositive, normalised. The digit array is
// resized once, to its final size (no allocation when its capacity suffices).
inline void FromLimbs(const Limb* in, std::size_t n, TBigInt& x) {
    const std::uint32_t nd = DigitCountOf(in, n);
    x.Digits.resize(std::size_t(nd) + 1);
    x.Digits[0] = nd;
    UnpackDigits(in, n, x.Digits.data() + 1, nd);
    x.Sign = sgnPositive;
}

// ---- element-wise kernels ----------------------------------------------------

// r = a + b, returns the carry (0 or 1). r may be a or b.
BIGLIMBS_INLINE Limb AddN(Limb* r, const Limb* a, const Limb* b, std::size_t n) {
    Limb c = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const DLimb s = DLimb(a[i]) + b[i] + c;
        r[i] = Limb(s);
        c = Limb(s >> 64);
    }
    return c;
}

// r = a - b, returns the borrow (0 or 1). r may be a or b.
BIGLIMBS_INLINE Limb SubN(Limb* r, const Limb* a, const Limb* b, std::size_t n) {
    Limb c = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const DLimb s = DLimb(a[i]) - b[i] - c;
        r[i] = Limb(s);
        c = Limb(s >> 64) & 1;
    }
    return c;
}

// r = a + b for one limb b, returns the carry. r may be a.
BIGLIMBS_INLINE Limb Add1(Limb* r, const Limb* a, std::size_t n, Limb b) {
    Limb c = b;
    for (std::size_t i = 0; i < n; ++i) {
        const Limb s = a[i] + c;
        c = s < c;
        r[i] = s;
    }
    return c;
}

// r = a - b for one limb b, returns the borrow. r may be a.
BIGLIMBS_INLINE Limb Sub1(Limb* r, const Limb* a, std::size_t n, Limb b) {
    Limb c = b;
    for (std::size_t i = 0; i < n; ++i) {
        const Limb x = a[i];
        r[i] = x - c;
        c = x < c;
    }
    return c;
}

// r = a * b, returns the high limb. r may be a.
BIGLIMBS_INLINE Limb Mul1(Limb* r, const Limb* a, std::size_t n, Limb b) {
    Limb c = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const DLimb t = DLimb(a[i]) * b + c;   // <= (2^64-1)^2 + 2^64-1 < 2^128
        r[i] = Limb(t);
        c = Limb(t >> 64);
    }
    return c;
}

// r += a * b, returns the carry limb. r and a must not overlap unless equal
// (r == a is allowed).
BIGLIMBS_INLINE Limb AddMul1(Limb* r, const Limb* a, std::size_t n, Limb b) {
    Limb c = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const DLimb t = DLimb(a[i]) * b + r[i] + c;   // <= (2^64-1)^2 + 2(2^64-1) = 2^128 - 1
        r[i] = Limb(t);
        c = Limb(t >> 64);
    }
    return c;
}

// r -= a * b, returns the borrow limb (what would have to be taken from the
// limb above r[n-1]). Same overlap rule as AddMul1.
BIGLIMBS_INLINE Limb SubMul1(Limb* r, const Limb* a, std::size_t n, Limb b) {
    Limb c = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const DLimb t = DLimb(a[i]) * b + c;   // the amount to take from r[i]
        const Limb lo = Limb(t);
        const Limb x = r[i];
        r[i] = x - lo;
        c = Limb(t >> 64) + (x < lo);   // high part <= 2^64 - 2, so no overflow
    }
    return c;
}

// -1, 0 or 1 as a <, =, > b.
BIGLIMBS_INLINE int CmpN(const Limb* a, const Limb* b, std::size_t n) {
    for (std::size_t i = n; i-- > 0;)
        if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
    return 0;
}

// ---- products ------------------------------------------------------------------

// r[0 .. na+nb-1] = a * b, na, nb >= 1; r overlaps neither input. Operand
// scanning: one row of a times one limb of b per step, each row added in at
// its offset (the quadratic method; sizes here stay where it is best).
BIGLIMBS_INLINE void MulBasecase(Limb* r, const Limb* a, std::size_t na, const Limb* b, std::size_t nb) {
    r[na] = Mul1(r, a, na, b[0]);
    for (std::size_t j = 1; j < nb; ++j) r[na + j] = AddMul1(r + j, a, na, b[j]);
}

// r[0 .. 2n-1] = a^2, r does not overlap a. Each cross product a_i a_k
// (i < k) is formed once into r[1 .. 2n-2], the sum is doubled by a one-bit
// shift and the diagonal squares a_i^2 are added at 2i: about half the limb
// products of MulBasecase.
BIGLIMBS_INLINE void SqrBasecase(Limb* r, const Limb* a, std::size_t n) {
    r[0] = 0;
    r[2 * n - 1] = 0;
    if (n > 1) {
        r[n] = Mul1(r + 1, a + 1, n - 1, a[0]);
        for (std::size_t i = 1; i + 1 < n; ++i) r[n + i] = AddMul1(r + 2 * i + 1, a + i + 1, n - i - 1, a[i]);
    }
    // r := 2r + sum a_i^2 2^(128 i); the doubled cross sum is below a^2, so nothing leaves r[2n-1].
    Limb shiftIn = 0;
    Limb c = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const DLimb sq = DLimb(a[i]) * a[i];
        const Limb lo = r[2 * i], hi = r[2 * i + 1];
        const Limb dlo = (lo << 1) | shiftIn;
        const Limb dhi = (hi << 1) | (lo >> 63);
        shiftIn = hi >> 63;
        const DLimb s0 = DLimb(dlo) + Limb(sq) + c;
        r[2 * i] = Limb(s0);
        const DLimb s1 = DLimb(dhi) + Limb(sq >> 64) + Limb(s0 >> 64);
        r[2 * i + 1] = Limb(s1);
        c = Limb(s1 >> 64);
    }
}

}  // namespace biglimbs

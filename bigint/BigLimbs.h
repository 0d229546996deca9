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
// Complete unrolling of the fixed-length copies below (GCC's own limits stop
// short of whole products).
#define BIGLIMBS_UNROLL _Pragma("GCC unroll 32")

// A build with BIGLIMBS_PORTABLE (the portable test builds) puts everything
// in an inline namespace of its own: the same names in source, other names
// for the linker, so its C kernels never merge with the library's copies.
#if defined(BIGLIMBS_PORTABLE)
#define BIGLIMBS_NS_BEGIN inline namespace portable {
#define BIGLIMBS_NS_END }
#else
#define BIGLIMBS_NS_BEGIN
#define BIGLIMBS_NS_END
#endif

namespace biglimbs {
BIGLIMBS_NS_BEGIN

using Limb = std::uint64_t;
__extension__ typedef unsigned __int128 DLimb;

constexpr unsigned kLimbBits = 64;
constexpr unsigned kDigitBits = 31;
constexpr std::uint32_t kDigitMask = 0x7FFFFFFFu;

// ---- one-limb steps ------------------------------------------------------------
// Products and sums split into 64-bit halves at once: GCC keeps these in
// registers as add/adc chains, where whole 128-bit temporaries in long
// unrolled code end up spilled.

// a b + c + d = hi 2^64 + (returned low limb); never overflows 128 bits.
BIGLIMBS_INLINE Limb MulAdd2(Limb a, Limb b, Limb c, Limb d, Limb& hi) {
    const DLimb p = DLimb(a) * b;
    Limb lo = Limb(p), h = Limb(p >> 64);
    lo += c;
    h += lo < c;
    lo += d;
    h += lo < d;
    hi = h;
    return lo;
}

// a + b + carry (carry 0 or 1), the new carry in carry.
BIGLIMBS_INLINE Limb AddCarry(Limb a, Limb b, Limb& carry) {
    const Limb s = a + b;
    const Limb c1 = s < a;
    const Limb r = s + carry;
    carry = c1 | (r < s);
    return r;
}

// a - b - borrow (borrow 0 or 1), the new borrow in borrow.
BIGLIMBS_INLINE Limb SubBorrow(Limb a, Limb b, Limb& borrow) {
    const Limb d = a - b;
    const Limb b1 = a < b;
    const Limb r = d - borrow;
    borrow = b1 | (d < borrow);
    return r;
}

// ---- digits <-> limbs --------------------------------------------------------

// Limbs that hold nd digits whatever their values: ceil(31 nd / 64).
constexpr std::size_t LimbsForDigits(std::size_t nd) { return (nd * kDigitBits + kLimbBits - 1) / kLimbBits; }
// Digits that hold nl limbs whatever their values: ceil(64 nl / 31).
constexpr std::size_t DigitsForLimbs(std::size_t nl) { return (nl * kLimbBits + kDigitBits - 1) / kDigitBits; }

// Significant bits of a nonzero limb.
BIGLIMBS_INLINE unsigned BitLength(Limb x) { return kLimbBits - unsigned(__builtin_clzll(x)); }

// d[0 .. nd-1] (base 2^31, each below 2^31) -> out[0 .. n-1]. The value must
// fit n limbs; limbs above it are zero-filled. A bit accumulator moves along
// the digits, two at a time as one 62-bit piece: each piece is or-ed in at
// the accumulator's fill level, and a full limb is stored with the piece's
// overhanging high bits carried over (a store on all but one step in 32).
BIGLIMBS_INLINE void PackDigits(const std::uint32_t* d, std::size_t nd, Limb* out, std::size_t n) {
    constexpr unsigned kPair = 2 * kDigitBits;
    Limb acc = 0;
    unsigned fill = 0;   // bits in acc, below 64
    std::size_t j = 0;
    std::size_t i = 0;
    // A store happens once 64 bits are in; a top digit that is nonzero ends
    // within limb n - 1 (the value fits n limbs), so every store is inside out.
    for (; i + 1 < nd; i += 2) {
        const Limb v = Limb(d[i]) | Limb(d[i + 1]) << kDigitBits;
        acc |= v << fill;
        fill += kPair;
        if (fill >= kLimbBits) {
            out[j++] = acc;
            fill -= kLimbBits;
            acc = v >> (kPair - fill);   // the piece's bits not stored yet (none when fill = 0)
        }
    }
    if (i < nd) {
        const Limb v = d[i];
        acc |= v << fill;
        fill += kDigitBits;
        if (fill >= kLimbBits) {
            out[j++] = acc;
            fill -= kLimbBits;
            acc = v >> (kDigitBits - fill);
        }
    }
    if (j < n) {
        out[j++] = acc;
        while (j < n) out[j++] = 0;
    }
}

// in[0 .. nl-1] -> d[0 .. nd-1], base-2^31 digits of the low 31 nd bits;
// bits beyond the last limb read as zero. Two digits at a time, as above.
BIGLIMBS_INLINE void UnpackDigits(const Limb* in, std::size_t nl, std::uint32_t* d, std::size_t nd) {
    constexpr unsigned kPair = 2 * kDigitBits;
    constexpr Limb kPairMask = (Limb(1) << kPair) - 1;
    Limb acc = in[0];
    unsigned avail = kLimbBits;   // bits of acc not yet used
    std::size_t j = 1;
    std::size_t k = 0;
    for (; k + 1 < nd; k += 2) {
        Limb v;
        if (avail >= kPair) {
            v = acc & kPairMask;
            acc >>= kPair;
            avail -= kPair;
        } else {
            const Limb next = j < nl ? in[j] : 0;
            ++j;
            v = (acc | next << avail) & kPairMask;
            acc = next >> (kPair - avail);   // avail <= 61: a shift of 1 .. 62
            avail += kLimbBits - kPair;
        }
        d[k] = std::uint32_t(v) & kDigitMask;
        d[k + 1] = std::uint32_t(v >> kDigitBits);
    }
    if (k < nd) {
        if (avail >= kDigitBits) {
            d[k] = std::uint32_t(acc) & kDigitMask;
        } else {
            const Limb next = j < nl ? in[j] : 0;
            d[k] = std::uint32_t(acc | next << avail) & kDigitMask;
        }
    }
}

// The same two loops for constant lengths, fully unrolled: the fill levels,
// and so every shift and every store position, become constants.
template <std::size_t ND, std::size_t NL>
BIGLIMBS_INLINE void PackDigitsFixed(const std::uint32_t* d, Limb* out) {
    Limb acc = 0;
    unsigned fill = 0;
    std::size_t j = 0;
    BIGLIMBS_UNROLL
    for (std::size_t i = 0; i < ND; ++i) {
        const Limb v = d[i];
        acc |= v << fill;
        fill += kDigitBits;
        if (fill >= kLimbBits) {
            out[j++] = acc;
            fill -= kLimbBits;
            acc = v >> (kDigitBits - fill);
        }
    }
    if (j < NL) {
        out[j++] = acc;
        BIGLIMBS_UNROLL
        for (std::size_t k = j; k < NL; ++k) out[k] = 0;
    }
}

template <std::size_t NL, std::size_t ND>
BIGLIMBS_INLINE void UnpackDigitsFixed(const Limb* in, std::uint32_t* d) {
    Limb acc = in[0];
    unsigned avail = kLimbBits;
    std::size_t j = 1;
    BIGLIMBS_UNROLL
    for (std::size_t k = 0; k < ND; ++k) {
        if (avail >= kDigitBits) {
            d[k] = std::uint32_t(acc) & kDigitMask;
            acc >>= kDigitBits;
            avail -= kDigitBits;
        } else {
            const Limb next = j < NL ? in[j] : 0;
            ++j;
            d[k] = std::uint32_t(acc | next << avail) & kDigitMask;
            acc = next >> (kDigitBits - avail);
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

// Resizing a record's array: out of line (std::vector's resize is not small),
// so that the callers' fast path, an output already of the right size as in
// any loop that reuses its records, stays small.
inline __attribute__((noinline)) void ResizeDigits(TBigInt& x, std::size_t words) { x.Digits.resize(words); }

// Sizes x for nd digits (array of nd + 1 words, count stored) and returns a
// pointer to digit 1. Shrinking keeps the capacity; growing allocates only
// beyond it. The digit words themselves are left for the caller to write.
BIGLIMBS_INLINE std::uint32_t* SizeDigits(TBigInt& x, std::size_t nd) {
    if (x.Digits.size() != nd + 1) ResizeDigits(x, nd + 1);
    std::uint32_t* p = x.Digits.data();
    p[0] = std::uint32_t(nd);
    return p + 1;
}

// x := the value in[0 .. n-1], sgnPositive, normalised. The digit array is
// resized once, to its final size (no allocation when its capacity suffices).
inline void FromLimbs(const Limb* in, std::size_t n, TBigInt& x) {
    const std::uint32_t nd = DigitCountOf(in, n);
    UnpackDigits(in, n, SizeDigits(x, nd), nd);
    x.Sign = sgnPositive;
}

// ---- element-wise kernels ----------------------------------------------------

// The loops below run at lengths known only at run time; a 4-way unroll
// takes the loop overhead off the carry chain.
#define BIGLIMBS_UNROLL4 _Pragma("GCC unroll 4")

// r = a + b, returns the carry (0 or 1). r may be a or b.
BIGLIMBS_INLINE Limb AddN(Limb* r, const Limb* a, const Limb* b, std::size_t n) {
    Limb c = 0;
    BIGLIMBS_UNROLL4
    for (std::size_t i = 0; i < n; ++i) r[i] = AddCarry(a[i], b[i], c);
    return c;
}

// r = a - b, returns the borrow (0 or 1). r may be a or b.
BIGLIMBS_INLINE Limb SubN(Limb* r, const Limb* a, const Limb* b, std::size_t n) {
    Limb c = 0;
    BIGLIMBS_UNROLL4
    for (std::size_t i = 0; i < n; ++i) r[i] = SubBorrow(a[i], b[i], c);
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

// Multiply-accumulate rows. On x86-64 these three are assembly: in C the
// carry limb runs through add, compare and set (about 3 cycles a limb for
// SubMul1), where mul's 128-bit result with add/adc keeps the chain from one
// limb's carry to the next at two dependent instructions (add or sub, then
// adc into the high half). Plain mul/adc, which every x86-64 has. The loops
// count a negative index up to zero, so the pointers point past the end.
// Lengths of zero return 0 and touch nothing. The C forms below the #else are
// the portable path (BIGLIMBS_PORTABLE forces them; tested in both builds).
#if defined(__x86_64__) && !defined(BIGLIMBS_PORTABLE)
constexpr bool kLimbsAsm = true;

// r = a * b, returns the high limb. r may be a.
BIGLIMBS_INLINE Limb Mul1(Limb* r, const Limb* a, std::size_t n, Limb b) {
    Limb c = 0, lo, hi;
    std::ptrdiff_t i = -std::ptrdiff_t(n);
    if (n == 0) return 0;
    // rax:rdx = a[i] b; carry c: lo + c -> r[i], hi + carry -> c.
    __asm__ volatile(
        "1:\n\t"
        "movq (%[a],%[i],8), %%rax\n\t"
        "mulq %[b]\n\t"
        "addq %[c], %%rax\n\t"
        "adcq $0, %%rdx\n\t"
        "movq %%rax, (%[r],%[i],8)\n\t"
        "movq %%rdx, %[c]\n\t"
        "incq %[i]\n\t"
        "jnz 1b"
        : [c] "+&r"(c), [i] "+&r"(i), "=&a"(lo), "=&d"(hi)
        : [a] "r"(a + n), [r] "r"(r + n), [b] "r"(b)
        : "cc", "memory");
    return c;
}

// r += a * b, returns the carry limb. r and a must not overlap unless equal
// (r == a is allowed). a_i b + r_i + c <= (2^64-1)^2 + 2(2^64-1) = 2^128 - 1,
// so neither adc into the high half overflows. r[i] is added before the
// carry, off the chain.
BIGLIMBS_INLINE Limb AddMul1(Limb* r, const Limb* a, std::size_t n, Limb b) {
    Limb c = 0, lo, hi;
    std::ptrdiff_t i = -std::ptrdiff_t(n);
    if (n == 0) return 0;
    __asm__ volatile(
        "1:\n\t"
        "movq (%[a],%[i],8), %%rax\n\t"
        "mulq %[b]\n\t"
        "addq (%[r],%[i],8), %%rax\n\t"
        "adcq $0, %%rdx\n\t"
        "addq %[c], %%rax\n\t"
        "adcq $0, %%rdx\n\t"
        "movq %%rax, (%[r],%[i],8)\n\t"
        "movq %%rdx, %[c]\n\t"
        "incq %[i]\n\t"
        "jnz 1b"
        : [c] "+&r"(c), [i] "+&r"(i), "=&a"(lo), "=&d"(hi)
        : [a] "r"(a + n), [r] "r"(r + n), [b] "r"(b)
        : "cc", "memory");
    return c;
}

// r -= a * b, returns the borrow limb (what would have to be taken from the
// limb above r[n-1]). Same overlap rule as AddMul1. Per limb r_i - lo(a_i b)
// is taken first, its borrow going into the high half (hi <= 2^64 - 2), then
// the carry limb: a_i b + c <= 2^128 - 2^64, so the new carry (at most hi + 2
// in total, and at most 2^64 - 1) never overflows.
BIGLIMBS_INLINE Limb SubMul1(Limb* r, const Limb* a, std::size_t n, Limb b) {
    Limb c = 0, lo, hi, t;
    std::ptrdiff_t i = -std::ptrdiff_t(n);
    if (n == 0) return 0;
    __asm__ volatile(
        "1:\n\t"
        "movq (%[a],%[i],8), %%rax\n\t"
        "mulq %[b]\n\t"
        "movq (%[r],%[i],8), %[t]\n\t"
        "subq %%rax, %[t]\n\t"
        "adcq $0, %%rdx\n\t"
        "subq %[c], %[t]\n\t"
        "adcq $0, %%rdx\n\t"
        "movq %[t], (%[r],%[i],8)\n\t"
        "movq %%rdx, %[c]\n\t"
        "incq %[i]\n\t"
        "jnz 1b"
        : [c] "+&r"(c), [i] "+&r"(i), "=&a"(lo), "=&d"(hi), [t] "=&r"(t)
        : [a] "r"(a + n), [r] "r"(r + n), [b] "r"(b)
        : "cc", "memory");
    return c;
}

#else
constexpr bool kLimbsAsm = false;

// r = a * b, returns the high limb. r may be a.
BIGLIMBS_INLINE Limb Mul1(Limb* r, const Limb* a, std::size_t n, Limb b) {
    Limb c = 0;
    BIGLIMBS_UNROLL4
    for (std::size_t i = 0; i < n; ++i) r[i] = MulAdd2(a[i], b, c, 0, c);
    return c;
}

// r += a * b, returns the carry limb. r and a must not overlap unless equal
// (r == a is allowed). a_i b + r_i + c <= (2^64-1)^2 + 2(2^64-1) = 2^128 - 1.
BIGLIMBS_INLINE Limb AddMul1(Limb* r, const Limb* a, std::size_t n, Limb b) {
    Limb c = 0;
    BIGLIMBS_UNROLL4
    for (std::size_t i = 0; i < n; ++i) r[i] = MulAdd2(a[i], b, r[i], c, c);
    return c;
}

// r -= a * b, returns the borrow limb (what would have to be taken from the
// limb above r[n-1]). Same overlap rule as AddMul1.
BIGLIMBS_INLINE Limb SubMul1(Limb* r, const Limb* a, std::size_t n, Limb b) {
    Limb c = 0;
    BIGLIMBS_UNROLL4
    for (std::size_t i = 0; i < n; ++i) {
        Limb hi;
        const Limb lo = MulAdd2(a[i], b, c, 0, hi);   // the amount to take from r[i]
        const Limb x = r[i];
        r[i] = x - lo;
        c = hi + (x < lo);   // hi <= 2^64 - 2, so no overflow
    }
    return c;
}

#endif

// -1, 0 or 1 as a <, =, > b.
BIGLIMBS_INLINE int CmpN(const Limb* a, const Limb* b, std::size_t n) {
    for (std::size_t i = n; i-- > 0;)
        if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
    return 0;
}

// r = a << bits (0 <= bits < 64), returns the bits shifted out at the top.
// r may be a (the loop runs from the top down). The neighbour limb is kept
// in a register: read twice from memory, GCC vectorises the loop into
// 16-byte loads, which straddle the 8-byte stores of a packing just before
// and miss store forwarding.
BIGLIMBS_INLINE Limb LShift(Limb* r, const Limb* a, std::size_t n, unsigned bits) {
    if (bits == 0) {
        for (std::size_t i = n; i-- > 0;) r[i] = a[i];
        return 0;
    }
    Limb hi = a[n - 1];
    const Limb out = hi >> (kLimbBits - bits);
    for (std::size_t i = n - 1; i > 0; --i) {
        const Limb lo = a[i - 1];
        r[i] = (hi << bits) | (lo >> (kLimbBits - bits));
        hi = lo;
    }
    r[0] = hi << bits;
    return out;
}

// r = a >> bits (0 <= bits < 64), returns the bits shifted out at the bottom,
// in the high end of the limb. r may be a (the loop runs from the bottom up).
BIGLIMBS_INLINE Limb RShift(Limb* r, const Limb* a, std::size_t n, unsigned bits) {
    if (bits == 0) {
        for (std::size_t i = 0; i < n; ++i) r[i] = a[i];
        return 0;
    }
    Limb lo = a[0];
    const Limb out = lo << (kLimbBits - bits);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const Limb hi = a[i + 1];
        r[i] = (lo >> bits) | (hi << (kLimbBits - bits));
        lo = hi;
    }
    r[n - 1] = lo >> bits;
    return out;
}

// ---- products ------------------------------------------------------------------

// r[0 .. na+nb-1] = a * b, na, nb >= 1; r overlaps neither input. Operand
// scanning: one row of a times one limb of b per step, each row added in at
// its offset (the quadratic method; sizes here stay where it is best).
// Out of line on purpose: inlined into a larger caller, GCC 12 starts to
// keep the 128-bit product in a stack slot inside the loop.
inline __attribute__((noinline)) void MulBasecase(Limb* r, const Limb* a, std::size_t na, const Limb* b, std::size_t nb) {
    r[na] = Mul1(r, a, na, b[0]);
    for (std::size_t j = 1; j < nb; ++j) r[na + j] = AddMul1(r + j, a, na, b[j]);
}

// r[0 .. n-1] = a b mod 2^(64n), a and b of n limbs; r overlaps neither.
// Row j only needs its first n - j limbs.
BIGLIMBS_INLINE void MulLowN(Limb* r, const Limb* a, const Limb* b, std::size_t n) {
    Mul1(r, a, n, b[0]);
    for (std::size_t j = 1; j < n; ++j) AddMul1(r + j, a, n - j, b[j]);
}

// r[0 .. 2n-1] = a^2, r does not overlap a. Each cross product a_i a_k
// (i < k) is formed once into r[1 .. 2n-2], the sum is doubled by a one-bit
// shift and the diagonal squares a_i^2 are added at 2i: about half the limb
// products of MulBasecase.
inline __attribute__((noinline)) void SqrBasecase(Limb* r, const Limb* a, std::size_t n) {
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
        r[2 * i] = AddCarry(dlo, Limb(sq), c);
        r[2 * i + 1] = AddCarry(dhi, Limb(sq >> 64), c);
    }
}

// ---- fixed-length copies of the products -------------------------------------
// The same methods as MulBasecase and SqrBasecase with every length a
// constant and every loop unrolled, so small products are straight-line code.

template <std::size_t N>
BIGLIMBS_INLINE Limb Mul1Fixed(Limb* r, const Limb* a, Limb b) {
    Limb c = 0;
    BIGLIMBS_UNROLL
    for (std::size_t i = 0; i < N; ++i) r[i] = MulAdd2(a[i], b, c, 0, c);
    return c;
}

template <std::size_t N>
BIGLIMBS_INLINE Limb AddMul1Fixed(Limb* r, const Limb* a, Limb b) {
    Limb c = 0;
    BIGLIMBS_UNROLL
    for (std::size_t i = 0; i < N; ++i) r[i] = MulAdd2(a[i], b, r[i], c, c);
    return c;
}

template <std::size_t NA, std::size_t NB>
BIGLIMBS_INLINE void MulBasecaseFixed(Limb* r, const Limb* a, const Limb* b) {
    r[NA] = Mul1Fixed<NA>(r, a, b[0]);
    BIGLIMBS_UNROLL
    for (std::size_t j = 1; j < NB; ++j) r[NA + j] = AddMul1Fixed<NA>(r + j, a, b[j]);
}

template <std::size_t N, std::size_t I = 1>
BIGLIMBS_INLINE void SqrCrossRowsFixed(Limb* r, const Limb* a) {
    if constexpr (I + 1 < N) {
        r[N + I] = AddMul1Fixed<N - I - 1>(r + 2 * I + 1, a + I + 1, a[I]);
        SqrCrossRowsFixed<N, I + 1>(r, a);
    }
}

template <std::size_t N>
BIGLIMBS_INLINE void SqrBasecaseFixed(Limb* r, const Limb* a) {
    r[0] = 0;
    r[2 * N - 1] = 0;
    if constexpr (N > 1) {
        r[N] = Mul1Fixed<N - 1>(r + 1, a + 1, a[0]);
        SqrCrossRowsFixed<N>(r, a);
    }
    Limb shiftIn = 0;
    Limb c = 0;
    BIGLIMBS_UNROLL
    for (std::size_t i = 0; i < N; ++i) {
        const DLimb sq = DLimb(a[i]) * a[i];
        const Limb lo = r[2 * i], hi = r[2 * i + 1];
        const Limb dlo = (lo << 1) | shiftIn;
        const Limb dhi = (hi << 1) | (lo >> 63);
        shiftIn = hi >> 63;
        r[2 * i] = AddCarry(dlo, Limb(sq), c);
        r[2 * i + 1] = AddCarry(dhi, Limb(sq >> 64), c);
    }
}

BIGLIMBS_NS_END
}  // namespace biglimbs

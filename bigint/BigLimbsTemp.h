// TEMPORARY stand-in for bigint/BigLimbs.h (owned by branch perf-bigint) with
// the same names and contracts, so the division and gcd can be written now.
// Deleted when perf-bigint is merged; nothing else may include it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bigint/BigInt.h"

namespace biglimbs {

using Limb = std::uint64_t;
__extension__ typedef unsigned __int128 TLimbPair;

// Works from the digit count alone, at 31 bits a digit rounded up to whole limbs, so the top limb
// can be zero: three digits give (93 + 63) / 64 = 2 limbs even when the value fits in one.
inline std::size_t LimbCount(const TBigInt& x) { return (std::size_t(x.Digits[0]) * 31 + 63) / 64; }

// n must be at least LimbCount(x), because out[limb] is written without a bounds check; limbs
// above the value stay zero.
inline void ToLimbs(const TBigInt& x, Limb* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = 0;
    const std::uint32_t nd = x.Digits[0];
    for (std::uint32_t i = 0; i < nd; ++i) {
        const std::size_t bit = std::size_t(31) * i, limb = bit / 64, off = bit % 64;
        const Limb d = x.Digits[i + 1];
        out[limb] |= d << off;
        // A 31-bit digit crosses into the next limb only when off + 31 > 64. Digit i = 2 starts at
        // bit 62, leaving 2 bits in limb 0 and 29 in limb 1.
        if (off > 33 && limb + 1 < n) out[limb + 1] |= d >> (64 - off);
    }
}

inline void FromLimbs(const Limb* in, std::size_t n, TBigInt& x) {
    while (n > 1 && in[n - 1] == 0) --n;
    // Rounded up, so one limb gives 94 / 31 = 3 digits; surplus top zeros are trimmed below,
    // keeping one digit for zero.
    std::size_t nd = (64 * n + 30) / 31;
    x.Digits.resize(nd + 1);
    for (std::size_t i = 0; i < nd; ++i) {
        const std::size_t bit = 31 * i, limb = bit / 64, off = bit % 64;
        Limb v = in[limb] >> off;
        if (off > 33 && limb + 1 < n) v |= in[limb + 1] << (64 - off);
        x.Digits[i + 1] = std::uint32_t(v) & 0x7FFFFFFFu;
    }
    while (nd > 1 && x.Digits[nd] == 0) --nd;
    x.Digits[0] = std::uint32_t(nd);
    x.Digits.resize(nd + 1);
    x.Sign = sgnPositive;
}

inline Limb AddN(Limb* r, const Limb* a, const Limb* b, std::size_t n) {
    Limb c = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const TLimbPair t = TLimbPair(a[i]) + b[i] + c;
        r[i] = Limb(t);
        c = Limb(t >> 64);
    }
    return c;
}
inline Limb SubN(Limb* r, const Limb* a, const Limb* b, std::size_t n) {
    Limb c = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const TLimbPair t = TLimbPair(a[i]) - b[i] - c;
        r[i] = Limb(t);
        // A negative difference wraps in 128 bits and fills the high half with ones, so its low
        // bit is the borrow.
        c = Limb(t >> 64) & 1;
    }
    return c;
}
inline Limb Add1(Limb* r, const Limb* a, std::size_t n, Limb b) {
    for (std::size_t i = 0; i < n; ++i) {
        const Limb t = a[i] + b;
        // The sum wrapped exactly when it is below the addend; after the first limb b is just a
        // carry of 0 or 1.
        b = t < b;
        r[i] = t;
    }
    return b;
}
inline Limb SubMul1(Limb* r, const Limb* a, std::size_t n, Limb b) {
    Limb c = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const TLimbPair p = TLimbPair(a[i]) * b + c;
        const Limb lo = Limb(p);
        // This cannot overflow: the high half reaches 2^64 - 1 only when lo is 0, and then nothing
        // is borrowed.
        c = Limb(p >> 64) + (r[i] < lo);
        r[i] -= lo;
    }
    return c;
}
inline int CmpN(const Limb* a, const Limb* b, std::size_t n) {
    for (std::size_t i = n; i-- > 0;)
        if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
    return 0;
}

}  // namespace biglimbs

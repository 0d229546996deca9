// The small questions about a value that callers outside this unit ask, so
// that no one else reads the digit array. All take normalised records.
#pragma once

#include <cmath>
#include <cstdint>

#include "bigint/BigInt.h"

inline bool BigIsZero(const TBigInt& x) { return x.Digits[0] == 1 && x.Digits[1] == 0; }
// |x| = 1.
inline bool BigIsOne(const TBigInt& x) { return x.Digits[0] == 1 && x.Digits[1] == 1; }
inline bool BigIsOdd(const TBigInt& x) { return (x.Digits[1] & 1u) != 0; }

// x := w, positive, for any 32-bit w. No allocation once x has held a value.
inline void BigSetWord(TBigInt& x, std::uint32_t w) {
    x.Sign = sgnPositive;
    if (w < 0x80000000u) {
        x.Digits.resize(2);
        x.Digits[0] = 1;
        x.Digits[1] = w;
        return;
    }
    x.Digits.resize(3);
    x.Digits[0] = 2;
    x.Digits[1] = w & 0x7FFFFFFFu;
    x.Digits[2] = 1;
}

// |x| against the word w.
inline TCompareResult BigCompareWord(const TBigInt& x, std::uint32_t w) {
    const std::uint32_t n = x.Digits[0];
    if (n > 2) return crGreater;
    const std::uint64_t v = n == 1 ? x.Digits[1] : (std::uint64_t{x.Digits[2]} << 31) | x.Digits[1];
    return v == w ? crEqual : v < w ? crLess : crGreater;
}

// The number of bits of |x|; 0 for zero.
inline std::uint32_t BigBitLength(const TBigInt& x) {
    const std::uint32_t n = x.Digits[0];
    const std::uint32_t top = x.Digits[n];
    return top == 0 ? 0 : 31 * (n - 1) + 32 - static_cast<std::uint32_t>(__builtin_clz(top));
}

// Bit i of |x| (0 is the lowest); i below BigBitLength(x).
inline bool BigTestBit(const TBigInt& x, std::uint32_t i) { return (x.Digits[1 + i / 31] >> (i % 31)) & 1u; }

// True with v = |x| when |x| < 2^64.
inline bool BigToWord64(const TBigInt& x, std::uint64_t& v) {
    const std::uint32_t n = x.Digits[0];
    if (n > 3 || (n == 3 && x.Digits[3] >= 4)) return false;
    v = 0;
    for (std::uint32_t i = n; i >= 1; --i) v = (v << 31) | x.Digits[i];
    return true;
}

// |x| mod 2^64.
inline std::uint64_t BigLowWord64(const TBigInt& x) {
    const std::uint32_t n = x.Digits[0];
    const std::uint32_t from = n < 3 ? n : 3;   // digits 1..3 hold bits 0..92
    std::uint64_t v = 0;
    for (std::uint32_t i = from; i >= 1; --i) v = (v << 31) | x.Digits[i];
    return v;
}

// x := w, positive.
inline void BigSetWord64(TBigInt& x, std::uint64_t w) {
    const std::uint32_t n = w >> 62 ? 3 : w >> 31 ? 2 : 1;
    x.Digits.resize(n + 1);
    x.Digits[0] = n;
    for (std::uint32_t i = 1; i <= n; ++i, w >>= 31) x.Digits[i] = static_cast<std::uint32_t>(w & 0x7FFFFFFFu);
    x.Sign = sgnPositive;
}

// log2 |x| from its top two digits (|x| > 0); good to about 2^-31 relative.
inline double BigLog2(const TBigInt& x) {
    const std::uint32_t n = x.Digits[0];
    double top = x.Digits[n];
    if (n >= 2) top += x.Digits[n - 1] / 2147483648.0;
    return std::log2(top) + 31.0 * (n - 1);
}

// x := 2^k, positive.
inline void BigSetPowerOfTwo(TBigInt& x, std::uint32_t k) {
    const std::uint32_t n = k / 31 + 1;
    x.Digits.assign(n + 1, 0);
    x.Digits[0] = n;
    x.Digits[n] = 1u << (k % 31);
    x.Sign = sgnPositive;
}

// x := 2^bits - 1, positive (bits >= 1).
inline void BigSetAllOnes(TBigInt& x, std::uint32_t bits) {
    const std::uint32_t n = (bits + 30) / 31;
    x.Digits.resize(n + 1);
    x.Digits[0] = n;
    for (std::uint32_t i = 1; i < n; ++i) x.Digits[i] = 0x7FFFFFFFu;
    const std::uint32_t top = bits - 31 * (n - 1);  // 1..31
    x.Digits[n] = top == 31 ? 0x7FFFFFFFu : (1u << top) - 1;
    x.Sign = sgnPositive;
}

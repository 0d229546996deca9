// Helpers shared by the TBigInt source files; not part of the public API.
#pragma once

#include <cstdint>

#include "bigint/BigInt.h"

namespace bigdigits {

constexpr std::uint32_t kBits = 31;
constexpr std::uint32_t kMask = 0x7FFFFFFFu;   // one digit: 2^31 - 1

// Drops high zero digits at or below position `top` (never below count 1),
// then stores the count and sizes the array to exactly count + 1 words.
// Shrinking a std::vector keeps its capacity, so this never allocates.
inline void Trim(TBigInt& x, std::uint32_t top) {
    const std::uint32_t* d = x.Digits.data();
    while (top > 1 && d[top] == 0) --top;
    x.Digits[0] = top;
    x.Digits.resize(top + 1);
}

}  // namespace bigdigits

// Small helpers the engine shares: a word-sized TBigInt written straight into
// a record (reusing its capacity), and an in-place product. Both keep the
// normalised form.
#pragma once
#include <cstdint>

#include "bigint/BigInt.h"

// x := w for 0 <= w < 2^31, positive. No allocation once x has held a value.
inline void SetSmall(TBigInt& x, std::uint32_t w) { BigSetWord(x, w); }

// acc := acc * f; BigMul allows its output to be an input.
inline void MulInPlace(TBigInt& acc, const TBigInt& f) { BigMul(acc, f, acc); }

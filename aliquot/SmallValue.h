// Small helpers the engine shares: a word-sized TBigInt written straight into
// a record (reusing its capacity), and an in-place product through a scratch
// record. Both keep the normalised form.
#pragma once
#include <cstdint>

#include "bigint/BigInt.h"

// x := w for 0 <= w < 2^31, positive. No allocation once x has held a value.
inline void SetSmall(TBigInt& x, std::uint32_t w) {
    x.Digits.resize(2);
    x.Digits[0] = 1;
    x.Digits[1] = w;
    x.Sign = sgnPositive;
}

// acc := acc * f. BigMul needs an output distinct from its inputs, so the
// product goes to scratch and the arrays are swapped; both keep their capacity.
inline void MulInPlace(TBigInt& acc, const TBigInt& f, TBigInt& scratch) {
    BigMul(acc, f, scratch);
    acc.Digits.swap(scratch.Digits);
    acc.Sign = scratch.Sign;
}

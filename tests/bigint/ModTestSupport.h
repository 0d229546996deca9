// Small helpers shared by the division, modular, exponentiation and prime tests.
#pragma once

#include <random>
#include <string>

#include "tests/support/GmpBridge.h"

// Same value, same sign byte and the same digit array, word for word.
inline ::testing::AssertionResult Unchanged(const TBigInt& now, const TBigInt& before) {
    if (now.Sign == before.Sign && now.Digits == before.Digits) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "input changed from " << Text(before) << " to " << Text(now);
}

inline TBigSign SignOf(const mpz_t v) { return mpz_sgn(v) < 0 ? sgnNegative : sgnPositive; }

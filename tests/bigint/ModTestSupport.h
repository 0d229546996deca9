// Small helpers shared by the division, modular, exponentiation and prime tests.
#pragma once

#include <random>
#include <string>

#include "tests/support/GmpBridge.h"

// "-5" is a negative record, "5" a positive one, "-0" a negative zero.
inline TBigInt Big(const std::string& text) {
    const bool neg = !text.empty() && text[0] == '-';
    Mpz v(text.c_str() + (neg ? 1 : 0));
    return ToBig(v.v, neg ? sgnNegative : sgnPositive);
}

// The signed text of a record, with "-0" for a negative zero.
inline std::string Text(const TBigInt& x) {
    Mpz v(x);
    mpz_abs(v.v, v.v);
    std::string s(x.Sign == sgnNegative ? "-" : "");
    return s.append(v.str());
}

// Same value, same sign byte and the same digit array, word for word.
inline ::testing::AssertionResult Unchanged(const TBigInt& now, const TBigInt& before) {
    if (now.Sign == before.Sign && now.Digits == before.Digits) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "input changed from " << Text(before) << " to " << Text(now);
}

inline TBigSign SignOf(const mpz_t v) { return mpz_sgn(v) < 0 ? sgnNegative : sgnPositive; }

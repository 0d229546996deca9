// Internal consistency checks of the integer unit and of its callers.
//
// BIG_CHECK(cond) aborts with the file, line and condition when cond is false,
// in builds that define ALIQUOT_CHECKS (the sanitizer build does: it is
// RelWithDebInfo, where NDEBUG turns plain assert off). In every other build it
// evaluates nothing and costs nothing; the condition is still compiled, so
// names used only in checks raise no unused-variable warnings.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bigint/BigInt.h"

namespace bigcheck {

[[noreturn]] inline void Fail(const char* cond, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, cond);
    std::abort();
}

// The normalised form of a written record: count >= 1, exactly count + 1
// words, every digit below 2^31, no high zero digit, a sign byte of 0 or 1.
inline bool IsNormalised(const TBigInt& x) {
    if (x.Digits.empty()) return false;
    const std::uint32_t n = x.Digits[0];
    if (n < 1 || x.Digits.size() != std::size_t(n) + 1) return false;
    for (std::uint32_t i = 1; i <= n; ++i)
        if (x.Digits[i] >> 31) return false;
    if (n > 1 && x.Digits[n] == 0) return false;
    return x.Sign == sgnNegative || x.Sign == sgnPositive;
}

}  // namespace bigcheck

#ifdef ALIQUOT_CHECKS
#define BIG_CHECK(cond) ((cond) ? void(0) : ::bigcheck::Fail(#cond, __FILE__, __LINE__))
#else
#define BIG_CHECK(cond) ((void)sizeof(!(cond)))
#endif

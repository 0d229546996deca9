#include "qs/QsSquareRoot.h"
#include "bigint/BigWord.h"

#include <map>

bool QsCongruence(const TQsGather& g, const TQsFactorBase& fb, const std::vector<std::vector<std::uint32_t>>& units,
                  const std::vector<std::uint32_t>& dependency, TBigInt& x, TBigInt& y,
                  const std::function<bool()>& poll) {
    std::uint32_t steps = 0;
    auto stop = [&] { return poll && ++steps % 256 == 0 && poll(); };
    const TBigInt& n = fb.N;
    std::vector<std::uint32_t> exponent(fb.Prime.size(), 0);
    std::map<std::uint32_t, std::uint32_t> large;
    std::uint32_t negatives = 0;
    x.Sign = sgnPositive;
    x.Digits = {1, 1};
    for (std::uint32_t u : dependency) {
        for (std::uint32_t ri : units[u]) {
            const TQsRelation& r = g.Relations[ri];
            if (stop()) return false;
            BigMulMod(x, r.Y, n, x);
            for (std::uint32_t f : r.Factors) ++exponent[f];
            if (r.Large != 1) ++large[r.Large];
            if (r.Large2 != 1) ++large[r.Large2];
            negatives += r.Negative;
        }
    }
    if (negatives % 2) return false;
    BigSetWord(y, 1);
    TBigInt factor;
    for (std::size_t i = 0; i < exponent.size(); ++i) {
        if (exponent[i] % 2 || stop()) return false;
        for (std::uint32_t e = 0; e < exponent[i] / 2; ++e) {
            BigMulWordInPlace(y, fb.Prime[i]);
            if (BigBitLength(y) > BigBitLength(n) + 31) BigMod(y, n, y);
        }
    }
    for (const auto& [p, count] : large) {
        if (count % 2) return false;
        for (std::uint32_t e = 0; e < count / 2; ++e) {
            BigMulWordInPlace(y, p);
            if (BigBitLength(y) > BigBitLength(n) + 31) BigMod(y, n, y);
        }
    }
    BigMod(y, n, y);
    return true;
}

void QsIntegerSqrt(const TBigInt& n, TBigInt& root) {
    if (BigCompareWord(n, 2) == crLess) {
        BigCopy(n, root);
        root.Sign = sgnPositive;
        return;
    }
    // start from a power of two at or above sqrt(n)
    const std::uint32_t half = (BigBitLength(n) + 1) / 2;
    TBigInt x;
    BigSetPowerOfTwo(x, half);
    TBigInt q, next;
    for (;;) {
        BigDiv(n, x, q);
        BigAdd(x, q, next);
        BigShiftRightBit(next);
        if (BigCompareAbs(next, x) != crLess) break;
        BigCopy(next, x);
    }
    BigCopy(x, root);
}

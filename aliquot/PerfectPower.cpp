// The k-th root by Newton's method from above: x := ((k-1) x + n div x^(k-1))
// div k decreases while x exceeds the root and stops at floor(n^(1/k)). Only
// prime k need trying (a root for k = ab is also one for a), and only while
// the root may exceed 10000 (n has no smaller prime), so k < log2(n) / 13.
#include "aliquot/PerfectPower.h"
#include "bigint/BigWord.h"

#include "aliquot/SmallValue.h"

namespace {

std::uint32_t BitLength(const TBigInt& n) { return BigBitLength(n); }

void Power(const TBigInt& x, std::uint32_t k, TBigInt& out) {
    BigCopy(x, out);
    for (std::uint32_t i = 1; i < k; ++i) BigMul(out, x, out);
}

// floor(n^(1/k)) into x.
void FloorRoot(const TBigInt& n, std::uint32_t k, std::uint32_t bits, TBigInt& x) {
    // 2^ceil(bits / k) is above the root.
    SetSmall(x, 1);
    for (std::uint32_t i = 0; i < (bits + k - 1) / k; ++i) BigAdd(x, x, x);
    TBigInt power, quotient, next;
    for (;;) {
        Power(x, k - 1, power);
        BigDiv(n, power, quotient);
        BigCopy(x, next);
        BigMulWordInPlace(next, k - 1);
        BigAdd(next, quotient, next);
        std::uint32_t r = 0;
        BigDivWordInPlace(next, k, r);
        if (BigCompareAbs(next, x) != crLess) return;
        std::swap(next, x);
    }
}

}  // namespace

bool PerfectPowerRoot(const TBigInt& n, TBigInt& root) {
    const std::uint32_t bits = BitLength(n);
    TBigInt x, power;
    for (std::uint32_t k = 2; 13 * k < bits; ++k) {
        bool prime = true;
        for (std::uint32_t d = 2; d * d <= k; ++d) prime = prime && k % d != 0;
        if (!prime) continue;
        FloorRoot(n, k, bits, x);
        Power(x, k, power);
        if (BigCompareAbs(power, n) == crEqual) {
            BigCopy(x, root);
            return true;
        }
    }
    return false;
}

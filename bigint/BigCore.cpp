// Record life cycle, sign changes, single-word arithmetic and shifts.
#include <cstdint>

#include "bigint/BigDigits.h"
#include "bigint/BigInt.h"

using namespace bigdigits;

// Clearing keeps the vector's capacity: callers free a record to reset it
// before reuse, and the next result then needs no fresh allocation.
void BigFree(TBigInt& x) { x.Digits.clear(); }

void BigCopy(const TBigInt& src, TBigInt& dst) {
    if (&src == &dst) return;   // copying onto itself is the identity
    dst.Sign = src.Sign;
    const std::uint32_t n = src.Digits[0];
    dst.Digits.assign(src.Digits.begin(), src.Digits.begin() + n + 1);
}

void BigAbs(TBigInt& x) { x.Sign = sgnPositive; }

void BigNegate(TBigInt& x) { x.Sign = x.Sign == sgnNegative ? sgnPositive : sgnNegative; }

// |x| *= w. With w <= 2^31 the final carry is below 2^31 and at most one digit
// is added; a larger w can leave a carry of 32 bits, which is split into two
// digits so that the result stays normalised. w = 0 leaves zero, not a run of
// zero digits.
void BigMulWordInPlace(TBigInt& x, std::uint32_t w) {
    std::uint32_t n = x.Digits[0];
    if (w == 0) {
        x.Digits.resize(2);
        x.Digits[0] = 1;
        x.Digits[1] = 0;
        return;
    }
    x.Digits.resize(n + 3);
    std::uint32_t* d = x.Digits.data();
    std::uint64_t carry = 0;
    for (std::uint32_t i = 1; i <= n; ++i) {
        const std::uint64_t t = std::uint64_t(d[i]) * w + carry;   // < 2^63 + 2^32
        d[i] = std::uint32_t(t) & kMask;
        carry = t >> kBits;
    }
    while (carry != 0) {
        d[++n] = std::uint32_t(carry) & kMask;
        carry >>= kBits;
    }
    d[0] = n;
    x.Digits.resize(n + 1);
}

// |x| div w, remainder |x| mod w. rem < w keeps rem * 2^31 + digit below 2^63.
void BigDivWordInPlace(TBigInt& x, std::uint32_t w, std::uint32_t& r) {
    if (w == 0) throw EBigArgument("division by zero");
    const std::uint32_t n = x.Digits[0];
    std::uint32_t* d = x.Digits.data();
    std::uint64_t rem = 0;
    for (std::uint32_t i = n; i >= 1; --i) {
        const std::uint64_t t = (rem << kBits) | d[i];
        d[i] = std::uint32_t(t / w);
        rem = t % w;
    }
    r = std::uint32_t(rem);
    Trim(x, n);
}

// Least non-negative residue: a negative x with a nonzero remainder r of its
// magnitude has residue w - r.
void BigModWord(const TBigInt& x, std::uint32_t w, std::uint32_t& r) {
    if (w == 0) throw EBigArgument("division by zero");
    const std::uint32_t n = x.Digits[0];
    const std::uint32_t* d = x.Digits.data();
    std::uint64_t rem = 0;
    for (std::uint32_t i = n; i >= 1; --i) rem = ((rem << kBits) | d[i]) % w;
    r = std::uint32_t(rem);
    if (x.Sign == sgnNegative && r != 0) r = w - r;
}

// Each digit takes bit 0 of the digit above it as its bit 30; only the top
// digit can become zero.
void BigShiftRightBit(TBigInt& x) {
    const std::uint32_t n = x.Digits[0];
    std::uint32_t* d = x.Digits.data();
    for (std::uint32_t i = 1; i < n; ++i) d[i] = (d[i] >> 1) | ((d[i + 1] & 1u) << 30);
    d[n] >>= 1;
    if (n > 1 && d[n] == 0) {
        d[0] = n - 1;
        x.Digits.resize(n);
    }
}

void BigShiftRightDigit(TBigInt& x) {
    const std::uint32_t n = x.Digits[0];
    if (n == 1) {
        x.Digits[1] = 0;
        return;
    }
    std::uint32_t* d = x.Digits.data();
    for (std::uint32_t i = 1; i < n; ++i) d[i] = d[i + 1];
    d[0] = n - 1;
    x.Digits.resize(n);
}

// Zero stays zero: shifting it would leave a high zero digit.
void BigShiftLeftDigit(TBigInt& x) {
    const std::uint32_t n = x.Digits[0];
    if (n == 1 && x.Digits[1] == 0) return;
    x.Digits.resize(n + 2);
    std::uint32_t* d = x.Digits.data();
    for (std::uint32_t i = n + 1; i > 1; --i) d[i] = d[i - 1];
    d[1] = 0;
    d[0] = n + 1;
}

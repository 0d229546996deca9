// Schoolbook multiplication and squaring over base-2^31 digits.
//
// The product is formed column by column (product scanning): every digit
// product a_i * b_j with i + j = k is added into one 128-bit accumulator, the
// column's digit is its low 31 bits, and the rest carries into column k + 1.
// Digit products are below 2^62, so the accumulator never overflows for any
// realistic length, and the additions in a column are independent of one
// another, which keeps the multiplier busy instead of waiting on a carry
// chain. Squaring sums each cross product a_i * a_j (i < j) once and doubles
// the column sum before adding the diagonal term, so it needs n(n+1)/2 digit
// products instead of n^2.
//
// Both build the result directly in the output's array, which is resized once
// (std::vector keeps its capacity, so a reused output allocates nothing).
#include <cstdint>
#include <utility>

#include "bigint/BigDigits.h"
#include "bigint/BigInt.h"

using namespace bigdigits;

namespace {

__extension__ typedef unsigned __int128 Acc;

// c[0 .. na+nb-1] := a[0 .. na-1] * b[0 .. nb-1]; c must not overlap a or b.
void MulDigits(const std::uint32_t* a, std::uint32_t na, const std::uint32_t* b, std::uint32_t nb,
               std::uint32_t* c) {
    if (nb == 1) {   // one row: a plain carry chain is cheapest
        const std::uint64_t w = b[0];
        std::uint64_t carry = 0;
        for (std::uint32_t i = 0; i < na; ++i) {
            const std::uint64_t p = a[i] * w + carry;   // < 2^62
            c[i] = std::uint32_t(p) & kMask;
            carry = p >> kBits;
        }
        c[na] = std::uint32_t(carry);
        return;
    }
    const std::uint32_t top = na + nb - 1;   // columns 0 .. top-1, carry into top
    Acc acc = 0;
    for (std::uint32_t k = 0; k < top; ++k) {
        const std::uint32_t lo = k < nb ? 0 : k - nb + 1;
        const std::uint32_t hi = k < na ? k : na - 1;
        const std::uint32_t* pb = b + (k - lo);
        for (std::uint32_t i = lo; i <= hi; ++i, --pb) acc += std::uint64_t(a[i]) * *pb;
        c[k] = std::uint32_t(acc) & kMask;
        acc >>= kBits;
    }
    c[top] = std::uint32_t(acc);   // the product is below 2^(31(na+nb)), so this is a digit
}

// c[0 .. 2n-1] := a[0 .. n-1]^2; c must not overlap a.
void SquareDigits(const std::uint32_t* a, std::uint32_t n, std::uint32_t* c) {
    const std::uint32_t top = 2 * n - 1;
    Acc acc = 0;
    for (std::uint32_t k = 0; k < top; ++k) {
        const std::uint32_t lo = k < n ? 0 : k - n + 1;
        // cross pairs (i, k - i) with i < k - i
        Acc cross = 0;
        std::uint32_t i = lo;
        const std::uint32_t* pj = a + (k - lo);
        for (; 2 * i < k; ++i, --pj) cross += std::uint64_t(a[i]) * *pj;
        acc += cross << 1;
        if ((k & 1u) == 0) acc += std::uint64_t(a[k / 2]) * a[k / 2];
        c[k] = std::uint32_t(acc) & kMask;
        acc >>= kBits;
    }
    c[top] = std::uint32_t(acc);
}

}  // namespace

// Signs multiply as bytes: equal signs give a positive product, otherwise
// negative, so a zero factor with unequal signs gives a negative zero.
void BigMul(const TBigInt& a, const TBigInt& b, TBigInt& c) {
    if (&c == &a || &c == &b) {   // the product is built in c: compute aside, then take it over
        TBigInt t;
        BigMul(a, b, t);
        c = std::move(t);
        return;
    }
    std::uint32_t na = a.Digits[0], nb = b.Digits[0];
    const std::uint32_t* pa = a.Digits.data() + 1;
    const std::uint32_t* pb = b.Digits.data() + 1;
    if (na < nb) {
        std::swap(na, nb);
        std::swap(pa, pb);
    }
    const std::uint32_t n = na + nb;
    c.Digits.resize(n + 1);
    MulDigits(pa, na, pb, nb, c.Digits.data() + 1);
    c.Sign = a.Sign == b.Sign ? sgnPositive : sgnNegative;
    Trim(c, n);
}

void BigSquare(const TBigInt& a, TBigInt& c) {
    if (&c == &a) {
        TBigInt t;
        BigSquare(a, t);
        c = std::move(t);
        return;
    }
    const std::uint32_t n = a.Digits[0];
    c.Digits.resize(2 * n + 1);
    SquareDigits(a.Digits.data() + 1, n, c.Digits.data() + 1);
    c.Sign = sgnPositive;
    Trim(c, 2 * n);
}

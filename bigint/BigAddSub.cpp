// Magnitude comparison, signed addition and subtraction.
//
// Digits are below 2^31, so a digit sum plus a carry fits in 32 bits with the
// carry in bit 31, and a digit difference minus a borrow, taken modulo 2^32,
// has bit 31 set exactly when it went negative.
#include <cstdint>
#include <utility>

#include "bigint/BigDigits.h"
#include "bigint/BigInt.h"

using namespace bigdigits;

// Deciding by the counts first relies on there being no high zero digits.
TCompareResult BigCompareAbs(const TBigInt& a, const TBigInt& b) {
    const std::uint32_t na = a.Digits[0], nb = b.Digits[0];
    if (na > nb) return crGreater;
    if (na < nb) return crLess;
    const std::uint32_t* pa = a.Digits.data();
    const std::uint32_t* pb = b.Digits.data();
    std::uint32_t i = na;
    while (i > 1 && pa[i] == pb[i]) --i;
    if (pa[i] == pb[i]) return crEqual;
    return pa[i] > pb[i] ? crGreater : crLess;
}

namespace {

// c := a + (b with sign bSign). c may be a, b or both: counts and signs are
// read before c is touched, and every position is read from the operands
// before c's digit there is written. The array pointers are taken after the
// resize, which may move the storage of an aliased operand.
//
// The operand with more digits goes first; for unequal signs the one with the
// larger magnitude goes first, and its sign is the result's. Equal magnitudes
// are not swapped, so a cancelling sum takes the first operand's sign.
void AddSigned(const TBigInt* a, TBigSign aSign, const TBigInt* b, TBigSign bSign, TBigInt& c) {
    std::uint32_t na = a->Digits[0], nb = b->Digits[0];
    if (na < nb) {
        std::swap(a, b);
        std::swap(aSign, bSign);
        std::swap(na, nb);
    }
    if (aSign == bSign) {
        c.Digits.resize(na + 2);
        const std::uint32_t* pa = a->Digits.data();
        const std::uint32_t* pb = b->Digits.data();
        std::uint32_t* pc = c.Digits.data();
        std::uint32_t carry = 0;
        std::uint32_t i = 1;
        for (; i <= nb; ++i) {
            const std::uint32_t s = pa[i] + pb[i] + carry;
            pc[i] = s & kMask;
            carry = s >> kBits;
        }
        for (; i <= na; ++i) {
            const std::uint32_t s = pa[i] + carry;
            pc[i] = s & kMask;
            carry = s >> kBits;
        }
        pc[na + 1] = carry;
        c.Sign = aSign;
        Trim(c, na + 1);
        return;
    }
    if (BigCompareAbs(*b, *a) == crGreater) {   // counts are equal here
        std::swap(a, b);
        std::swap(aSign, bSign);
    }
    c.Digits.resize(na + 1);
    const std::uint32_t* pa = a->Digits.data();
    const std::uint32_t* pb = b->Digits.data();
    std::uint32_t* pc = c.Digits.data();
    std::uint32_t borrow = 0;
    std::uint32_t i = 1;
    for (; i <= nb; ++i) {
        const std::uint32_t s = pa[i] - pb[i] - borrow;
        pc[i] = s & kMask;
        borrow = s >> kBits;
    }
    for (; i <= na; ++i) {
        const std::uint32_t s = pa[i] - borrow;
        pc[i] = s & kMask;
        borrow = s >> kBits;
    }
    c.Sign = aSign;
    Trim(c, na);
}

TBigSign Opposite(TBigSign s) { return s == sgnNegative ? sgnPositive : sgnNegative; }

}  // namespace

void BigAdd(const TBigInt& a, const TBigInt& b, TBigInt& c) { AddSigned(&a, a.Sign, &b, b.Sign, c); }

// a - b is a + (-b). The negated sign is passed along instead of being written
// into b, so b is never changed, and even the aliased forms the interface
// rules out (b being a or c) give the true difference.
void BigSub(const TBigInt& a, TBigInt& b, TBigInt& c) { AddSigned(&a, a.Sign, &b, Opposite(b.Sign), c); }

// |x| -= |y| with |x| >= |y|. The borrow runs through to x's top digit.
void BigSubAbsInPlace(TBigInt& x, const TBigInt& y) {
    const std::uint32_t nx = x.Digits[0], ny = y.Digits[0];
    std::uint32_t* px = x.Digits.data();
    const std::uint32_t* py = y.Digits.data();
    std::uint32_t borrow = 0;
    std::uint32_t i = 1;
    for (; i <= ny; ++i) {
        const std::uint32_t s = px[i] - py[i] - borrow;
        px[i] = s & kMask;
        borrow = s >> kBits;
    }
    for (; i <= nx && borrow != 0; ++i) {
        const std::uint32_t s = px[i] - borrow;
        px[i] = s & kMask;
        borrow = s >> kBits;
    }
    Trim(x, nx);
}

// Reduced products and squares, greatest common divisor, modular inverse.
// Every reduction is a Euclidean division, so every remainder is non-negative.
#include <cstdint>
#include <utility>

#include "bigint/BigInt.h"

namespace {

bool IsZero(const TBigInt& x) { return x.Digits[0] == 1 && x.Digits[1] == 0; }
bool IsOne(const TBigInt& x) { return x.Digits[0] == 1 && x.Digits[1] == 1; }

// The full product of a reduction, kept per thread so that the hot squarings of
// the factor search and of the probable-prime test do not allocate.
TBigInt& ProductScratch() {
    thread_local TBigInt p;
    return p;
}

}  // namespace

// The product lands in the scratch record first, so r may be a or b.
void BigMulMod(const TBigInt& a, const TBigInt& b, const TBigInt& m, TBigInt& r) {
    TBigInt& p = ProductScratch();
    BigMul(a, b, p);
    BigMod(p, m, r);
}

void BigSquareMod(const TBigInt& a, const TBigInt& m, TBigInt& r) {
    TBigInt& p = ProductScratch();
    BigSquare(a, p);
    BigMod(p, m, r);
}

// Euclid's remainder sequence. The result is a copy of an operand, keeping its
// sign, when no remainder is ever taken (equal magnitudes, or a zero second
// operand) or when the smaller operand divides the larger; otherwise it is a
// remainder and positive.
void BigGcd(const TBigInt& a, const TBigInt& b, TBigInt& g) {
    const TCompareResult c = BigCompareAbs(a, b);
    if (c == crEqual) {
        BigCopy(a, g);
        return;
    }
    const TBigInt& big = c == crGreater ? a : b;
    const TBigInt& small = c == crGreater ? b : a;
    TBigInt x, y, t;
    BigCopy(big, x);
    BigCopy(small, y);
    while (!IsZero(y)) {
        BigMod(x, y, t);
        std::swap(x, y);   // x := y
        std::swap(y, t);   // y := x mod y
    }
    std::swap(g, x);
}

// Extended Euclid on (m, a), run only after the gcd test, so inv is written
// only when the inverse exists. inv and s are the Bezout coefficients of a in
// the two newest remainders: inv * a = r0 (mod m), s * a = r1 (mod m).
void BigModInverse(const TBigInt& a, const TBigInt& m, TBigInt& inv) {
    TBigInt g;
    BigGcd(a, m, g);
    if (!IsOne(g)) return;

    TBigInt r0, r1, k, r2, s, ks, next;
    BigCopy(m, r0);
    BigCopy(a, r1);
    inv.Sign = sgnPositive;
    inv.Digits.assign({1, 0});
    s.Digits.assign({1, 1});
    do {
        BigDivMod(r0, r1, k, r2);
        std::swap(r0, r1);   // r0 := r1
        std::swap(r1, r2);   // r1 := r0 mod r1
        BigMul(s, k, ks);
        BigSub(inv, ks, next);   // next := inv - s * k
        std::swap(inv, s);       // inv := s
        std::swap(s, next);      // s := old inv - s * k
    } while (!IsZero(r1));

    if (inv.Sign == sgnNegative) BigAdd(m, inv, inv);
    // For m = 1 and a = 1 the sequence ends at once with the coefficient 1;
    // every residue modulo 1 is 0.
    if (BigCompareAbs(inv, m) != crLess) inv.Digits.assign({1, 0});
}

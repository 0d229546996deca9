/*
 * Recomputes Y^2 - kN and multiplies the factors back together in exact big-integer arithmetic,
 * then compares sign and magnitude separately, the product being kept positive.
 */
#include "qs/QsRelation.h"
#include "bigint/BigWord.h"

bool QsRelationHolds(const TQsFactorBase& fb, const TQsRelation& r) {
    TBigInt value, product;
    BigSquare(r.Y, value);
    TBigInt kn = fb.KN;
    BigSub(value, kn, value);
    product.Sign = sgnPositive;
    product.Digits = {1, 1};
    for (std::uint32_t index : r.Factors) {
        if (index >= fb.Prime.size()) return false;
        BigMulWordInPlace(product, fb.Prime[index]);
    }
    BigMulWordInPlace(product, r.Large);
    BigMulWordInPlace(product, r.Large2);
    bool valueZero = BigIsZero(value);
    // A zero difference is refused, even where a zero Large would make the product match it.
    if (valueZero) return false;
    bool valueNegative = value.Sign == sgnNegative;
    return valueNegative == r.Negative && BigCompareAbs(value, product) == crEqual;
}

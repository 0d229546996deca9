/*
 * Classifies a term by its factorisation and renders the result as text. DriverOf gathers the
 * exact odd prime powers dividing M = 2^(a+1) - 1 and decides the kind by counting twos in their
 * divisor sums, so σ of the whole term is never formed. DriverLabel puts the kind before
 * DriverText's product.
 */
#include "aliquot/Driver.h"

#include <algorithm>

#include "aliquot/SmallValue.h"
#include "aliquot/TrialDivision.h"

namespace {

// The exponent of 2 in x (x not 0); x is consumed.
std::int32_t TwoAdicValuation(TBigInt& x) {
    std::int32_t k = 0;
    // Zero is never odd, so the loop would not end on it.
    for (; !BigIsOdd(x); ++k) BigShiftRightBit(x);
    return k;
}

std::string PowerText(const TBigInt& p, std::int32_t e) {
    std::string text;
    BigToDecimal(p, text);
    if (e > 1) {
        text += '^';
        text += std::to_string(e);
    }
    return text;
}

}  // namespace

TDriver DriverOf(const TTermFactors& factors) {
    TDriver driver;
    const auto two = std::find_if(factors.begin(), factors.end(),
                                  [](const TPrimePower& f) { return BigCompareWord(f.Prime, 2) == crEqual; });
    if (two == factors.end()) return driver;  // odd, or the term 1
    const std::int32_t a = two->Exponent;
    driver.TwoExponent = a;

    // M = 2^(a+1) - 1: no odd prime power above M can divide it.
    TBigInt mersenne;
    // A string of a+1 binary ones is M: a = 3 gives "1111", which is 15.
    BigFromBinary(std::string(static_cast<std::size_t>(a) + 1, '1'), mersenne);
    TBigInt power, rest, sum;
    std::int32_t twosInSigmaV = 0;
    for (const TPrimePower& f : factors) {
        if (&f == &*two || BigCompareAbs(f.Prime, mersenne) == crGreater) continue;
        SetSmall(power, 1);
        // Stops once the power passes M, so a large exponent builds no huge number; a power still
        // within M is the full p^e.
        for (std::int32_t e = 0; e < f.Exponent && BigCompareAbs(power, mersenne) != crGreater; ++e)
            MulInPlace(power, f.Prime);
        if (BigCompareAbs(power, mersenne) == crGreater) continue;
        BigMod(mersenne, power, rest);
        if (!BigIsZero(rest)) continue;
        driver.Odd.push_back(f);
        PrimePowerSum(f.Prime, f.Exponent, sum);
        twosInSigmaV += TwoAdicValuation(sum);
    }
    std::sort(driver.Odd.begin(), driver.Odd.end(), [](const TPrimePower& x, const TPrimePower& y) {
        return BigCompareAbs(x.Prime, y.Prime) == crLess;
    });
    // Exponents of two add over the product: for 2^3 * 3 * 5, σ(3) = 4 and σ(5) = 6 give 2 + 1 = 3
    // >= 3, a driver.
    driver.Kind = twosInSigmaV >= a ? TDriverKind::Driver : TDriverKind::Guide;
    return driver;
}

std::string DriverText(const TDriver& driver) {
    if (driver.Kind == TDriverKind::None) return "";
    TBigInt two;
    SetSmall(two, 2);
    std::string text = PowerText(two, driver.TwoExponent);
    for (const TPrimePower& f : driver.Odd) text += " * " + PowerText(f.Prime, f.Exponent);
    return text;
}

std::string DriverLabel(const TDriver& driver) {
    switch (driver.Kind) {
        case TDriverKind::Driver: return "driver " + DriverText(driver);
        case TDriverKind::Guide: return "guide " + DriverText(driver);
        case TDriverKind::None: break;
    }
    return "none";
}

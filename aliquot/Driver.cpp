#include "aliquot/Driver.h"

#include "aliquot/SmallValue.h"
#include "aliquot/TrialDivision.h"

namespace {

bool IsZero(const TBigInt& x) { return x.Digits[0] == 1 && x.Digits[1] == 0; }

// The exponent of 2 in x (x not 0).
std::int32_t TwoAdicValuation(const TBigInt& x) {
    std::int32_t k = 0;
    std::uint32_t i = 1;
    while (x.Digits[i] == 0) {
        k += 31;
        ++i;
    }
    for (std::uint32_t d = x.Digits[i]; (d & 1u) == 0; d >>= 1) ++k;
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

TDriver DriverOf(const std::vector<TPrimePower>& factors) {
    TDriver driver;
    if (factors.empty() || factors.front().Prime.Digits[0] != 1 || factors.front().Prime.Digits[1] != 2)
        return driver;  // odd, or the term 1
    const std::int32_t a = factors.front().Exponent;
    driver.TwoExponent = a;

    // M = 2^(a+1) - 1: no odd prime above M can divide it.
    TBigInt mersenne;
    BigFromBinary(std::string(static_cast<std::size_t>(a) + 1, '1'), mersenne);
    TBigInt power, scratch, rest, sum;
    std::int32_t twosInSigmaV = 0;
    for (std::size_t i = 1; i < factors.size(); ++i) {
        const TPrimePower& f = factors[i];
        if (BigCompareAbs(f.Prime, mersenne) == crGreater) break;  // ascending: the rest are larger too
        SetSmall(power, 1);
        for (std::int32_t e = 0; e < f.Exponent && BigCompareAbs(power, mersenne) != crGreater; ++e)
            MulInPlace(power, f.Prime, scratch);
        if (BigCompareAbs(power, mersenne) == crGreater) continue;
        BigMod(mersenne, power, rest);
        if (!IsZero(rest)) continue;
        driver.Odd.push_back(f);
        PrimePowerSum(f.Prime, f.Exponent, sum);
        twosInSigmaV += TwoAdicValuation(sum);
    }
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

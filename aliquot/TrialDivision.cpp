#include "aliquot/TrialDivision.h"

#include <vector>

#include "aliquot/SmallValue.h"
#include "factor/PrimeWord.h"
#include "run/TermFactors.h"

namespace {

// The trial divisors: the odd primes from 3 up to the last prime below 10000,
// found by stepping from prime to prime with the exact word test (3 itself is
// taken untested). The list is the same for every term, so it is built once.
const std::vector<std::uint32_t>& TrialPrimes() {
    static const std::vector<std::uint32_t> primes = [] {
        std::vector<std::uint32_t> list;
        std::uint32_t d = 3;
        while (d <= 10000) {
            list.push_back(d);
            d += 2;
            while (!IsPrimeWord(d)) ++d;
        }
        return list;
    }();
    return primes;
}

}  // namespace

// p^(e+1) by e + 1 multiplications, less 1, divided exactly by p - 1.
void PrimePowerSum(const TBigInt& p, std::int32_t e, TBigInt& out) {
    TBigInt one, power, pMinus1;
    SetSmall(one, 1);
    SetSmall(power, 1);
    for (std::int32_t i = 0; i <= e; ++i) MulInPlace(power, p);
    BigSub(power, one, power);
    BigSub(p, one, pMinus1);
    BigDiv(power, pMinus1, out);
}

// Every term runs through all trial primes: no cut-off at the square root and
// no early end at a cofactor of 1. The cofactor shrinks in place by words; only
// the prime-power sums use full multiplication and division.
//
// RhoConstant afterwards: the largest odd trial prime dividing n, less 1; else,
// for even n, 2^(k+1) - 1 with k the exponent of 2; else unchanged.
void TrialDivision(TSequenceRun& run) {
    TBigInt sum;
    std::uint32_t r = 0;

    SetSmall(run.Factor, 2);
    std::uint32_t k = 0;
    for (BigModWord(run.Cofactor, 2, r); r == 0; BigModWord(run.Cofactor, 2, r)) {
        BigDivWordInPlace(run.Cofactor, 2, r);
        ++k;
    }
    if (k > 0) {
        AddPrimePower(run.Factors, 2u, static_cast<std::int32_t>(k));
        // 1 + 2 + ... + 2^k = 2^(k+1) - 1: no division needed.
        BigSetAllOnes(run.RhoConstant, k + 1);
        MulInPlace(run.SigmaProduct, run.RhoConstant);
    }

    for (std::uint32_t d : TrialPrimes()) {
        SetSmall(run.Factor, d);
        BigModWord(run.Cofactor, d, r);
        if (r != 0) continue;
        std::int32_t e = 0;
        do {
            BigDivWordInPlace(run.Cofactor, d, r);
            ++e;
            BigModWord(run.Cofactor, d, r);
        } while (r == 0);
        AddPrimePower(run.Factors, run.Factor, e);
        PrimePowerSum(run.Factor, e, sum);
        MulInPlace(run.SigmaProduct, sum);
        SetSmall(run.RhoConstant, d - 1);
    }
}

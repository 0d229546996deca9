#include "aliquot/CofactorCompletion.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "aliquot/SmallValue.h"
#include "aliquot/TrialDivision.h"
#include "factor/FactorRho.h"
#include "run/DivisorList.h"

namespace {

// Scratch records of one call, made once and reused by every pass.
struct TScratch {
    TBigInt one, zero, sum, product, quotient, remainder;
    std::string text;
    TScratch() {
        SetSmall(one, 1);
        SetSmall(zero, 0);
    }
};

void WriteAbortLines(TEngineHost& host, const TBigInt& cofactor, std::string& text) {
    host.AppendLine("Abbruch");
    BigToDecimal(cofactor, text);
    host.AppendLine("Restzahl = " + text);
}

// Divides p out of run.Cofactor while it divides, one entry per division.
// Returns the number of divisions.
std::int32_t DivideOut(TSequenceRun& run, const TBigInt& p, TScratch& s) {
    std::int32_t e = 0;
    for (;;) {
        BigDivMod(run.Cofactor, p, s.quotient, s.remainder);
        if (BigCompareAbs(s.remainder, s.zero) != crEqual) return e;
        run.Cofactor.Digits.swap(s.quotient.Digits);
        run.Cofactor.Sign = s.quotient.Sign;
        AppendDivisorEntry(run.DivisorList, p);
        ++e;
    }
}

// Divides every power of the prime p out of the cofactor, listing each
// division, and multiplies SigmaProduct by 1 + p + ... + p^e.
void AccountPrime(TSequenceRun& run, const TBigInt& p, TScratch& s) {
    const std::int32_t e = DivideOut(run, p, s);
    PrimePowerSum(p, e, s.sum);
    MulInPlace(run.SigmaProduct, s.sum, s.product);
}

// The distinct prime factors of g in ascending order, found with searches of
// their own. g is composite and free of prime factors up to 10000, and so is
// every piece it splits into, which is what the probable-prime test and the
// search require. The inner searches keep a constant of their own, so the
// run's RhoConstant, DivisorList and Factor stay as they are; they show their
// batches through the run's counter. They start one above the constant that
// caught g: under that constant every prime of g falls in the same batch
// again, and the first attempt would only find g whole. Returns false when the
// run was asked to end at one of their checkpoints.
bool SplitIntoPrimes(const TBigInt& g, std::vector<TBigInt>& primes, TSequenceRun& run, TEngineHost& host,
                     const TBigInt& one) {
    TBigInt start, constant, piece;
    BigAdd(run.RhoConstant, one, start);
    std::vector<TBigInt> pending(1);
    BigCopy(g, pending[0]);
    while (!pending.empty()) {
        TBigInt m = std::move(pending.back());
        pending.pop_back();
        bool prime = false;
        BigIsProbablePrime(m, 3, prime);
        if (prime) {
            primes.push_back(std::move(m));
            continue;
        }
        BigCopy(start, constant);
        switch (SearchFactorRho(m, run.BatchCounter, constant, piece, host)) {
            case roAborted:
                return false;
            case roFactor:
                pending.push_back(piece);
                BigDiv(m, piece, m);
                break;
            case roJudgedPrime:
                // The search's own test judged m prime where the test above
                // did not: m goes back to be tested afresh.
                break;
        }
        pending.push_back(std::move(m));
    }
    std::sort(primes.begin(), primes.end(),
              [](const TBigInt& a, const TBigInt& b) { return BigCompareAbs(a, b) == crLess; });
    primes.erase(std::unique(primes.begin(), primes.end(),
                             [](const TBigInt& a, const TBigInt& b) { return BigCompareAbs(a, b) == crEqual; }),
                 primes.end());
    return true;
}

}  // namespace

// Until the cofactor is 1: a single-probe test; a cofactor that passes is the
// last prime factor (a composite that passes is taken as prime too). Otherwise
// the search finds a divisor g, which is tested before anything is written:
// a prime g is divided out with its full multiplicity; a composite one (a
// batch that caught several primes at once) is split first and its primes
// are accounted in ascending order. RhoConstant follows the divisor sum after
// every prime accounted for here, so a second search in the same term starts
// from it.
bool CompleteCofactor(TSequenceRun& run, TEngineHost& host) {
    TScratch s;
    for (;;) {
        if (BigCompareAbs(run.Cofactor, s.one) == crEqual) return true;

        bool prime = false;
        BigIsProbablePrime(run.Cofactor, 1, prime);
        if (prime) {
            AppendDivisorEntry(run.DivisorList, run.Cofactor);
            PrimePowerSum(run.Cofactor, 1, s.sum);
            MulInPlace(run.SigmaProduct, s.sum, s.product);
            BigCopy(run.SigmaProduct, run.RhoConstant);
            return true;
        }

        // Only an odd first term without small prime factors reaches the
        // search before any value has been given to the constant.
        if (run.RhoConstant.Digits.empty()) SetSmall(run.RhoConstant, 1);
        const TRhoOutcome outcome =
            SearchFactorRho(run.Cofactor, run.BatchCounter, run.RhoConstant, run.Factor, host);
        if (outcome == roAborted) {
            WriteAbortLines(host, run.Cofactor, s.text);
            return false;
        }
        // The search's own (three-probe) prime verdict on a number the single
        // probe proved composite: test the cofactor again with new bases.
        if (outcome == roJudgedPrime) continue;

        bool factorPrime = false;
        BigIsProbablePrime(run.Factor, 3, factorPrime);
        if (factorPrime) {
            AccountPrime(run, run.Factor, s);
        } else {
            std::vector<TBigInt> primes;
            if (!SplitIntoPrimes(run.Factor, primes, run, host, s.one)) {
                WriteAbortLines(host, run.Cofactor, s.text);
                return false;
            }
            for (const TBigInt& p : primes) {
                BigCopy(p, run.Factor);
                AccountPrime(run, run.Factor, s);
            }
        }
        BigCopy(run.SigmaProduct, run.RhoConstant);
    }
}

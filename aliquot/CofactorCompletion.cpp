#include "aliquot/CofactorCompletion.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "aliquot/SmallValue.h"
#include "aliquot/TrialDivision.h"
#include "factor/FactorRho.h"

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

void AppendEntry(std::string& list, const TBigInt& p, std::string& text) {
    BigToDecimal(p, text);
    list += text;
    list += ", ";
}

void WriteAbortLines(TWindowOps& ui, const TBigInt& cofactor, std::string& text) {
    ui.AppendLine("Abbruch");
    BigToDecimal(cofactor, text);
    ui.AppendLine("Restzahl = " + text);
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
        AppendEntry(run.DivisorList, p, s.text);
        ++e;
    }
}

// SigmaProduct *= 1 + p + ... + p^e.
void AccountPrimePower(TSequenceRun& run, const TBigInt& p, std::int32_t e, TScratch& s) {
    PrimePowerSum(p, e, s.sum);
    MulInPlace(run.SigmaProduct, s.sum, s.product);
}

// The distinct prime factors of g in ascending order, found with searches of
// their own. g is composite and free of prime factors up to 10000, and so is
// every piece it splits into, which is what the probable-prime test and the
// search require. The inner searches work on a record of their own, so the
// run's RhoConstant, DivisorList and Factor stay as they are; they show their
// batches through the run's counter. They start one above the constant that
// caught g: under that constant every prime of g falls in the same batch
// again, and the first attempt would only find g whole. Returns false when the
// run was aborted at one of their progress points.
bool SplitIntoPrimes(const TBigInt& g, std::vector<TBigInt>& primes, TSequenceRun& run, TWindowOps& ui,
                     const TBigInt& one) {
    TSequenceRun inner;
    TBigInt constant;
    BigAdd(run.RhoConstant, one, constant);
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
        inner.DivisorList.clear();
        BigCopy(constant, inner.RhoConstant);
        FindFactorRho(m, run.BatchCounter, inner.RhoConstant, inner, ui);
        if (Stopped) return false;
        if (!inner.DivisorList.empty()) {
            pending.emplace_back();
            BigCopy(inner.Factor, pending.back());
        }
        // Without a factor the search judged m prime where the test above did
        // not: m goes back to be tested afresh.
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
// the search splits a factor g off, and g is accounted with its full
// multiplicity. RhoConstant follows the divisor sum after every prime factor
// accounted for here, so a second search in the same term starts from it.
void CompleteCofactor(TSequenceRun& run, TWindowOps& ui) {
    TScratch s;
    for (;;) {
        if (BigCompareAbs(run.Cofactor, s.one) == crEqual) return;

        bool prime = false;
        BigIsProbablePrime(run.Cofactor, 1, prime);
        if (prime) {
            AppendEntry(run.DivisorList, run.Cofactor, s.text);
            AccountPrimePower(run, run.Cofactor, 1, s);
            BigCopy(run.SigmaProduct, run.RhoConstant);
            return;
        }

        // Only an odd first term without small prime factors reaches the
        // search before any value has been given to the constant.
        if (run.RhoConstant.Digits.empty()) SetSmall(run.RhoConstant, 1);
        const std::size_t listBefore = run.DivisorList.size();
        FindFactorRho(run.Cofactor, run.BatchCounter, run.RhoConstant, run, ui);
        if (Stopped) {
            WriteAbortLines(ui, run.Cofactor, s.text);
            return;
        }
        // A return without a factor and without an abort is the search's own
        // (three-probe) prime verdict on a number the single probe proved
        // composite; Factor is stale then. Test the cofactor again with new bases.
        if (run.DivisorList.size() == listBefore) continue;

        // The search divided the cofactor by g = Factor once and listed g once.
        bool factorPrime = false;
        BigIsProbablePrime(run.Factor, 3, factorPrime);
        if (factorPrime) {
            std::int32_t e = 1 + DivideOut(run, run.Factor, s);
            AccountPrimePower(run, run.Factor, e, s);
        } else {
            // One batch caught several primes at once. Undo the search's
            // division and entry, then account each prime of g, ascending,
            // with its multiplicity in the whole cofactor.
            run.DivisorList.resize(listBefore);
            MulInPlace(run.Cofactor, run.Factor, s.product);
            std::vector<TBigInt> primes;
            if (!SplitIntoPrimes(run.Factor, primes, run, ui, s.one)) {
                WriteAbortLines(ui, run.Cofactor, s.text);
                return;
            }
            for (const TBigInt& p : primes) {
                BigCopy(p, run.Factor);
                std::int32_t e = DivideOut(run, run.Factor, s);
                AccountPrimePower(run, run.Factor, e, s);
            }
        }
        BigCopy(run.SigmaProduct, run.RhoConstant);
        if (Stopped) return;
    }
}

#include "aliquot/Worklist.h"

#include <algorithm>
#include <string>
#include <utility>

#include "aliquot/SmallValue.h"
#include "aliquot/TrialDivision.h"
#include "factor/FactorRho.h"
#include "factor/PrimeCertainty.h"
#include "run/TermFactors.h"

namespace {

// The engine host as a splitter's host: with stages shown, every checkpoint
// is a stage checkpoint; otherwise a rho progress point shows its batch count
// (the progress label) and every other checkpoint shows nothing.
class TEngineSplitHost : public TSplitHost {
public:
    TEngineSplitHost(TEngineHost& host, bool showsStages) : host_(host), showsStages_(showsStages) {}
    bool Checkpoint(const TSplitProgress& progress) override {
        if (showsStages_) return host_.StageCheckpoint(progress);
        if (progress.Stage == TSplitProgress::stRho && progress.Batches != 0) return host_.Checkpoint(progress.Batches);
        return host_.Checkpoint();
    }

private:
    TEngineHost& host_;
    bool showsStages_;
};

// A probe's "composite" is certain; its "prime" is only taken once confirmed.
// The pieces are odd and free of primes up to 10000, as the probe needs.
bool Confirmed(const TBigInt& m) {
    bool prime = false;
    BigIsProbablePrime(m, 1, prime);
    return prime && ConfirmPrime(m);
}

bool Less(const TBigInt& a, const TBigInt& b) { return BigCompareAbs(a, b) == crLess; }
bool Equal(const TBigInt& a, const TBigInt& b) { return BigCompareAbs(a, b) == crEqual; }

// The distinct primes of piece, ascending. Each piece is confirmed or split by
// the first splitter that finds something; both parts of a split are pieces
// again. False when a splitter was asked to end the run.
bool PrimesOf(const TBigInt& piece, const std::vector<TSplitter>& splitters, TSplitHost& host,
              std::vector<TBigInt>& primes) {
    std::vector<TBigInt> pending(1);
    BigCopy(piece, pending[0]);
    TBigInt factor;
    while (!pending.empty()) {
        TBigInt m = std::move(pending.back());
        pending.pop_back();
        if (Confirmed(m)) {
            primes.push_back(std::move(m));
            continue;
        }
        TSplitOutcome outcome = spNothing;
        for (const TSplitter& split : splitters) {
            outcome = split(m, host, factor);
            if (outcome != spNothing) break;
        }
        if (outcome == spAborted) return false;
        if (outcome == spFactor) {
            pending.push_back(factor);
            BigDiv(m, factor, m);
        }
        pending.push_back(std::move(m));  // spNothing: tested afresh
    }
    std::sort(primes.begin(), primes.end(), Less);
    primes.erase(std::unique(primes.begin(), primes.end(), Equal), primes.end());
    return true;
}

struct TScratch {
    TBigInt quotient, remainder, sum;
    std::string text;
};

// The entry just added moved to its place among the entries from `first` on
// (ascending, those before it).
void PlaceLast(TTermFactors& factors, std::size_t first) {
    const auto last = factors.end() - 1;
    const auto place = std::upper_bound(factors.begin() + std::ptrdiff_t(first), last, *last,
                                        [](const TPrimePower& a, const TPrimePower& b) { return Less(a.Prime, b.Prime); });
    std::rotate(place, last, factors.end());
}

// Divides every power of the prime p out of the cofactor and enters p^e
// (at its place from `first` on, when `first` is given).
void EnterPrime(TSequenceRun& run, const TBigInt& p, TScratch& s, const std::size_t* first) {
    std::int32_t e = 0;
    for (;;) {
        BigDivMod(run.Cofactor, p, s.quotient, s.remainder);
        if (!BigIsZero(s.remainder)) break;
        std::swap(run.Cofactor, s.quotient);
        ++e;
    }
    AddPrimePower(run.Factors, p, e);
    if (first) PlaceLast(run.Factors, *first);
    PrimePowerSum(p, e, s.sum);
    MulInPlace(run.SigmaProduct, s.sum);
}

bool Abort(TEngineHost& host, const TSequenceRun& run, TScratch& s) {
    host.AppendLine("Abbruch");
    BigToDecimal(run.Cofactor, s.text);
    host.AppendLine("Restzahl = " + s.text);
    return false;
}

}  // namespace

TSplitOutcome SplitByRho(const TBigInt& n, TSplitHost& host, TBigInt& factor, std::int32_t& counter,
                         TBigInt& constant) {
    TRhoHost rhoHost(host);
    switch (SearchFactorRho(n, counter, constant, factor, rhoHost)) {
        case roFactor:
            return spFactor;
        case roAborted:
            return spAborted;
        case roJudgedPrime:
            break;
    }
    return spNothing;
}

bool WorkCofactor(TSequenceRun& run, TEngineHost& host, const TWorkPlan& plan) {
    TScratch s;
    TEngineSplitHost splitHost(host, plan.showsStages);
    std::vector<TBigInt> primes;
    const std::size_t firstEntry = run.Factors.size();   // the cofactor's primes from here on
    const std::size_t* ascendingFrom = plan.primesAscending ? &firstEntry : nullptr;
    for (;;) {
        if (BigIsOne(run.Cofactor)) return true;
        if (Confirmed(run.Cofactor)) {
            AddPrimePower(run.Factors, run.Cofactor, 1);
            if (ascendingFrom) PlaceLast(run.Factors, firstEntry);
            PrimePowerSum(run.Cofactor, 1, s.sum);
            MulInPlace(run.SigmaProduct, s.sum);
            if (plan.constantFollowsSigma) BigCopy(run.SigmaProduct, run.RhoConstant);
            return true;
        }

        primes.clear();
        if (plan.whole) {
            const TSplitOutcome outcome = plan.whole(run.Cofactor, splitHost, run.Factor);
            if (outcome == spAborted) return Abort(host, run, s);
            // The search gives nothing only for a confirmed prime, which the
            // test above never fails; should it come, test afresh.
            if (outcome == spNothing) continue;
            if (!PrimesOf(run.Factor, plan.pieces, splitHost, primes)) return Abort(host, run, s);
        } else if (!PrimesOf(run.Cofactor, plan.pieces, splitHost, primes)) {
            return Abort(host, run, s);
        }
        for (const TBigInt& p : primes) {
            BigCopy(p, run.Factor);
            EnterPrime(run, run.Factor, s, ascendingFrom);
        }
        if (plan.constantFollowsSigma) BigCopy(run.SigmaProduct, run.RhoConstant);
    }
}

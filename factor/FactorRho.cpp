#include "factor/FactorRho.h"

#include <cstdint>

#include "bigint/BigCheck.h"
#include "factor/PrimeCertainty.h"
#include "factor/RhoArithmetic.h"
#include "run/TermFactors.h"

namespace {

// Batches hold at most this many steps; each ends with one gcd.
constexpr std::int32_t BatchSteps = 1024;
// A progress point every this many batches.
constexpr std::int32_t BatchesPerProgressPoint = 8;
// The skip phase of a stage collects nothing, so it has no batches; it gets
// a checkpoint (without a progress value) after every this many steps, the
// same distance in steps as between two progress points.
constexpr std::int32_t SkipStepsPerCheckpoint = BatchSteps * BatchesPerProgressPoint;
// The last stage length that doubling keeps inside a signed 32-bit count.
// From there on stages keep this length, so the search still reaches its
// progress points and stays abortable.
constexpr std::int32_t LongestStage = std::int32_t{1} << 30;

// The search's working records, made once per call: the arithmetic modulo N
// (x, y, q and c in Montgomery form, see RhoArithmetic.h), the last gcd and
// the constant 1.
struct TRhoScratch {
    TRhoArithmetic a;
    TBigInt g;
    TBigInt one;
};

// x = y = 0, q = g = 1, and c taken modulo N into the arithmetic's form.
void StartSearch(const TBigInt& N, const TBigInt& c, TRhoScratch& s) {
    RhoSetup(s.a, N, c);
    BigFromDecimal("1", s.one);
    BigFromDecimal("1", s.g);
    s.g.Digits.reserve(N.Digits.size());
}

inline void SaveStageStart(TRhoScratch& s) { RhoSaveStart(s.a); }
// `steps` steps x := x^2 + c mod N.
inline void RhoSteps(TRhoScratch& s, std::int32_t steps) { RhoSkip(s.a, steps); }
// `steps` steps, each followed by q := q * (y - x) mod N.
inline void CollectSteps(TRhoScratch& s, std::int32_t steps) { RhoCollect(s.a, steps); }
inline void BatchGcd(const TBigInt& N, TRhoScratch& s) { RhoProductGcd(s.a, N, s.g); }
inline bool GcdIsOne(const TRhoScratch& s) { return BigCompareAbs(s.g, s.one) == crEqual; }
inline bool GcdIsN(const TBigInt& N, const TRhoScratch& s) { return BigCompareAbs(s.g, N) == crEqual; }

// For the checks: g divides N with 1 < g < N.
bool IsProperDivisor(const TBigInt& g, const TBigInt& N) {
    TBigInt rest;
    if (BigCompareWord(g, 1) != crGreater || BigCompareAbs(g, N) != crLess) return false;
    BigMod(N, g, rest);
    return BigIsZero(rest);
}

// A failed attempt: the next one goes on from the current x with c + 1.
void RaiseConstant(TBigInt& c, TRhoScratch& s) {
    BigAdd(c, s.one, c);
    RhoRaiseConstant(s.a);
    RhoResetProduct(s.a);
    BigCopy(s.one, s.g);
}

}  // namespace

// Brent's cycle search: stage r compares the steps r+1 .. 2r after the saved
// value y with y, after skipping the first r. The differences are multiplied
// together modulo N and one gcd per batch of min(1024, r) steps tells whether
// any of them shared a factor with N. A product that became 0 (x met y, or a
// constant that fixes the sequence) gives g = N: the attempt is abandoned and
// the next one goes on from the current x with c + 1.
TRhoOutcome SearchFactorRho(const TBigInt& N, std::int32_t& counter, TBigInt& c, TBigInt& factor,
                            TEngineHost& host) {
    TRhoTrace trace;
    return SearchFactorRho(N, counter, c, factor, host, trace);
}

TRhoOutcome SearchFactorRho(const TBigInt& N, std::int32_t& counter, TBigInt& c, TBigInt& factor,
                            TEngineHost& host, TRhoTrace& trace) {
    // The probes may take a composite for a prime; only a confirmed prime
    // ends the search here, any other N is searched.
    bool prime = false;
    BigIsProbablePrime(N, 3, prime);
    if (prime && ConfirmPrime(N)) {
        counter = 0;
        return roJudgedPrime;
    }

    TRhoScratch s;
    StartSearch(N, c, s);
    for (;;) {  // one attempt per constant c
        counter = 0;
        std::int32_t r = trace.firstStageLength;
        while (GcdIsOne(s)) {
            SaveStageStart(s);
            // The skip in pieces of SkipStepsPerCheckpoint steps, a checkpoint
            // after each whole piece, then the rest.
            std::int32_t left = r;
            for (; left >= SkipStepsPerCheckpoint; left -= SkipStepsPerCheckpoint) {
                RhoSteps(s, SkipStepsPerCheckpoint);
                trace.steps += SkipStepsPerCheckpoint;
                if (host.Checkpoint()) return roAborted;
            }
            RhoSteps(s, left);
            trace.steps += left;
            const std::int32_t L = r < BatchSteps ? r : BatchSteps;
            for (std::int32_t k = 0;;) {
                CollectSteps(s, L);
                trace.steps += L;
                BatchGcd(N, s);
                ++counter;
                k += BatchSteps;
                if (counter % BatchesPerProgressPoint == 0 && host.Checkpoint(counter)) return roAborted;
                if (k >= r || !GcdIsOne(s)) break;
            }
            if (r < LongestStage) r *= 2;
        }

        // g divides N and is not 1. All of N means the batch caught every
        // prime factor at once (or the product vanished): change the constant.
        if (GcdIsN(N, s)) {
            RaiseConstant(c, s);
            continue;
        }
        BIG_CHECK(IsProperDivisor(s.g, N));
        BigCopy(s.g, factor);
        return roFactor;
    }
}

TRhoOutcome FindFactorRho(TBigInt& N, std::int32_t& counter, TBigInt& c, TSequenceRun& run, TEngineHost& host) {
    if (N.Digits.empty()) return roJudgedPrime;
    TBigInt g;
    const TRhoOutcome outcome = SearchFactorRho(N, counter, c, g, host);
    if (outcome != roFactor) return outcome;
    BigDiv(N, g, N);
    AddPrimePower(run.Factors, g, 1);
    BigCopy(g, run.Factor);
    return roFactor;
}

#include "factor/FactorRho.h"

#include <cstdint>

#include "run/DivisorList.h"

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

// The search's working records. They live for the whole call, so every step
// reuses their digit capacity instead of allocating.
struct TRhoScratch {
    TBigInt M;           // the reduction modulus: N shifted up to a full top digit
    TBigInt cM;          // c mod M, raised with c: the caller's c may be far longer than N
    TBigInt x, y, q, g;  // sequence member, stage start, batch product, last gcd
    TBigInt one;
    TBigInt t, wide;     // |y - x|, and the double-length square or product
};

// The sequence and the product are reduced modulo M = N * 2^k, with k chosen
// so that M's top digit has its bit 30 set. The long division estimates each
// quotient digit from the divisor's top digit alone (no normalising shift), so
// a full top digit settles a digit in one or two correction rounds where a
// small one, as N's may be, needs many. M has as many digits as N. Every value
// stays congruent modulo N to the one reduced modulo N itself, and each gcd
// is taken with N, so every batch yields the same g as plain reduction by N
// (gcd(v, N) depends only on v mod N, and |y - x| changes at most its sign).
void MakeReductionModulus(const TBigInt& N, TBigInt& M) {
    BigCopy(N, M);
    const std::uint32_t top = N.Digits[N.Digits[0]];
    if (top == 0) return;  // N = 0: nothing to scale (never passed)
    const std::uint32_t k = static_cast<std::uint32_t>(__builtin_clz(top)) - 1;  // top < 2^31
    BigMulWordInPlace(M, std::uint32_t{1} << k);
}

void StartSearch(const TBigInt& N, const TBigInt& c, TRhoScratch& s) {
    MakeReductionModulus(N, s.M);
    BigFromDecimal("0", s.x);
    BigFromDecimal("0", s.y);
    BigFromDecimal("1", s.one);
    BigFromDecimal("1", s.q);
    BigFromDecimal("1", s.g);
    // Every record reaches at most twice N's length (plus a carry digit); give
    // them that capacity now so that not even the first steps reallocate.
    const std::size_t wideWords = 2 * N.Digits.size() + 2;
    for (TBigInt* v : {&s.x, &s.y, &s.q, &s.g, &s.t, &s.wide}) v->Digits.reserve(wideWords);
    BigMod(c, s.M, s.cM);
}

// x := (x^2 + c) mod M, with c taken as its residue cM.
inline void RhoStep(TRhoScratch& s) {
    BigSquare(s.x, s.wide);
    BigAdd(s.wide, s.cM, s.wide);
    BigMod(s.wide, s.M, s.x);
}

// q := (|y - x| * q) mod M.
inline void Collect(TRhoScratch& s) {
    BigSub(s.y, s.x, s.t);
    BigAbs(s.t);
    BigMul(s.t, s.q, s.wide);
    BigMod(s.wide, s.M, s.q);
}

inline void SaveStageStart(TRhoScratch& s) { BigCopy(s.x, s.y); }
inline void BatchGcd(const TBigInt& N, TRhoScratch& s) { BigGcd(s.q, N, s.g); }
inline bool GcdIsOne(const TRhoScratch& s) { return BigCompareAbs(s.g, s.one) == crEqual; }
inline bool GcdIsN(const TBigInt& N, const TRhoScratch& s) { return BigCompareAbs(s.g, N) == crEqual; }

// A failed attempt: the next one goes on from the current x with c + 1.
void RaiseConstant(TBigInt& c, TRhoScratch& s) {
    BigAdd(c, s.one, c);
    BigAdd(s.cM, s.one, s.cM);
    BigCopy(s.one, s.q);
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
    bool prime = false;
    BigIsProbablePrime(N, 3, prime);
    if (prime) {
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
            for (std::int32_t i = 1; i <= r; ++i) {
                RhoStep(s);
                if (i % SkipStepsPerCheckpoint == 0) {
                    trace.steps += SkipStepsPerCheckpoint;
                    if (host.Checkpoint()) return roAborted;
                }
            }
            trace.steps += r % SkipStepsPerCheckpoint;
            const std::int32_t L = r < BatchSteps ? r : BatchSteps;
            for (std::int32_t k = 0;;) {
                for (std::int32_t i = 0; i < L; ++i) {
                    RhoStep(s);
                    Collect(s);
                }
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
    AppendDivisorEntry(run.DivisorList, g);
    BigCopy(g, run.Factor);
    return roFactor;
}

#include "factor/FactorRho.h"

#include <cstdint>
#include <string>

namespace {

// Batches hold at most this many steps; each ends with one gcd.
constexpr std::int32_t BatchSteps = 1024;
// A progress point (pump, Label2, Stopped) every this many batches.
constexpr std::int32_t BatchesPerProgressPoint = 8;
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

inline bool IsOne(const TRhoScratch& s, const TBigInt& v) { return BigCompareAbs(v, s.one) == crEqual; }

}  // namespace

// Brent's cycle search: stage r compares the steps r+1 .. 2r after the saved
// value y with y, after skipping the first r. The differences are multiplied
// together modulo N and one gcd per batch of min(1024, r) steps tells whether
// any of them shared a factor with N. A product that became 0 (x met y, or a
// constant that fixes the sequence) gives g = N: the attempt is abandoned and
// the next one goes on from the current x with c + 1.
void FindFactorRho(TBigInt& N, std::int32_t& counter, TBigInt& c, TSequenceRun& run, TWindowOps& ui) {
    if (N.Digits.empty()) return;

    TRhoScratch s;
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

    bool prime = false;
    BigIsProbablePrime(N, 3, prime);
    if (prime) {
        counter = 0;
        return;
    }

    BigMod(c, s.M, s.cM);
    for (;;) {  // one attempt per constant c
        counter = 0;
        std::int32_t r = 1;
        while (IsOne(s, s.g)) {
            BigCopy(s.x, s.y);
            for (std::int32_t i = 0; i < r; ++i) RhoStep(s);
            const std::int32_t L = r < BatchSteps ? r : BatchSteps;
            for (std::int32_t k = 0;;) {
                for (std::int32_t i = 0; i < L; ++i) {
                    RhoStep(s);
                    Collect(s);
                }
                BigGcd(s.q, N, s.g);
                ++counter;
                k += BatchSteps;
                if (counter % BatchesPerProgressPoint == 0) {
                    ui.ProcessMessages();
                    ui.SetLabel2Caption(std::to_string(counter));
                    if (Stopped) return;
                }
                if (k >= r || !IsOne(s, s.g)) break;
            }
            if (r < LongestStage) r *= 2;
        }

        // g divides N and is not 1. All of N means the batch caught every
        // prime factor at once (or the product vanished): change the constant.
        if (BigCompareAbs(s.g, N) == crEqual) {
            BigAdd(c, s.one, c);
            BigAdd(s.cM, s.one, s.cM);
            BigCopy(s.one, s.q);
            BigCopy(s.one, s.g);
            continue;
        }

        BigDiv(N, s.g, N);
        std::string text;
        BigToDecimal(s.g, text);
        run.DivisorList += text;
        run.DivisorList += ", ";
        BigCopy(s.g, run.Factor);
        return;
    }
}

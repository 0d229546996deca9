// Self-initialising polynomials (Alford-Pomerance; Contini's thesis):
// A = q_1 ... q_s, a product of base primes with A close to sqrt(2kN)/M, and
// B_j = (A/q_j) * (sqrt(kN) * (A/q_j)^-1 mod q_j), so that B = sum +-B_j has
// B^2 = kN (mod A). For each sign choice (the last sign fixed, as -B gives the
// same values) Q(x) = ((A x + B)^2 - kN) / A is an integer of size about
// M sqrt(kN/2) on [-M, M). The 2^(s-1) choices are visited in Gray-code order:
// each step flips one B_v, so each root moves by the precomputed 2 B_v / A mod p,
// one addition per root. The roots of a new A and the 2 B_j / A come from
// word products modulo each prime (qs/QsARoots.h).
//
// Primes below the bucket bound (the parameter table's: an eighth of a block
// at 45-55 digits, a quarter from 60) are sieved block by block; larger ones are scattered into
// per-block buckets, their roots moved in the same pass (qs/QsBucket.h),
// for PolyBatch polynomials in one pass over them (their roots and primes
// then pass through the caches once per batch: 3-6% at 75 digits), in runs
// of one logarithm so a block adds a constant per run. Positions whose byte reaches the threshold are trial divided: a base
// prime is tried only where the position matches one of its roots, a bucket
// prime only where a bucket entry names the position (a block's candidates
// are matched against its bucket eight at a time, and only those whose byte
// says the bucket primes can still bring them to a kept cofactor). A candidate's value is
// (A x + 2B) x + C with C = (B^2 - kN) / A made once per polynomial, and
// each division by a prime is an exact (Hensel) division that also tells
// whether the prime divides (qs/QsExactDivide.h).
#include "qs/QsSieve.h"
#include "bigint/BigWord.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "qs/QsARoots.h"
#include "qs/QsBucket.h"
#include "qs/QsExactDivide.h"
#include "qs/QsKernels.h"
#include "qs/QsMatch.h"
#include "qs/QsModular.h"

namespace {

constexpr std::uint32_t NoRoot = 0xffffffffu;
constexpr std::size_t DeliverBatch = 32;

double Log2Big(const TBigInt& x) {
    return BigLog2(x);
}

// A's primes are kept below this: smaller primes make s larger, and each A
// (whose start-up costs about s^2 word products and an inverse per base prime) then
// gives twice the polynomials per extra prime. Measured against the former
// 4000 for all sizes: from 55 digits 1500 is as fast or faster (55: 8%, 65:
// 8%, 60, 70 and 75 equal within the noise), below 55 slightly slower; from
// about 600 down the last prime can no longer bring A close to its target
// and the yield per polynomial falls.
double APrimeCap(std::uint32_t digits) {
    return digits >= 55 ? 1500.0 : 4000.0;
}

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::uint32_t QsPrepare(const TBigInt& n, const TQsParams& params, TQsContext& ctx, const std::atomic<bool>* stop,
                        const TQsShare* share) {
    ctx.Params = params;
    std::uint32_t k = QsChooseMultiplier(n);
    if (std::uint32_t small = QsBuildFactorBase(n, k, params, ctx.Fb, stop, share)) return small;
    if (stop && stop->load(std::memory_order_relaxed)) return 0;
    TQsFactorBase& fb = ctx.Fb;
    std::uint32_t size = static_cast<std::uint32_t>(fb.Prime.size());
    ctx.Interval = params.Blocks * QsBlockSize;
    ctx.HalfInterval = ctx.Interval / 2;

    // Threshold: log2 of the largest |Q| minus what a kept value may lack
    // (a large prime, scaled by the slack) and minus the expected share of
    // the primes that are not sieved.
    double knBits = Log2Big(fb.KN);
    double maxBits = std::log2(ctx.HalfInterval) + 0.5 * knBits - 0.5;
    double skipped = 1.0;   // the prime 2, on average
    for (std::uint32_t i = 1; i < fb.FirstSieved; ++i)
        skipped += (fb.Sqrt[i] == 0 ? 1.0 : 2.0) * std::log2(fb.Prime[i]) / (fb.Prime[i] - 1);
    double threshold = maxBits - params.ThresholdSlack * std::log2(fb.LargePrimeBound) - skipped;
    if (threshold < 8) threshold = 8;
    fb.LogScale = threshold > 100 ? 100 / threshold : 1.0;
    for (std::uint32_t i = 0; i < size; ++i)
        fb.Log[i] = static_cast<std::uint8_t>(std::lround(std::log2(fb.Prime[i]) * fb.LogScale));
    ctx.InitByte = static_cast<std::uint8_t>(128 - std::lround(threshold * fb.LogScale));

    // A: s primes of about the same size p with p^s near the target, drawn
    // below the bucket primes (their roots are not sieved).
    ctx.ATargetLog = (0.5 * knBits + 0.5) * std::log(2.0) - std::log(static_cast<double>(ctx.HalfInterval));
    std::uint32_t top = std::min<std::uint32_t>(fb.FirstBucket, size) - 1;
    double pTop = std::min<double>(APrimeCap(params.Digits), fb.Prime[std::max<std::uint32_t>(fb.FirstSieved, top * 9 / 10)]);
    std::uint32_t s = params.APrimes ? params.APrimes
                                     : std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::ceil(ctx.ATargetLog / std::log(pTop))));
    double ideal = std::exp(ctx.ATargetLog / s);
    ctx.APrimes = s;
    std::uint32_t lo = fb.FirstSieved, hi = fb.FirstSieved;
    while (hi < top && fb.Prime[hi] < ideal * 1.5) ++hi;
    lo = hi;
    while (lo > fb.FirstSieved && fb.Prime[lo] > ideal / 1.5) --lo;
    // enough room to draw s - 1 distinct primes many times over
    while (hi - lo < 4 * s + 8 && (lo > fb.FirstSieved || hi < top)) {
        if (lo > fb.FirstSieved) --lo;
        if (hi < top) ++hi;
    }
    ctx.AWindowLo = lo;
    ctx.AWindowHi = hi;
    double limit = std::pow(static_cast<double>(fb.LargePrimeBound), std::min(params.DoubleLargeExponent, 2.0));
    ctx.DoubleLimit = static_cast<std::uint64_t>(std::min(limit, 0x1p62));
    return 0;
}

TQsSiever::TQsSiever(const TQsContext& ctx, std::uint64_t seed) : Ctx(ctx), Random(seed) {
    Size = static_cast<std::uint32_t>(ctx.Fb.Prime.size());
    Root1.assign(Size, NoRoot);
    Root2.assign(Size, NoRoot);
    Next1.assign(Size, NoRoot);
    Next2.assign(Size, NoRoot);
    BAinv2.assign(static_cast<std::size_t>(ctx.APrimes) * Size, 0);
    BTerm.resize(ctx.APrimes);
    Block.assign(QsBlockSize + 64, 0);   // a pad byte takes the misses
    BucketRoom = QsBucketRoom(ctx.Fb.Prime.data(), ctx.Fb.FirstBucket, Size);
    BlockHits.assign(Size, 0);
    for (std::uint32_t i = 1; i < Size; ++i) {
        BlockHits[i] = QsBlockSize / ctx.Fb.Prime[i];
    }
    FirstFewHits = ctx.Fb.FirstSieved;
    while (FirstFewHits < ctx.Fb.FirstBucket && ctx.Fb.Prime[FirstFewHits] < QsBlockSize / 8) ++FirstFewHits;
    Mark.assign(Size + 16, 0);
    PrimeInverse.assign(Size, 0);
    PrimeDouble.assign(Size, 0);
    for (std::uint32_t i = 1; i < Size; ++i) {
        PrimeInverse[i] = 1.0 / ctx.Fb.Prime[i];
        PrimeDouble[i] = ctx.Fb.Prime[i];
    }
    AQ.assign(ctx.APrimes, 0);
    AGamma.assign(ctx.APrimes, 0);
    Inverse.assign(Size, 0);
    Limit.assign(Size, 0);
    Inverse31.assign(Size, 0);
    for (std::uint32_t i = 1; i < Size; ++i) {
        std::uint32_t p = ctx.Fb.Prime[i], inv = p;   // p * p = 1 mod 8: three bits
        for (int k = 0; k < 4; ++k) inv *= 2 - p * inv;
        Inverse[i] = inv;
        Limit[i] = 0xffffffffu / p;
        Inverse31[i] = inv & 0x7fffffffu;   // the same inverse mod 2^31
    }
    Bucket.assign(static_cast<std::size_t>(PolyBatch) * ctx.Params.Blocks * BucketRoom, 0);
    BucketCount.assign(static_cast<std::size_t>(PolyBatch) * ctx.Params.Blocks, 0);
    for (std::uint32_t i = ctx.Fb.FirstBucket; i < Size; ++i)
        if (i == ctx.Fb.FirstBucket || ctx.Fb.Log[i] != RunLog.back()) {
            RunBegin.push_back(i);
            RunLog.push_back(ctx.Fb.Log[i]);
        }
    RunBegin.push_back(Size);
    SliceEnd.assign(static_cast<std::size_t>(PolyBatch) * ctx.Params.Blocks * RunLog.size(), 0);
    const double kept = std::max<double>(static_cast<double>(ctx.Fb.LargePrimeBound),
                                         ctx.Params.DoubleLarge ? static_cast<double>(ctx.DoubleLimit) : 0.0);
    KeptBits = std::log2(kept);
    LargestSquared = static_cast<std::uint64_t>(ctx.Fb.Prime.back()) * ctx.Fb.Prime.back();
    const double logMin = RunLog.empty() ? 1.0 : std::max<double>(1.0, RunLog.front());
    BucketLogSlack = (1.0 + 0.5 / logMin) / ctx.Fb.LogScale;
}

void TQsSiever::ChooseA() {
    const TQsFactorBase& fb = Ctx.Fb;
    std::uint32_t s = Ctx.APrimes;
    std::uint32_t top = std::min<std::uint32_t>(fb.FirstBucket, Size);
    for (;;) {
        AIndex.clear();
        double logA = 0;
        std::uniform_int_distribution<std::uint32_t> pick(Ctx.AWindowLo, Ctx.AWindowHi - 1);
        while (AIndex.size() + 1 < s) {
            std::uint32_t i = pick(Random);
            if (fb.Sqrt[i] == 0 || std::find(AIndex.begin(), AIndex.end(), i) != AIndex.end()) continue;
            AIndex.push_back(i);
            logA += std::log(static_cast<double>(fb.Prime[i]));
        }
        // the last prime brings A closest to the target
        double want = std::exp(Ctx.ATargetLog - logA);
        std::uint32_t best = NoRoot;
        double bestGap = 1e300;
        for (std::uint32_t i = fb.FirstSieved; i < top; ++i) {
            if (fb.Sqrt[i] == 0 || std::find(AIndex.begin(), AIndex.end(), i) != AIndex.end()) continue;
            double gap = std::fabs(std::log(fb.Prime[i] / want));
            if (gap < bestGap) { bestGap = gap; best = i; }
        }
        if (best == NoRoot) continue;
        AIndex.push_back(best);
        std::sort(AIndex.begin(), AIndex.end());
        return;
    }
}

void TQsSiever::InitialiseA() {
    const TQsFactorBase& fb = Ctx.Fb;
    std::uint32_t s = Ctx.APrimes;
    A.Sign = sgnPositive;
    A.Digits = {1, 1};
    for (std::uint32_t i : AIndex) BigMulWordInPlace(A, fb.Prime[i]);
    BigPrepareDivisor(A, ADivisor);
    B.Sign = sgnPositive;
    B.Digits = {1, 0};
    for (std::uint32_t j = 0; j < s; ++j) {
        std::uint32_t q = fb.Prime[AIndex[j]];
        TBigInt& term = BTerm[j];
        BigCopy(A, term);
        std::uint32_t r = 0;
        BigDivWordInPlace(term, q, r);
        std::uint32_t aq = 0;
        BigModWord(term, q, aq);
        std::uint32_t gamma = static_cast<std::uint32_t>(QsMulMod(fb.Sqrt[AIndex[j]], QsInverseMod(aq, q), q));
        if (gamma > q / 2) gamma = q - gamma;
        AQ[j] = q;
        AGamma[j] = gamma;
        BigMulWordInPlace(term, gamma);
        BigAdd(B, term, B);
    }
    DeriveC();
    TQsARootsInput in;
    in.Prime = PrimeDouble.data();
    in.Inverse = PrimeInverse.data();
    in.Sqrt = fb.Sqrt.data();
    in.Size = Size;
    in.Q = AQ.data();
    in.Gamma = AGamma.data();
    in.S = s;
    in.HalfInterval = Ctx.HalfInterval;
    QsARoots(in, TQsARootsOutput{Root1.data(), Root2.data(), BAinv2.data()}, ARootsScratch);
    for (std::uint32_t i : AIndex) {
        Root1[i] = Root2[i] = NoRoot;
        for (std::uint32_t j = 0; j < s; ++j) BAinv2[static_cast<std::size_t>(j) * Size + i] = 0;
    }
}

// B^2 = kN (mod A), so the division is exact.
void TQsSiever::DeriveC() {
    BigCopy(B, TwiceB);
    BigAdd(TwiceB, B, TwiceB);
    BigSquare(B, V);
    TBigInt& kn = Tmp;
    BigCopy(Ctx.Fb.KN, kn);
    BigSub(V, kn, V);
    BigDivModPrepared(V, ADivisor, C, Tmp);
}

namespace {

// The Gray-code step to polynomial index >= 1 flips B_v; negative: B_v's sign is now minus.
std::uint32_t FlippedTerm(std::uint32_t index) { return static_cast<std::uint32_t>(__builtin_ctz(index)); }
bool FlipsToMinus(std::uint32_t index) { return ((index ^ (index >> 1)) >> FlippedTerm(index)) & 1; }

}  // namespace

// Moves from polynomial index - 1 to polynomial index (index >= 1) in Gray-code order.
void TQsSiever::StepPolynomial(std::uint32_t index) {
    const std::uint32_t v = FlippedTerm(index);
    const bool negative = FlipsToMinus(index);
    TBigInt twice = BTerm[v];
    BigMulWordInPlace(twice, 2);
    if (negative) BigSub(B, twice, B);
    else BigAdd(B, twice, B);
    DeriveC();
    // B down by 2 B_v moves each root up by 2 B_v / A, and the other way.
    // The sieved primes' roots move here, the bucket primes' in the fill.
    const std::uint32_t* delta = &BAinv2[static_cast<std::size_t>(v) * Size];
    const std::uint32_t* prime = Ctx.Fb.Prime.data();
    QsMoveRoots(Root1.data(), Root2.data(), delta, prime, Ctx.Fb.FirstBucket, negative);
    for (std::uint32_t i : AIndex) Root1[i] = Root2[i] = NoRoot;
}

// Scatters the bucket primes' hits into the blocks' buckets; with delta
// given, each root first moves by it (one pass over the bucket primes for
// both). A's primes are drawn below the bucket primes, so every bucket prime
// has two roots below p.
void TQsSiever::FillBucketsFor(std::uint32_t first, std::uint32_t count) {
    const std::uint32_t* delta[QsFillPolysMax];
    bool negative[QsFillPolysMax];
    for (std::uint32_t j = 0; j < count; ++j) {
        const std::uint32_t index = first + j;
        delta[j] = index == 0 ? nullptr : &BAinv2[static_cast<std::size_t>(FlippedTerm(index)) * Size];
        negative[j] = index != 0 && FlipsToMinus(index);
    }
    std::fill(BucketCount.begin(), BucketCount.end(), 0);
    const std::uint32_t runs = static_cast<std::uint32_t>(RunLog.size());
    const std::uint32_t rows = count * Ctx.Params.Blocks;
    for (std::uint32_t r = 0; r < runs; ++r) {
        TQsBucketFillMany f{Root1.data(), Root2.data(), delta, negative, count, Ctx.Fb.Prime.data(), RunBegin[r],
                            RunBegin[r + 1], Ctx.Params.Blocks, Bucket.data(), BucketRoom, BucketCount.data()};
        QsFillBucketsMany(f);
        for (std::uint32_t row = 0; row < rows; ++row)
            SliceEnd[static_cast<std::size_t>(row) * runs + r] = BucketCount[row];
    }
}

void TQsSiever::SieveBlock(std::uint32_t block) {
    std::uint8_t* s = Block.data();
    std::memset(s, Ctx.InitByte, QsBlockSize);
    const std::uint32_t* prime = Ctx.Fb.Prime.data();
    const std::uint8_t* logs = Ctx.Fb.Log.data();
    std::uint32_t end = Ctx.Fb.FirstBucket;
    const std::uint32_t* hits = BlockHits.data();
    std::uint32_t* next1 = Next1.data();
    std::uint32_t* next2 = Next2.data();
    // An A prime's root (NoRoot) stays far beyond the block throughout.
    //
    // Primes that hit a block 8 times or more: both roots stepped together,
    // two hits each per turn, while the larger root has two to go; the rest
    // one by one.
    for (std::uint32_t i = Ctx.Fb.FirstSieved; i < FirstFewHits; ++i) {
        const std::uint32_t p = prime[i];
        const std::uint8_t l = logs[i];
        const std::uint32_t a = next1[i], b = next2[i];
        if (a >= QsBlockSize) {   // NoRoot
            next1[i] = next2[i] = NoRoot;
            continue;
        }
        std::uint32_t lo = std::min(a, b), hi = std::max(a, b);
        while (hi + p < QsBlockSize) {
            s[lo] += l;
            s[hi] += l;
            s[lo + p] += l;
            s[hi + p] += l;
            lo += 2 * p;
            hi += 2 * p;
        }
        if (hi < QsBlockSize) {
            s[lo] += l;
            s[hi] += l;
            lo += p;
            hi += p;
        }
        if (lo < QsBlockSize) {
            s[lo] += l;
            lo += p;
        }
        next1[i] = (a <= b ? lo : hi) - QsBlockSize;
        next2[i] = (a <= b ? hi : lo) - QsBlockSize;
    }
    // Fewer hits: as in the bucket fill, a root below p hits the block BS / p
    // times for sure and maybe once more, the same count over long runs of
    // primes (a loop the branch predictor follows); a miss adds to the pad
    // byte past the block.
    for (std::uint32_t i = FirstFewHits; i < end; ++i) {
        std::uint32_t p = prime[i];
        std::uint8_t l = logs[i];
        std::uint32_t a = next1[i], b = next2[i];
        if (a >= QsBlockSize) {   // NoRoot
            next1[i] = next2[i] = NoRoot;
            continue;
        }
        std::uint32_t k = hits[i];
        for (std::uint32_t j = 0; j < k; ++j) {
            s[a] += l;
            s[b] += l;
            a += p;
            b += p;
        }
        s[a < QsBlockSize ? a : QsBlockSize] += l;
        a += a < QsBlockSize ? p : 0;
        s[b < QsBlockSize ? b : QsBlockSize] += l;
        b += b < QsBlockSize ? p : 0;
        next1[i] = a - QsBlockSize;
        next2[i] = b - QsBlockSize;
    }
    const std::size_t row = static_cast<std::size_t>(Set) * Ctx.Params.Blocks + block;
    const std::uint32_t* entry = &Bucket[row * BucketRoom];
    const std::uint32_t runs = static_cast<std::uint32_t>(RunLog.size());
    const std::uint32_t* sliceEnd = SliceEnd.data() + row * runs;
    for (std::uint32_t r = 0, k = 0; r < runs; ++r) {
        const std::uint8_t l = RunLog[r];
        const std::uint32_t n = sliceEnd[r];
        // four at a time: the loop's own count and compare are a fifth of its work otherwise
        for (; k + 4 <= n; k += 4) {
            s[entry[k] & 0xffff] += l;
            s[entry[k + 1] & 0xffff] += l;
            s[entry[k + 2] & 0xffff] += l;
            s[entry[k + 3] & 0xffff] += l;
        }
        for (; k < n; ++k) s[entry[k] & 0xffff] += l;
    }
}

// A block's candidates are first divided by the primes below the bucket
// primes; only those whose sieve value says the bucket primes can still
// bring them down to a kept cofactor are matched against the bucket (a pass
// over all of the block's entries for each eight of them) and finished.
void TQsSiever::ScanBlock(std::uint32_t block, std::vector<TQsRelation>& out) {
    CandidateOffset.clear();
    QsScanCandidates(Block.data(), QsBlockSize, CandidateOffset);
    if (CandidateOffset.empty()) return;
    if (Pending.size() < CandidateOffset.size()) Pending.resize(CandidateOffset.size());
    PendingOffset.clear();
    for (std::uint32_t offset : CandidateOffset) {
        TCandidate& c = Pending[PendingOffset.size()];
        c.Offset = offset;
        if (DivideBelowBuckets(block, c)) PendingOffset.push_back(offset);
    }
    const std::size_t row = static_cast<std::size_t>(Set) * Ctx.Params.Blocks + block;
    const std::uint32_t* entry = &Bucket[row * BucketRoom];
    std::uint32_t n = BucketCount[row];
    std::uint32_t total = static_cast<std::uint32_t>(PendingOffset.size());
    for (std::uint32_t first = 0; first < total; first += QsMatchGroup) {
        std::uint32_t count = std::min(QsMatchGroup, total - first);
        for (std::uint32_t c = 0; c < count; ++c) BucketHits[c].clear();
        QsMatchEntriesMany(entry, n, &PendingOffset[first], count, BucketHits);
        for (std::uint32_t c = 0; c < count; ++c) FinishCandidate(block, Pending[first + c], BucketHits[c], out);
    }
}

bool TQsSiever::DivideBelowBuckets(std::uint32_t block, TCandidate& c) {
    const TQsFactorBase& fb = Ctx.Fb;
    ++Stats.CandidateCount;
    std::uint32_t pos = block * QsBlockSize + c.Offset;
    std::int64_t x = static_cast<std::int64_t>(pos) - Ctx.HalfInterval;
    TBigInt& q = c.Q;
    // Q = ((A x + B)^2 - kN) / A = (A x + 2B) x + C, in word products
    const std::uint32_t ax = static_cast<std::uint32_t>(x < 0 ? -x : x);
    BigCopy(A, q);
    BigMulWordInPlace(q, ax);
    q.Sign = x < 0 ? sgnNegative : sgnPositive;
    BigAdd(q, TwiceB, q);
    BigMulWordInPlace(q, ax);
    if (x < 0) BigNegate(q);
    BigAdd(q, C, q);
    c.Negative = q.Sign == sgnNegative && !BigIsZero(q);
    q.Sign = sgnPositive;
    if (BigIsZero(q)) return false;
    std::vector<std::uint32_t>& found = c.Found;
    found.clear();
    for (std::uint32_t i : AIndex) found.push_back(i);
    // an exact division writes the quotient to Tmp, which then replaces q
    auto divideOut = [&](std::uint32_t i) {
        while (QsDivideExact(q, fb.Prime[i], Inverse31[i], Tmp)) {
            std::swap(q, Tmp);
            found.push_back(i);
        }
    };
    while (!BigIsOdd(q)) {
        BigShiftRightBit(q);
        found.push_back(0);
    }
    for (std::uint32_t i : AIndex) divideOut(i);
    const std::uint32_t end = fb.FirstBucket;
    // p divides Q(x) exactly when pos is one of its roots mod p, i.e. when
    // p divides pos + p - root (no wrap: root < p); an A prime's NoRoot may
    // pass the test, and divideOut then finds nothing. What the sieve added
    // for these primes (once per root at pos) is taken off the position's
    // byte: the rest is the bucket primes' logarithms.
    std::uint8_t* mark = Mark.data();
    QsMarkDivisors(pos, Root1.data(), Root2.data(), Inverse.data(), Limit.data(), fb.Prime.data(), end, mark);
    std::int32_t bucketLog = static_cast<std::int32_t>(Block[c.Offset]) - Ctx.InitByte;
    for (std::uint32_t i = 0; i < end; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, mark + i, 8);
        while (w) {
            std::uint32_t k = static_cast<std::uint32_t>(__builtin_ctzll(w)) / 8;
            const std::uint32_t j = i + k;
            divideOut(j);
            if (j >= fb.FirstSieved && Root1[j] != NoRoot) {
                const std::uint32_t p = fb.Prime[j];
                bucketLog -= fb.Log[j] * static_cast<std::int32_t>((pos + p - Root1[j]) * Inverse[j] <= Limit[j]);
                bucketLog -= fb.Log[j] * static_cast<std::int32_t>((pos + p - Root2[j]) * Inverse[j] <= Limit[j]);
            }
            w &= ~(0xffull << (8 * k));
        }
    }
    // Every bucket prime's logarithm is at least BucketLogMin units and
    // rounded by at most half a unit, so the bucket primes take off at most
    // bucketLog (1 + 1 / (2 BucketLogMin)) / LogScale bits; a bit more is
    // allowed for the rounding of log2 itself. (A bucket prime dividing
    // Q(x) twice is counted once by the sieve: such a candidate, about one
    // in every bucket prime's size, may be dropped here.)
    const double most = std::max(bucketLog, 0) * BucketLogSlack + 1.0;
    if (static_cast<double>(BigBitLength(q)) - 1.0 - most < KeptBits) return true;
    ++Dropped;
    return !PreFilter;
}

void TQsSiever::FinishCandidate(std::uint32_t block, TCandidate& c, const std::vector<std::uint32_t>& bucketPrimes,
                                std::vector<TQsRelation>& out) {
    const TQsFactorBase& fb = Ctx.Fb;
    TBigInt& q = c.Q;
    std::vector<std::uint32_t>& found = c.Found;
    for (std::uint32_t i : bucketPrimes)
        while (QsDivideExact(q, fb.Prime[i], Inverse31[i], Tmp)) {
            std::swap(q, Tmp);
            found.push_back(i);
        }
    // What is left has only prime factors above the base: 1, one large
    // prime below the bound, or (double large primes) a composite below
    // DoubleLimit (at most the bound's square) made of two of them.
    std::uint32_t large = 0, large2 = 1;
    const std::uint32_t bits = BigBitLength(q);
    if (bits <= 31 && BigCompareWord(q, fb.LargePrimeBound) == crLess) {
        large = static_cast<std::uint32_t>(BigLowWord64(q));
    } else if (Ctx.Params.DoubleLarge && bits > 31 && bits <= 62) {
        std::uint64_t rest = QsToWord(q);
        std::uint64_t bound = static_cast<std::uint64_t>(fb.LargePrimeBound);
        // every prime factor of rest lies above the base's largest prime, so
        // below its square rest is a prime (too large to keep) and needs no test
        if (rest >= Ctx.DoubleLimit || rest < LargestSquared || QsProbablePrime62(rest)) return;
        std::uint64_t f = QsSplit62(rest);
        if (f == 0) return;
        std::uint64_t g = rest / f;
        if (f > g) std::swap(f, g);
        if (g >= bound) return;
        large = static_cast<std::uint32_t>(f);
        large2 = static_cast<std::uint32_t>(g);
    }
    if (large == 0) return;
    std::uint32_t pos = block * QsBlockSize + c.Offset;
    std::int64_t x = static_cast<std::int64_t>(pos) - Ctx.HalfInterval;
    const std::uint32_t ax = static_cast<std::uint32_t>(x < 0 ? -x : x);
    TQsRelation rel;
    // Y = A x + B
    BigCopy(A, rel.Y);
    BigMulWordInPlace(rel.Y, ax);
    rel.Y.Sign = x < 0 ? sgnNegative : sgnPositive;
    BigAdd(rel.Y, B, rel.Y);
    rel.Y.Sign = sgnPositive;
    std::sort(found.begin(), found.end());
    rel.Factors = found;
    rel.Large = large;
    rel.Large2 = large2;
    rel.Negative = c.Negative;
    out.push_back(std::move(rel));
}

bool TQsSiever::SieveOneA(const std::atomic<bool>& stop,
                          const std::function<void(std::vector<TQsRelation>&)>& deliver) {
    std::vector<TQsRelation> out;
    double t0 = Now();
    ChooseA();
    InitialiseA();
    double t1 = Now();
    Stats.RootsAndBuckets += t1 - t0;
    std::uint32_t polys = 1u << (Ctx.APrimes - 1);
    for (std::uint32_t index = 0; index < polys; ++index) {
        double a = Now();
        // the bucket primes' fill for the next PolyBatch polynomials at once
        if (index % PolyBatch == 0) FillBucketsFor(index, std::min(PolyBatch, polys - index));
        Set = index % PolyBatch;
        if (index > 0) StepPolynomial(index);
        std::uint32_t end = Ctx.Fb.FirstBucket;
        for (std::uint32_t i = 1; i < end; ++i) {
            Next1[i] = Root1[i];
            Next2[i] = Root2[i];
        }
        double b = Now();
        Stats.RootsAndBuckets += b - a;
        ++Stats.Polynomials;
        for (std::uint32_t block = 0; block < Ctx.Params.Blocks; ++block) {
            if (stop.load(std::memory_order_relaxed)) return false;
            double c = Now();
            SieveBlock(block);
            double d = Now();
            ScanBlock(block, out);
            double e = Now();
            Stats.Sieve += d - c;
            Stats.Candidates += e - d;
        }
        // in batches: each delivery takes the gathering's lock and wakes the
        // caller's thread, which shares a core with a worker when pinned
        if (out.size() >= DeliverBatch || (index + 1 == polys && !out.empty())) {
            deliver(out);
            out.clear();
        }
    }
    return true;
}

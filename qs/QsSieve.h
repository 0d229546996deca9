// One sieving worker of the self-initialising quadratic sieve.
//
// The context (shared, read-only while workers run) holds the factor base and
// the sizes derived from it; a siever holds everything that changes: its
// random source for A, the polynomial's roots, the sieve block and the
// buckets. Each siever draws its own A values, so several of them never share
// a polynomial (a repeated A between two of them only repeats relations, which
// the gathering removes).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "bigint/BigInt.h"
#include "qs/QsARoots.h"
#include "qs/QsFactorBase.h"
#include "qs/QsMatch.h"
#include "qs/QsParams.h"
#include "qs/QsRelation.h"

struct TQsContext {
    TQsParams Params;
    TQsFactorBase Fb;
    std::uint32_t HalfInterval = 0;   // M: x runs over [-M, M)
    std::uint32_t Interval = 0;       // 2M
    std::uint8_t InitByte = 0;        // a block starts here; the top bit set marks a candidate
    std::uint32_t APrimes = 0;        // s, the number of primes in A
    std::uint32_t AWindowLo = 0;      // A's first s - 1 primes are drawn from [lo, hi)
    std::uint32_t AWindowHi = 0;
    double ATargetLog = 0;            // ln of the ideal A = sqrt(2kN) / M
    std::uint64_t DoubleLimit = 0;    // a two-large-prime cofactor is split only below this (< 2^62)
};

// Derives the context for n: multiplier, factor base, sizes, threshold. A
// nonzero result is a small prime dividing n met while building the base.
// When stop is set the build gives up early and ctx is unusable. share, if
// given, spreads the factor base's roots over the caller's waiting threads.
std::uint32_t QsPrepare(const TBigInt& n, const TQsParams& params, TQsContext& ctx,
                        const std::atomic<bool>* stop = nullptr, const TQsShare* share = nullptr);

// Time a siever spent in each phase, seconds, and what it produced.
struct TQsSieveStats {
    double RootsAndBuckets = 0;  // polynomial switches and the bucket fill
    double Sieve = 0;            // block sieving and the candidate scan
    double Candidates = 0;       // trial division of candidates
    std::uint64_t Polynomials = 0;
    std::uint64_t CandidateCount = 0;
};

class TQsSiever {
public:
    TQsSiever(const TQsContext& ctx, std::uint64_t seed);
    // Sieves every polynomial of one fresh A, handing the relations found
    // (full and partial) to deliver in batches: after a polynomial that brought
    // the batch to 32, and after the last polynomial.
    // Checks stop after every block and returns false as soon as it is set.
    bool SieveOneA(const std::atomic<bool>& stop, const std::function<void(std::vector<TQsRelation>&)>& deliver);

    TQsSieveStats Stats;

private:
    friend struct TQsSieverProbe;   // the block sieve's test steps one A's polynomials by hand

    void ChooseA();
    void InitialiseA();
    // The move to polynomial index but for the bucket primes: B, C and the
    // sieved primes' roots.
    void StepPolynomial(std::uint32_t index);
    void DeriveC();
    // The buckets of polynomials first .. first + count - 1 in one pass (the
    // bucket primes' roots end at the last of them), polynomial first + j in
    // bucket set j.
    void FillBucketsFor(std::uint32_t first, std::uint32_t count);
    void SieveBlock(std::uint32_t block);
    void ScanBlock(std::uint32_t block, std::vector<TQsRelation>& out);
    // A candidate in two steps: the value divided by every prime below the
    // bucket primes (false: what the bucket primes can take off still
    // leaves more than a kept cofactor), then by its bucket primes and kept
    // or not.
    struct TCandidate {
        std::uint32_t Offset = 0;
        bool Negative = false;
        TBigInt Q;                          // |Q(x)| divided so far
        std::vector<std::uint32_t> Found;   // the base primes divided out, with repeats
    };
    bool DivideBelowBuckets(std::uint32_t block, TCandidate& c);
    void FinishCandidate(std::uint32_t block, TCandidate& c, const std::vector<std::uint32_t>& bucketPrimes,
                         std::vector<TQsRelation>& out);

    const TQsContext& Ctx;
    std::mt19937_64 Random;
    std::uint32_t Size = 0;

    std::vector<std::uint32_t> AIndex;           // factor-base indices of A's primes
    TBigInt A, B;
    TBigInt TwiceB, C;                           // 2B and (B^2 - kN) / A: Q(x) = (A x + 2B) x + C
    TBigDivisor ADivisor;
    std::vector<TBigInt> BTerm;                  // B_j, with B = sum of +-B_j
    std::vector<std::uint32_t> Root1, Root2;     // roots of the current polynomial, as interval positions
    std::vector<std::uint32_t> Next1, Next2;     // medium primes: next position in the coming block
    std::vector<std::uint32_t> BAinv2;           // s rows: 2 B_j / A mod p
    std::vector<std::uint8_t> Block;
    // Bucket sets of PolyBatch polynomials, filled together (QsFillBucketsMany)
    // and sieved one after the other: set j's block b is row j * Blocks + b.
    std::uint32_t PolyBatch = 4;
    std::uint32_t Set = 0;                       // the set of the polynomial being sieved
    std::vector<std::uint32_t> Bucket;           // PolyBatch * Blocks rows of BucketRoom entries (QsEntry)
    std::vector<std::uint32_t> BucketCount;
    std::uint32_t BucketRoom = 0;
    // The bucket primes in runs of one logarithm, filled one run after the
    // other, so a block adds one constant per run: SliceEnd[row * runs + r]
    // is the row's entry count after run r.
    std::vector<std::uint32_t> RunBegin;         // runs + 1 prime indices
    std::vector<std::uint8_t> RunLog;
    std::vector<std::uint32_t> SliceEnd;
    std::vector<std::uint32_t> BlockHits;        // QsBlockSize / p
    std::uint32_t FirstFewHits = 0;              // sieved primes from here on hit a block at most 8 times
    std::vector<std::uint8_t> Mark;              // which medium primes divide a candidate
    std::vector<std::uint32_t> Inverse;          // p^-1 mod 2^32: p | x exactly when x * Inverse <= Limit
    std::vector<std::uint32_t> Limit;            // (2^32 - 1) / p
    std::vector<std::uint32_t> Inverse31;        // p^-1 mod 2^31, for exact division of a candidate's value
    std::vector<double> PrimeInverse;            // 1 / p, for the roots' set-up
    std::vector<double> PrimeDouble;             // p
    std::vector<std::uint32_t> AQ, AGamma;       // A's primes q_j and gamma_j (B_j = (A / q_j) gamma_j)
    TQsARootsScratch ARootsScratch;
    std::vector<std::uint32_t> CandidateOffset;  // the block's candidates
    std::vector<TCandidate> Pending;             // ... those the bucket primes may still make kept
    std::vector<std::uint32_t> PendingOffset;
    double KeptBits = 0;                         // log2 of the bound below which a cofactor is kept
    std::uint64_t LargestSquared = 0;            // the square of the base's largest prime
    double BucketLogSlack = 0;                   // bits per unit of a bucket prime's logarithm, at most
    // The drop of candidates by their sieve byte (DivideBelowBuckets): on
    // always but in the test that compares the relations found with it and
    // without it; Dropped counts the candidates it dropped.
    bool PreFilter = true;
    std::uint64_t Dropped = 0;
    std::vector<std::uint32_t> BucketHits[QsMatchGroup];   // a group of candidates' bucket primes

    // scratch for candidates
    TBigInt V, Q, Tmp;
};

// The bucket fill: every hit of the bucket primes on the sieve interval,
// written as a bucket entry (QsEntry: the position in the block, the prime's
// index) into the bucket of the block it falls in.
//
// The primes (ascending) are taken 16 at a time, two such groups together (their
// steps independent, so one fills the other's waits); for each block in turn the
// 16 positions of each root are compared with the block's end, the entries
// of the lanes inside written at once (AVX-512: compress, then one
// full-width store; the bucket keeps 16 words of slack for it) and those
// lanes step on by their prime. A root of p steps at most ceil(BS / p) times
// in a block, so that many steps for the pair's smallest prime leave every
// lane past the block, without a branch on the data; from a block's size
// on, one step per block and root: the work per block is about the number of
// prime groups, not the number of hits. The roots can be moved to the next
// polynomial in the same pass (as QsMoveRoots does).
//
// The portable twin walks the same groups, blocks and lanes in the same
// order, so both write identical buckets; the vector variant is chosen at
// run time where the processor has AVX-512F.
#pragma once

#include <cstdint>

struct TQsBucketFill {
    std::uint32_t* Root1;            // roots below their primes, moved in place when Delta is given
    std::uint32_t* Root2;
    const std::uint32_t* Delta;      // nullptr: the roots stay; else r := r + Delta (Negative) or r - Delta, mod p
    bool Negative;
    const std::uint32_t* Prime;      // odd primes below 2^31, ascending
    std::uint32_t Begin, End;        // the primes [Begin, End) of these arrays
    std::uint32_t Blocks;            // the interval is Blocks * QsBlockSize positions
    std::uint32_t* Bucket;           // Blocks rows of Room words
    std::uint32_t Room;              // at least the row's entries plus 16
    std::uint32_t* Count;            // entries per row, added to (the caller zeroes them)
};

// Several polynomials' fills in one pass over the primes: each group of
// primes is loaded once, moved to each polynomial in turn (Delta[j], as for
// one fill) and scattered into that polynomial's buckets, and stored once
// with the last polynomial's roots. The roots, primes and entries then pass
// through the caches once for every Polys polynomials rather than once for
// each: the fill of one polynomial reads and writes about 24 bytes per prime
// and does little work on them. Polynomial j's block b is row j * Blocks + b
// of Bucket, counted in Count[j * Blocks + b]; every row holds exactly what
// one fill of that polynomial would write, in the same order.
inline constexpr std::uint32_t QsFillPolysMax = 8;
struct TQsBucketFillMany {
    std::uint32_t* Root1;            // roots below their primes, moved in place
    std::uint32_t* Root2;
    const std::uint32_t* const* Delta;   // Polys moves: nullptr (the roots stay) or as TQsBucketFill's
    const bool* Negative;
    std::uint32_t Polys;             // 1 to QsFillPolysMax
    const std::uint32_t* Prime;      // odd primes below 2^31, ascending
    std::uint32_t Begin, End;        // the primes [Begin, End) of these arrays
    std::uint32_t Blocks;            // the interval is Blocks * QsBlockSize positions
    std::uint32_t* Bucket;           // Polys * Blocks rows of Room words
    std::uint32_t Room;              // at least a row's entries plus 16
    std::uint32_t* Count;            // entries per row, added to (the caller zeroes them)
};

// Room for a block's entries when a root of p hits a block at most
// QsBlockSize / p + 1 times.
std::uint32_t QsBucketRoom(const std::uint32_t* prime, std::uint32_t begin, std::uint32_t end);

void QsFillBucketsMany(const TQsBucketFillMany& f);
void QsFillBucketsManyPortable(const TQsBucketFillMany& f);
void QsFillBucketsManyAvx512(const TQsBucketFillMany& f);

// One polynomial's fill: the fill of many with one.
void QsFillBuckets(const TQsBucketFill& f);
void QsFillBucketsPortable(const TQsBucketFill& f);
bool QsBucketHasAvx512();
void QsFillBucketsAvx512(const TQsBucketFill& f);

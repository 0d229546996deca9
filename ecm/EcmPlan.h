// What every curve at one pair of bounds (B1, B2) shares, computed once per
// bound and only read by the curves (so one plan serves every thread).
//
// Stage 1 multiplies the curve's point by s = the product of the largest
// power of each prime l <= B1 that is <= B1 (about 1.44 B1 bits), by
// Montgomery ladders over the bits of s's blocks: s is cut into factors of
// at most about 4096 bits, each laddered from the point the one before
// left, normalised to Z = 1 in between (one inversion per block, so each
// ladder adds with a difference of Z = 1, a large B1 needs no product of
// millions of bits, and a factor shows at the end of its block).
//
// Stage 2 (the standard continuation, Montgomery 1987) looks for one more
// prime q in (B1, B2] in the order of the stage-1 point Q. With D a
// multiple of 210 and the baby steps j, 1 <= j < D/2, gcd(j, D) = 1, every
// such q is kD - j or kD + j for one giant step k and one baby step j, and
//   x([kD]Q) - x([j]Q) = 0 mod p  iff  [kD]Q = +-[j]Q  iff  [kD -+ j]Q = O,
// so one difference covers both kD - j and kD + j: the pairing that halves
// the work. The table lists, giant step by giant step, the baby steps whose
// difference is needed (at least one of kD +- j prime in (B1, B2]). D is
// 210 times a product of primes up to 13, so every prime of (B1, B2] is
// covered once B1 >= 13 (below that, a prime of D in the range is not). The
// table is sieved in windows of giant steps, so a large B2 needs no sieve of
// B2 bits at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace elliptic {

// Stage 2 takes the giant steps in chunks of this many (by default): one
// inversion per chunk normalises them, and a curve looks at `stop` (and at
// its gcd) between chunks.
constexpr std::size_t kEcmGiantChunk = 128;

struct TEcmPlan {
    std::uint64_t B1 = 0;
    std::uint64_t B2 = 0;                  // B2 <= B1: no stage 2
    // The blocks' bits, each most significant first, one after the other;
    // block b is Stage1Bits[Stage1Blocks[b] .. Stage1Blocks[b + 1]) and
    // starts with a 1. Stage1Blocks has one entry more than there are blocks.
    std::vector<std::uint8_t> Stage1Bits;
    std::vector<std::size_t> Stage1Blocks;
    // The largest prime whose power block b holds: a point whose order has
    // no prime above Stage1Tops[b] is at O from the end of block b on.
    std::vector<std::uint32_t> Stage1Tops;

    std::uint32_t D = 0;                   // giant step, a multiple of 210
    std::vector<std::uint32_t> Babies;     // the j, ascending
    std::uint64_t FirstGiant = 0;          // k of the first giant step
    // Giant step FirstGiant + g uses the baby indices
    // Pairs[GiantStart[g] .. GiantStart[g + 1]); GiantStart has one entry
    // more than there are giant steps.
    std::vector<std::uint32_t> GiantStart;
    std::vector<std::uint16_t> Pairs;
    std::uint64_t Stage2Primes = 0;        // primes in (B1, B2] covered, for the record
    std::size_t GiantChunk = kEcmGiantChunk;   // >= 1; tests set a small one for many chunk ends

    // Set while the stage-2 table is still being made on another thread: a
    // curve that reaches stage 2 waits until it reads true (acquire); the
    // maker stores true (release) once the table is complete.
    const std::atomic<bool>* Stage2Ready = nullptr;
};

// The giant steps in stage 2's chunk number c: smaller chunks first (a
// factor shows at the end of a chunk, and the smaller primes of the range
// find the most), then GiantChunk.
inline std::size_t EcmChunkGiants(const TEcmPlan& plan, std::size_t c) {
    return c < 3 && (std::size_t(16) << c) < plan.GiantChunk ? std::size_t(16) << c : plan.GiantChunk;
}

// B1 >= 2 (and below 2^32); B2 up to 2^40; throws std::invalid_argument
// otherwise. The sieves for large bounds take a while (about 0.15 s at
// B2 = 10^8): with `stop` given, they look at it and return false, the plan
// incomplete, once it is set.
bool EcmMakePlan(std::uint64_t B1, std::uint64_t B2, TEcmPlan& plan, const std::atomic<bool>* stop = nullptr);

// The two halves of EcmMakePlan, for a caller that starts stage 1 before the
// stage-2 table is done: the bounds and stage 1 (plan reset first), then the
// table for the plan's bounds (B2 > B1).
// blockLimbs: a block is closed once its value has that many limbs (tests
// take small ones for many block ends).
constexpr std::size_t kEcmBlockLimbs = 64;
bool EcmMakeStage1(std::uint64_t B1, std::uint64_t B2, TEcmPlan& plan, const std::atomic<bool>* stop = nullptr,
                   std::size_t blockLimbs = kEcmBlockLimbs);
bool EcmMakeStage2(TEcmPlan& plan, const std::atomic<bool>* stop = nullptr);

// Waits for a table still being made (Stage2Ready); false when `stop` is
// seen set first.
bool EcmAwaitStage2(const TEcmPlan& plan, const std::atomic<bool>* stop);

}  // namespace elliptic

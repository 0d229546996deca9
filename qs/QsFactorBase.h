// The factor base: 2 and the odd primes p for which kN is a square mod p
// (or p divides k), with sqrt(kN) mod p and the rounded logarithm the sieve
// adds for p.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "bigint/BigInt.h"
#include "qs/QsParams.h"

struct TQsFactorBase {
    TBigInt N;
    TBigInt KN;                        // k * N
    std::uint32_t Multiplier = 1;      // k
    std::vector<std::uint32_t> Prime;  // Prime[0] = 2, then ascending odd primes
    std::vector<std::uint32_t> Sqrt;   // a square root of kN mod Prime[i] (0 for p | k, and for 2)
    std::vector<std::uint8_t> Log;     // round(log2(p) * LogScale)
    double LogScale = 1.0;
    std::uint32_t FirstSieved = 1;     // primes below this index are not sieved
    std::uint32_t FirstBucket = 0;     // primes from this index on are scattered into buckets
    std::uint32_t LargePrimeBound = 0; // single large primes below this are kept (fits 31 bits)
};

// Runs body(i) for every i below count, on whichever threads the caller
// has waiting (its own among them), and returns once every call returned.
using TQsShare = std::function<void(std::uint32_t count, const std::function<void(std::uint32_t)>& body)>;

// Builds the factor base for n with multiplier k and the table row. When an
// odd prime met on the way divides n (a small factor no sieve is needed for),
// that prime is returned and the base is incomplete; otherwise 0. When stop
// is set the build ends early (returning 0) with an incomplete base. With
// share the primes' residues and roots are worked out in slices by share's
// threads (the same base).
std::uint32_t QsBuildFactorBase(const TBigInt& n, std::uint32_t k, const TQsParams& params, TQsFactorBase& fb,
                                const std::atomic<bool>* stop = nullptr, const TQsShare* share = nullptr);

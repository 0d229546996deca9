// The sieve's parameters by the size of the number, and the Knuth-Schroeppel
// choice of a multiplier k (the sieve then works on kN).
#pragma once

#include <cstdint>

#include "bigint/BigInt.h"

// The sieve block is the first-level data cache; positions within a block fit
// the low 15 bits of a bucket entry.
inline constexpr std::uint32_t QsBlockBits = 15;
inline constexpr std::uint32_t QsBlockSize = 1u << QsBlockBits;
// Base primes from here on are scattered into buckets once per polynomial
// rather than sieved block by block: they hit a block only a few times, and a
// sieving loop per prime and block would cost more than its hits. (The
// default of TQsParams::BucketPrimeMin; a sweep from 2^12 to 2^15 on two
// blocks found little difference, half a block being at least as good as the
// others; rows on one block take less, see the table.)
inline constexpr std::uint32_t QsBucketPrimeMin = 1u << 14;

struct TQsParams {
    std::uint32_t Digits = 0;             // row of the table
    std::uint32_t FactorBaseSize = 0;     // primes including 2; at most 65536 are used
    std::uint32_t Blocks = 0;             // sieve interval [-M, M) with 2M = Blocks * QsBlockSize
    std::uint32_t LargePrimeFactor = 0;   // large primes below this times the largest base prime
    std::uint32_t SmallPrimeLimit = 0;    // base primes below this are not sieved
    double ThresholdSlack = 0;            // bits below log2 of the largest value a candidate may lack,
                                          // in units of log2 of the large-prime bound
    bool DoubleLarge = false;             // keep relations with two large primes
    double DoubleLargeExponent = 2.0;     // ... when their product is below the bound to this power
    std::uint32_t BucketPrimeMin = QsBucketPrimeMin;   // base primes from here on go to the buckets
    std::uint32_t APrimes = 0;            // primes in A; 0: the fewest that keep them below the sieve's cap (APrimeCap)
};

// The row for a number of the given decimal digits: the table's rows are
// interpolated, sizes below its first row take that row and sizes above its
// last take the last.
TQsParams QsParamsFor(std::uint32_t digits);

// The squarefree multiplier k < 100 that maximises the Knuth-Schroeppel
// function for n (odd), skipping any k for which kN is a square.
std::uint32_t QsChooseMultiplier(const TBigInt& n);

// The primes of a range of 32-bit values, by the sieve of Eratosthenes.
//
// Only odd numbers are sieved, one bit each in 64-bit words, a segment of
// segmentWords words at a time (by default 32 KB, the first-level cache),
// each crossed off by the odd primes up to the square root of the range's
// top from the larger of p^2 and the segment's first odd multiple of p. So a
// range needs memory for the primes to the square root of its top and one
// segment, wherever it starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr std::size_t kPrimeSieveSegmentWords = 4096;

// The primes p with low <= p <= high, ascending (primes cleared first; empty
// when high < low). high must be below 2^32 (std::invalid_argument
// otherwise); segmentWords >= 1 (tests take small ones for many segment ends).
void PrimesInRange(std::uint64_t low, std::uint64_t high, std::vector<std::uint32_t>& primes,
                   std::size_t segmentWords = kPrimeSieveSegmentWords);

// The primes up to limit (below 2^32), ascending.
inline void PrimesUpTo(std::uint64_t limit, std::vector<std::uint32_t>& primes) {
    PrimesInRange(0, limit, primes);
}

// IsPrimeWord against a segmented sieve of Eratosthenes over every 32-bit value.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "factor/PrimeWord.h"

namespace {

constexpr std::uint64_t SegmentSpan = std::uint64_t{1} << 22;  // values per segment
constexpr std::uint64_t Range = std::uint64_t{1} << 32;

// The primes below 2^16: enough to sieve up to 2^32.
std::vector<std::uint32_t> BasePrimes() {
    std::vector<bool> composite(1u << 16);
    std::vector<std::uint32_t> primes;
    for (std::uint32_t p = 2; p < (1u << 16); ++p) {
        if (composite[p]) continue;
        primes.push_back(p);
        // Starting at p * p is enough, since a smaller multiple has a smaller prime factor and is
        // already marked. The product fits 32 bits: the largest prime here, 65521, squares to
        // 4293001441, below 2^32.
        for (std::uint32_t m = p * p; m < (1u << 16); m += p) composite[m] = true;
    }
    return primes;
}

}  // namespace

TEST(PrimeWordExhaustive, AgreesWithSieveOverWholeRange) {
    const std::vector<std::uint32_t> primes = BasePrimes();
    std::atomic<std::uint64_t> nextSegment{0};
    std::atomic<std::uint64_t> primeCount{0};
    std::mutex mismatchLock;
    std::vector<std::uint32_t> mismatches;

    auto worker = [&] {
        std::vector<std::uint8_t> isPrime(SegmentSpan);
        std::uint64_t found = 0;
        for (;;) {
            // Each fetch_add hands out a new index, so no two workers sieve the same segment.
            // Indices 0 to 1023 cover the range; a worker that draws 1024 or more stops.
            const std::uint64_t lo = nextSegment.fetch_add(1) * SegmentSpan;
            if (lo >= Range) break;
            std::fill(isPrime.begin(), isPrime.end(), 1);
            for (std::uint32_t p : primes) {
                std::uint64_t pp = std::uint64_t{p} * p;
                if (pp >= lo + SegmentSpan) break;
                // The first multiple of p in the segment, but not below p * p, so that p itself
                // stays marked as prime. For lo = 4194304 and p = 3 it is 4194306, index 2.
                std::uint64_t first = std::max(pp, (lo + p - 1) / p * p);
                for (std::uint64_t m = first; m < lo + SegmentSpan; m += p) isPrime[m - lo] = 0;
            }
            // Crossing off starts at 2 * 2, so 0 and 1 would otherwise stay marked as primes.
            if (lo == 0) isPrime[0] = isPrime[1] = 0;
            std::vector<std::uint32_t> bad;
            for (std::uint64_t i = 0; i < SegmentSpan; ++i) {
                const auto n = static_cast<std::uint32_t>(lo + i);
                const bool want = isPrime[i] != 0;
                found += want;
                if (IsPrimeWord(n) != want) bad.push_back(n);
            }
            if (!bad.empty()) {
                std::lock_guard<std::mutex> hold(mismatchLock);
                mismatches.insert(mismatches.end(), bad.begin(), bad.end());
            }
        }
        // Added once per worker and read only after the joins, when the total is complete.
        primeCount += found;
    };

    const unsigned threads = std::max(2u, std::thread::hardware_concurrency());
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; ++i) pool.emplace_back(worker);
    for (auto& t : pool) t.join();

    // Workers append in whatever order they finish, so sorting has to come before the cut to 20 to
    // keep the smallest disagreements.
    std::sort(mismatches.begin(), mismatches.end());
    if (mismatches.size() > 20) mismatches.resize(20);
    EXPECT_TRUE(mismatches.empty()) << "first disagreements: " << ::testing::PrintToString(mismatches);
    // pi(2^32): checks the sieve itself, so that agreement means something.
    EXPECT_EQ(primeCount.load(), 203280221u);
}

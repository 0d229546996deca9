/*
 * Lists the primes of a closed range in ascending order. A plain byte sieve first finds the odd
 * primes up to the root of the range's top. These then cross off odd composites in a bit array
 * that is reused segment by segment, and the bits left standing are read out, lowest first, before
 * the next segment overwrites them. The prime 2 is appended on its own, since no bit stands for an
 * even number.
 */
#include "factor/PrimeSieve.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// floor(sqrt(n)) for n < 2^32: the floating root, corrected.
std::uint32_t SquareRootFloor(std::uint64_t n) {
    auto r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(n)));
    while (r * r > n) --r;
    while ((r + 1) * (r + 1) <= n) ++r;
    return static_cast<std::uint32_t>(r);
}

// The odd primes up to limit (at most 65535): a plain sieve of bytes.
void OddPrimesToRoot(std::uint32_t limit, std::vector<std::uint32_t>& primes) {
    primes.clear();
    std::vector<std::uint8_t> composite(limit / 2 + 1, 0);   // composite[i]: 2i + 1
    for (std::uint32_t p = 3; p <= limit; p += 2) {
        if (composite[p / 2]) continue;
        primes.push_back(p);
        // p * p cannot wrap: p is at most 65535, whose square 4294836225 is below 2^32.
        for (std::uint32_t q = p * p; q <= limit; q += 2 * p) composite[q / 2] = 1;
    }
}

}  // namespace

void PrimesInRange(std::uint64_t low, std::uint64_t high, std::vector<std::uint32_t>& primes,
                   std::size_t segmentWords) {
    if (high > 0xffffffffu) throw std::invalid_argument("prime sieve: range above 2^32 - 1");
    primes.clear();
    if (low <= 2 && high >= 2) primes.push_back(2);
    const std::uint64_t first = std::max<std::uint64_t>(low, 3) | 1;   // the first odd number to sieve
    if (first > high) return;
    segmentWords = std::max<std::size_t>(segmentWords, 1);

    std::vector<std::uint32_t> base;
    OddPrimesToRoot(SquareRootFloor(high), base);
    std::vector<std::uint64_t> bits(segmentWords);
    const std::uint64_t span = 128 * static_cast<std::uint64_t>(segmentWords);   // numbers per segment
    // bit b of word w stands for segLow + 2 (64 w + b)
    for (std::uint64_t segLow = first; segLow <= high; segLow += span) {
        const std::uint64_t segHigh = std::min(high, segLow + span - 2);
        const std::uint64_t count = (segHigh - segLow) / 2 + 1;
        const std::size_t words = static_cast<std::size_t>((count + 63) / 64);
        std::fill_n(bits.begin(), words, ~std::uint64_t(0));
        // Clears the bits past the last number, which would otherwise come out as primes above
        // high: a count of 70 takes two words, and the second keeps its low 6 bits.
        if (count % 64) bits[words - 1] = (std::uint64_t(1) << (count % 64)) - 1;
        for (const std::uint32_t p : base) {
            const std::uint64_t square = std::uint64_t(p) * p;
            if (square > segHigh) break;
            // The first odd multiple of p from segLow on: for segLow 131 and p 3, 132 is even, so
            // 135 is taken, which is bit 2.
            std::uint64_t start = (segLow + p - 1) / p * p;
            if ((start & 1) == 0) start += p;
            start = std::max(start, square);
            for (std::uint64_t k = (start - segLow) / 2; k < count; k += p)
                bits[k / 64] &= ~(std::uint64_t(1) << (k % 64));
        }
        for (std::size_t w = 0; w < words; ++w)
            for (std::uint64_t x = bits[w]; x; x &= x - 1)
                primes.push_back(static_cast<std::uint32_t>(segLow + 2 * (64 * w + __builtin_ctzll(x))));
    }
}

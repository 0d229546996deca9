// The primes come from the range sieve up to a bound that the prime number
// theorem says holds enough of them (about twice the base, as half the
// primes have kN as a residue), then, while the base is short, from the
// range above it up to twice that bound, and so on. Per prime: N mod p
// without division (QsModSmall), the Legendre symbol of kN by the binary
// Jacobi algorithm (JacobiWord) and the root by QsSqrtMod, none of which
// allocates.
#include "qs/QsFactorBase.h"

#include <algorithm>
#include <cmath>

#include "factor/JacobiWord.h"
#include "factor/PrimeSieve.h"
#include "qs/QsModular.h"

namespace {

// An upper bound on the count-th odd prime (p_n < n (ln n + ln ln n) for n >= 6).
std::uint32_t OddPrimeBound(std::uint32_t count) {
    double n = count + 6.0;
    return static_cast<std::uint32_t>(n * (std::log(n) + std::log(std::log(n)))) + 64;
}

// What a prime is to the base: out, in (with its root), or a divisor of n.
enum TKind : std::uint8_t { kOut, kIn, kDivides };

TKind Classify(const TBigInt& n, std::uint32_t k, std::uint32_t p, std::uint32_t& root) {
    const std::uint32_t r = QsModSmall(n, p, 1.0 / p);
    root = 0;
    if (r == 0) return kDivides;
    if (k % p == 0) return kIn;
    const std::uint32_t kr = static_cast<std::uint32_t>(static_cast<std::uint64_t>(r) * (k % p) % p);
    if (JacobiWord(kr, p) != 1) return kOut;
    root = QsSqrtMod(kr, p);
    return kIn;
}

// candidates per slice of a shared build: a few hundred microseconds each
constexpr std::uint32_t ShareSlice = 1024;

}  // namespace

std::uint32_t QsBuildFactorBase(const TBigInt& n, std::uint32_t k, const TQsParams& params, TQsFactorBase& fb,
                                const std::atomic<bool>* stop, const TQsShare* share) {
    BigCopy(n, fb.N);
    BigCopy(n, fb.KN);
    BigMulWordInPlace(fb.KN, k);
    fb.Multiplier = k;
    // bucket entries hold a prime's index in 16 bits
    const std::uint32_t want = params.FactorBaseSize < 65536 ? params.FactorBaseSize : 65536;
    fb.Prime.clear();
    fb.Sqrt.clear();
    fb.Prime.reserve(want);
    fb.Sqrt.reserve(want);
    fb.Prime.push_back(2);
    fb.Sqrt.push_back(0);
    std::vector<std::uint32_t> primes;
    std::uint32_t tested = 3;              // the numbers below this are done
    auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    std::vector<std::uint8_t> kind;
    std::vector<std::uint32_t> roots;
    for (std::uint32_t bound = OddPrimeBound(2 * want); fb.Prime.size() < want; bound *= 2) {
        PrimesInRange(tested, bound - 1, primes);
        // The first range nearly always holds the whole base: it is worked
        // out in slices on share's threads, every candidate of it (a few
        // more than the base needs), then taken in order as in turn.
        if (share && tested == 3 && primes.size() >= 2 * ShareSlice) {
            kind.assign(primes.size(), kOut);
            roots.assign(primes.size(), 0);
            const std::uint32_t slices = static_cast<std::uint32_t>((primes.size() + ShareSlice - 1) / ShareSlice);
            (*share)(slices, [&](std::uint32_t slice) {
                if (stopped()) return;
                const std::size_t end = std::min<std::size_t>(primes.size(), (slice + 1) * static_cast<std::size_t>(ShareSlice));
                for (std::size_t i = static_cast<std::size_t>(slice) * ShareSlice; i < end; ++i)
                    kind[i] = Classify(n, k, primes[i], roots[i]);
            });
            if (stopped()) return 0;
            for (std::size_t i = 0; i < primes.size() && fb.Prime.size() < want; ++i) {
                if (kind[i] == kDivides) return primes[i];
                if (kind[i] == kOut) continue;
                fb.Prime.push_back(primes[i]);
                fb.Sqrt.push_back(roots[i]);
            }
            tested = bound;
            continue;
        }
        std::uint32_t count = 0;
        for (std::size_t i = 0; i < primes.size() && fb.Prime.size() < want; ++i) {
            const std::uint32_t p = primes[i];
            if (++count % 1024 == 0 && stopped()) return 0;
            std::uint32_t root = 0;
            const TKind what = Classify(n, k, p, root);
            if (what == kDivides) return p;
            if (what == kOut) continue;
            fb.Prime.push_back(p);
            fb.Sqrt.push_back(root);
        }
        tested = bound;
    }
    std::uint32_t size = static_cast<std::uint32_t>(fb.Prime.size());
    fb.FirstSieved = 1;
    while (fb.FirstSieved < size && fb.Prime[fb.FirstSieved] < params.SmallPrimeLimit) ++fb.FirstSieved;
    fb.FirstBucket = fb.FirstSieved;
    while (fb.FirstBucket < size && fb.Prime[fb.FirstBucket] < params.BucketPrimeMin) ++fb.FirstBucket;
    std::uint64_t bound = static_cast<std::uint64_t>(fb.Prime.back()) * params.LargePrimeFactor;
    fb.LargePrimeBound = static_cast<std::uint32_t>(bound < 0x7fffffffu ? bound : 0x7fffffffu);
    fb.Log.resize(size);
    for (std::uint32_t i = 0; i < size; ++i)
        fb.Log[i] = static_cast<std::uint8_t>(std::lround(std::log2(fb.Prime[i])));
    fb.LogScale = 1.0;
    return 0;
}

#include "qs/QsFactorBase.h"

#include <cmath>

#include "factor/PrimeWord.h"
#include "qs/QsModular.h"

std::uint32_t QsBuildFactorBase(const TBigInt& n, std::uint32_t k, const TQsParams& params, TQsFactorBase& fb,
                                const std::atomic<bool>* stop) {
    BigCopy(n, fb.N);
    BigCopy(n, fb.KN);
    BigMulWordInPlace(fb.KN, k);
    fb.Multiplier = k;
    fb.Prime.assign(1, 2);
    fb.Sqrt.assign(1, 0);
    // bucket entries hold a prime's index in 16 bits
    std::uint32_t want = params.FactorBaseSize < 65536 ? params.FactorBaseSize : 65536;
    for (std::uint32_t p = 3; fb.Prime.size() < want; p += 2) {
        if (p % 4096 == 1 && stop && stop->load(std::memory_order_relaxed)) return 0;
        if (!IsPrimeWord(p)) continue;
        std::uint32_t r = 0;
        BigModWord(n, p, r);
        if (r == 0) return p;
        if (k % p == 0) {
            fb.Prime.push_back(p);
            fb.Sqrt.push_back(0);
            continue;
        }
        BigModWord(fb.KN, p, r);
        if (QsLegendre(r, p) != 1) continue;
        fb.Prime.push_back(p);
        fb.Sqrt.push_back(QsSqrtMod(r, p));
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

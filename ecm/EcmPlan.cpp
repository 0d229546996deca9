#include "ecm/EcmPlan.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <thread>

#include "bigint/BigLimbs.h"
#include "factor/PrimeSieve.h"

namespace elliptic {

using biglimbs::DLimb;
using biglimbs::Limb;

namespace {

bool Stopped(const std::atomic<bool>* stop) { return stop && stop->load(std::memory_order_relaxed); }

// Appends the bits of the value s (limbs) to the plan as one block, whose
// largest prime is top.
void AppendBlock(const std::vector<Limb>& s, std::uint32_t top, TEcmPlan& plan) {
    plan.Stage1Tops.push_back(top);
    const std::size_t bits = 64 * (s.size() - 1) + biglimbs::BitLength(s.back());
    for (std::size_t i = 0; i < bits; ++i) {
        const std::size_t b = bits - 1 - i;
        plan.Stage1Bits.push_back(std::uint8_t((s[b / 64] >> (b % 64)) & 1));
    }
    plan.Stage1Blocks.push_back(plan.Stage1Bits.size());
}

// The prime powers multiplied into blocks. Factors are packed into words
// of up to 64 bits, so a block's limbs are swept once per word.
bool Stage1Blocks(std::uint64_t B1, std::size_t blockLimbs, TEcmPlan& plan, const std::atomic<bool>* stop) {
    std::vector<std::uint32_t> primes;
    PrimesUpTo(B1, primes);
    plan.Stage1Blocks.assign(1, 0);
    std::vector<Limb> s{1};
    Limb word = 1;
    std::uint32_t inS = 0, inWord = 0;   // the largest prime in s, in word
    auto mulWord = [&s](Limb w) {
        Limb carry = 0;
        for (Limb& limb : s) {
            const DLimb p = DLimb(limb) * w + carry;
            limb = Limb(p);
            carry = Limb(p >> 64);
        }
        if (carry) s.push_back(carry);
    };
    for (const std::uint32_t l : primes) {
        std::uint64_t power = l;
        while (power <= B1 / l) power *= l;
        if (DLimb(word) * power >> 64) {
            mulWord(word);
            inS = inWord;
            word = 1;
            if (s.size() >= blockLimbs) {
                if (Stopped(stop)) return false;
                AppendBlock(s, inS, plan);
                s.assign(1, 1);
            }
        }
        word *= power;
        inWord = l;
    }
    mulWord(word);
    AppendBlock(s, inWord, plan);
    return true;
}

std::uint32_t Phi(std::uint32_t d) {
    std::uint32_t r = d;
    for (std::uint32_t p = 2; p * p <= d; ++p) {
        if (d % p) continue;
        while (d % p == 0) d /= p;
        r -= r / p;
    }
    if (d > 1) r -= r / d;
    return r;
}

// The giant step that makes the fewest products: the odd multiples up to
// D/2 (one xADD of 6 products each) and the phi(D)/2 baby steps among them
// normalised (3 products each), against (B2 - B1)/D giant steps of one xADD
// and a normalisation (9 products). The products of the pairs themselves
// hardly depend on D. Every D is 210 times a product of primes up to 13, so
// no prime of D lies in (B1, B2] once B1 >= 13 (none is left out).
std::uint32_t ChooseD(std::uint64_t B1, std::uint64_t B2) {
    static const std::uint32_t candidates[] = {210,  420,  630,  840,   1050,  1260,  1470,  1680,  2310,  2520,
                                               2730, 4620, 6930, 9240,  11550, 13860, 16170, 18480, 20790, 30030,
                                               60060};
    std::uint32_t best = 210;
    double bestCost = 1e300;
    for (const std::uint32_t d : candidates) {
        if (d % 13 == 0 && B1 < 13) continue;
        const double cost = double(d) / 4 * 6 + double(Phi(d)) / 2 * 3 + double(B2 - B1) / d * 9;
        if (cost < bestCost) {
            bestCost = cost;
            best = d;
        }
    }
    return best;
}

// The primes among the odd numbers kD + e, |e| < D/2, for the giant steps k
// in [k0, k0 + count): isPrime[(n - base) / 2] for those n, base the first
// odd number from k0 D - D/2 on (below 0 when k0 = 0), by a sieve of that
// window with the primes up to the square root of its top. The primes of D
// are skipped: no kD +- j with gcd(j, D) = 1 has them. Returns base.
std::int64_t SieveWindow(std::uint64_t k0, std::uint64_t count, std::uint32_t D,
                         const std::vector<std::uint32_t>& small, std::vector<std::uint8_t>& isPrime) {
    std::int64_t base = std::int64_t(k0 * D) - std::int64_t(D / 2);
    if ((base & 1) == 0) ++base;
    const std::int64_t top = std::int64_t((k0 + count) * D) + std::int64_t(D / 2);
    const std::int64_t len = (top - base) / 2 + 1;
    isPrime.assign(std::size_t(len), 1);
    for (const std::uint32_t l : small) {
        if (D % l == 0) continue;
        const std::int64_t ll = std::int64_t(l) * l;
        if (ll > top) break;
        // the first odd multiple of l at least max(l^2, base)
        std::int64_t first = ll >= base ? ll : (base + l - 1) / l * l;
        if ((first & 1) == 0) first += l;
        for (std::int64_t i = (first - base) / 2; i < len; i += l) isPrime[std::size_t(i)] = 0;
    }
    return base;
}

constexpr std::uint64_t kWindowNumbers = 1 << 19;   // a sieve window (of odd numbers, a byte each) stays in the cache

}  // namespace

bool EcmMakePlan(std::uint64_t B1, std::uint64_t B2, TEcmPlan& plan, const std::atomic<bool>* stop) {
    if (!EcmMakeStage1(B1, B2, plan, stop)) return false;

    if (B2 <= B1) return !Stopped(stop);
    return EcmMakeStage2(plan, stop);
}

bool EcmAwaitStage2(const TEcmPlan& plan, const std::atomic<bool>* stop) {
    if (!plan.Stage2Ready) return true;
    while (!plan.Stage2Ready->load(std::memory_order_acquire)) {
        if (Stopped(stop)) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

bool EcmMakeStage1(std::uint64_t B1, std::uint64_t B2, TEcmPlan& plan, const std::atomic<bool>* stop,
                   std::size_t blockLimbs) {
    if (B1 < 2 || B1 >= (std::uint64_t(1) << 32) || B2 >= (std::uint64_t(1) << 40))
        throw std::invalid_argument("curve bounds out of range");
    plan = TEcmPlan{};
    plan.B1 = B1;
    plan.B2 = B2;
    return Stage1Blocks(B1, std::max<std::size_t>(1, blockLimbs), plan, stop);
}

bool EcmMakeStage2(TEcmPlan& plan, const std::atomic<bool>* stop) {
    const std::uint64_t B1 = plan.B1, B2 = plan.B2;
    const std::uint32_t D = ChooseD(B1, B2);
    plan.D = D;
    for (std::uint32_t j = 1; j < D / 2; j += 2)
        if (std::gcd(j, D) == 1) plan.Babies.push_back(j);

    // Every prime q in (B1, B2] prime to D is kD + e with |e| < D/2 odd,
    // k = round(q / D), and |e| is a baby.
    const std::uint64_t firstK = (B1 + 1 + D / 2) / D;
    const std::uint64_t lastK = std::max(firstK, (B2 + D / 2) / D);
    plan.FirstGiant = firstK;
    std::vector<std::uint32_t> small;
    std::uint64_t root = 1;
    while (root * root <= (lastK + 1) * D) ++root;
    PrimesUpTo(root, small);
    std::vector<std::uint8_t> isPrime;
    // Babies as offsets from a giant step's middle in the window: kD + j is
    // at c + half[i], kD - j at c - 1 - half[i], c = (kD - base + 1) / 2.
    std::vector<std::uint32_t> half(plan.Babies.size());
    for (std::size_t i = 0; i < half.size(); ++i) half[i] = (plan.Babies[i] - 1) / 2;
    plan.GiantStart.assign(1, 0);
    plan.GiantStart.reserve(lastK - firstK + 2);
    // Room for every pair ahead (each covers a prime; pi(x) < 1.256 x / ln x),
    // grown if ever short.
    plan.Pairs.resize(std::size_t(B2 < 1000 ? B2 : 1.26 * double(B2) / std::log(double(B2))) + plan.Babies.size());
    std::size_t pairs = 0;
    const std::uint64_t windowGiants = std::max<std::uint64_t>(1, kWindowNumbers / D);
    for (std::uint64_t k0 = firstK; k0 <= lastK; k0 += windowGiants) {
        if (Stopped(stop)) return false;
        const std::uint64_t count = std::min(windowGiants, lastK + 1 - k0);
        const std::int64_t base = SieveWindow(k0, count, D, small, isPrime);
        // Only primes of (B1, B2] count: the rest of the window cleared.
        const std::int64_t len = std::int64_t(isPrime.size());
        const std::int64_t low = std::int64_t(B1) - base, high = std::int64_t(B2) - base;
        if (low >= 0) std::fill_n(isPrime.begin(), std::min(len, low / 2 + 1), 0);
        if (high / 2 + 1 < len) std::fill(isPrime.begin() + std::max<std::int64_t>(0, high / 2 + 1), isPrime.end(), 0);
        for (std::uint64_t k = k0; k < k0 + count; ++k) {
            if (pairs + half.size() > plan.Pairs.size()) plan.Pairs.resize(2 * plan.Pairs.size() + half.size());
            std::uint16_t* out = plan.Pairs.data();
            const std::uint8_t* up = isPrime.data() + (std::int64_t(k * D) - base + 1) / 2;
            const std::uint8_t* down = up - 1;
            std::uint64_t primes = 0;
            for (std::size_t i = 0; i < half.size(); ++i) {
                const unsigned hi = up[half[i]], lo = down[-std::ptrdiff_t(half[i])];
                primes += hi + lo;
                out[pairs] = std::uint16_t(i);
                pairs += hi | lo;
            }
            plan.Stage2Primes += primes;
            plan.GiantStart.push_back(std::uint32_t(pairs));
        }
    }
    plan.Pairs.resize(pairs);
    plan.Pairs.shrink_to_fit();
    return true;
}

}  // namespace elliptic

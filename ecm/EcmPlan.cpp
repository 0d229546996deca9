#include "ecm/EcmPlan.h"

#include <numeric>
#include <stdexcept>

#include "bigint/BigLimbs.h"

namespace elliptic {

using biglimbs::DLimb;
using biglimbs::Limb;

namespace {

bool Stopped(const std::atomic<bool>* stop) { return stop && stop->load(std::memory_order_relaxed); }

// Odd-only sieve of Eratosthenes to `limit`: composite[i] for 2i + 1.
std::vector<bool> OddComposites(std::uint64_t limit, const std::atomic<bool>* stop = nullptr) {
    std::vector<bool> composite(limit / 2 + 1, false);
    for (std::uint64_t p = 3; p * p <= limit; p += 2) {
        if (composite[p / 2]) continue;
        if (Stopped(stop)) break;
        for (std::uint64_t q = p * p; q <= limit; q += 2 * p) composite[q / 2] = true;
    }
    return composite;
}

constexpr std::size_t kBlockLimbs = 256;   // a stage-1 block is closed at this length

// Appends the bits of the value s (limbs) to the plan as one block.
void AppendBlock(const std::vector<Limb>& s, TEcmPlan& plan) {
    const std::size_t bits = 64 * (s.size() - 1) + biglimbs::BitLength(s.back());
    for (std::size_t i = 0; i < bits; ++i) {
        const std::size_t b = bits - 1 - i;
        plan.Stage1Bits.push_back(std::uint8_t((s[b / 64] >> (b % 64)) & 1));
    }
    plan.Stage1Blocks.push_back(plan.Stage1Bits.size());
}

// The prime powers multiplied into blocks. Factors are packed into words
// of up to 64 bits, so a block's limbs are swept once per word.
bool Stage1Blocks(std::uint64_t B1, TEcmPlan& plan, const std::atomic<bool>* stop) {
    std::vector<std::uint32_t> primes;
    EcmPrimesUpTo(B1, primes);
    plan.Stage1Blocks.assign(1, 0);
    std::vector<Limb> s{1};
    Limb word = 1;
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
            word = 1;
            if (s.size() >= kBlockLimbs) {
                if (Stopped(stop)) return false;
                AppendBlock(s, plan);
                s.assign(1, 1);
            }
        }
        word *= power;
    }
    mulWord(word);
    AppendBlock(s, plan);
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
// D/2 (one xADD of 6 products each), the phi(D)/2 baby steps among them
// normalised (3 products each), against (B2 - B1)/D giant steps of one xADD.
std::uint32_t ChooseD(std::uint64_t B1, std::uint64_t B2) {
    std::uint32_t best = 210;
    double bestCost = 1e300;
    for (std::uint32_t d = 210; d <= 210 * 300; d += 210) {
        const double cost = double(d) / 4 * 6 + double(Phi(d)) / 2 * 3 + double(B2 - B1) / d * 6;
        if (cost < bestCost) {
            bestCost = cost;
            best = d;
        }
    }
    return best;
}

}  // namespace

void EcmPrimesUpTo(std::uint64_t limit, std::vector<std::uint32_t>& primes) {
    primes.clear();
    if (limit < 2) return;
    primes.push_back(2);
    const std::vector<bool> composite = OddComposites(limit);
    for (std::uint64_t q = 3; q <= limit; q += 2)
        if (!composite[q / 2]) primes.push_back(std::uint32_t(q));
}

bool EcmMakePlan(std::uint64_t B1, std::uint64_t B2, TEcmPlan& plan, const std::atomic<bool>* stop) {
    if (B1 < 2 || B1 >= (std::uint64_t(1) << 32) || B2 >= (std::uint64_t(1) << 40))
        throw std::invalid_argument("curve bounds out of range");
    plan = TEcmPlan{};
    plan.B1 = B1;
    plan.B2 = B2;

    if (!Stage1Blocks(B1, plan, stop)) return false;

    if (B2 <= B1) return !Stopped(stop);
    const std::uint32_t D = ChooseD(B1, B2);
    plan.D = D;
    for (std::uint32_t j = 1; j < D / 2; j += 2)
        if (std::gcd(j, D) == 1) plan.Babies.push_back(j);
    std::vector<std::int32_t> babyIndex(D / 2, -1);
    for (std::size_t i = 0; i < plan.Babies.size(); ++i) babyIndex[plan.Babies[i]] = std::int32_t(i);

    // Every prime q in (B1, B2] is kD + e with |e| < D/2, k = round(q / D);
    // q > B1 >= 2 is odd and prime to D when q > D's largest prime factor,
    // which the sieve below checks as gcd(|e|, D) = 1 (|e| a baby).
    const std::vector<bool> composite = OddComposites(B2 + D, stop);
    if (Stopped(stop)) return false;
    const std::uint64_t firstK = (B1 + 1 + D / 2) / D;
    const std::uint64_t lastK = (B2 + D / 2) / D;
    plan.FirstGiant = firstK;
    std::vector<std::uint8_t> needed(plan.Babies.size());
    plan.GiantStart.push_back(0);
    auto isPrimeInRange = [&](std::uint64_t q) {
        return q > B1 && q <= B2 && (q & 1) && !composite[q / 2];
    };
    // A prime in (B1, B2] not of that form (a prime factor of D itself, below
    // B1 whenever B1 >= 7) would be missed: counted so the record shows it.
    for (std::uint64_t k = firstK; k <= lastK || k == firstK; ++k) {
        if ((k & 1023) == 0 && Stopped(stop)) return false;
        std::fill(needed.begin(), needed.end(), 0);
        for (std::size_t i = 0; i < plan.Babies.size(); ++i) {
            const std::uint64_t j = plan.Babies[i];
            if (isPrimeInRange(k * D - j) || isPrimeInRange(k * D + j)) needed[i] = 1;
        }
        for (std::size_t i = 0; i < needed.size(); ++i)
            if (needed[i]) plan.Pairs.push_back(std::uint16_t(i));
        plan.GiantStart.push_back(std::uint32_t(plan.Pairs.size()));
    }
    for (std::uint64_t q = B1 + 1; q <= B2; ++q)
        if (isPrimeInRange(q)) ++plan.Stage2Primes;
    return true;
}

}  // namespace elliptic

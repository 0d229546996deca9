#include "ecm/EcmPlan.h"

#include <numeric>
#include <stdexcept>

#include "bigint/BigLimbs.h"

namespace ecm {

using biglimbs::DLimb;
using biglimbs::Limb;

namespace {

// Odd-only sieve of Eratosthenes to `limit`: composite[i] for 2i + 1.
std::vector<bool> OddComposites(std::uint64_t limit) {
    std::vector<bool> composite(limit / 2 + 1, false);
    for (std::uint64_t p = 3; p * p <= limit; p += 2) {
        if (composite[p / 2]) continue;
        for (std::uint64_t q = p * p; q <= limit; q += 2 * p) composite[q / 2] = true;
    }
    return composite;
}

// The product s of the prime powers as limbs. Factors are packed into words
// of up to 64 bits, so the limb array is swept once per word.
std::vector<Limb> Stage1Scalar(std::uint64_t B1) {
    std::vector<std::uint32_t> primes;
    EcmPrimesUpTo(B1, primes);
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
        }
        word *= power;
    }
    mulWord(word);
    return s;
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

void EcmMakePlan(std::uint64_t B1, std::uint64_t B2, TEcmPlan& plan) {
    if (B1 < 2 || B1 >= (std::uint64_t(1) << 32) || B2 >= (std::uint64_t(1) << 40))
        throw std::invalid_argument("curve bounds out of range");
    plan = TEcmPlan{};
    plan.B1 = B1;
    plan.B2 = B2;

    const std::vector<Limb> s = Stage1Scalar(B1);
    const std::size_t bits = 64 * (s.size() - 1) + biglimbs::BitLength(s.back());
    plan.Stage1Bits.resize(bits);
    for (std::size_t i = 0; i < bits; ++i) {
        const std::size_t b = bits - 1 - i;
        plan.Stage1Bits[i] = std::uint8_t((s[b / 64] >> (b % 64)) & 1);
    }

    if (B2 <= B1) return;
    const std::uint32_t D = ChooseD(B1, B2);
    plan.D = D;
    for (std::uint32_t j = 1; j < D / 2; j += 2)
        if (std::gcd(j, D) == 1) plan.Babies.push_back(j);
    std::vector<std::int32_t> babyIndex(D / 2, -1);
    for (std::size_t i = 0; i < plan.Babies.size(); ++i) babyIndex[plan.Babies[i]] = std::int32_t(i);

    // Every prime q in (B1, B2] is kD + e with |e| < D/2, k = round(q / D);
    // q > B1 >= 2 is odd and prime to D when q > D's largest prime factor,
    // which the sieve below checks as gcd(|e|, D) = 1 (|e| a baby).
    const std::vector<bool> composite = OddComposites(B2 + D);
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
}

}  // namespace ecm

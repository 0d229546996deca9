// Parameter rows were tuned by measurement on balanced semiprimes; between
// rows the sizes are interpolated linearly.
//
// The Knuth-Schroeppel function: for kN the expected contribution of the
// small primes to the logarithm of a sieve value, minus half of log k (the
// values grow with sqrt(k)). Odd p not dividing k contributes 2 log p/(p-1)
// when kN is a residue mod p, p dividing k contributes log p/p, and 2
// contributes by kN mod 8 (2 log 2 at 1, log 2 at 5, half of it at 3 and 7).
#include "qs/QsParams.h"

#include <cmath>
#include <iterator>
#include <vector>

#include "factor/JacobiWord.h"
#include "factor/PrimeCertainty.h"
#include "factor/PrimeWord.h"
#include "qs/QsModular.h"

namespace {

struct TRow {
    std::uint32_t Digits, FactorBase, Blocks, LargeFactor, SmallLimit;
    double Slack;
    bool DoubleLarge = false;
    std::uint32_t APrimes = 0;   // primes in A; 0: the sieve's own choice
    std::uint32_t BucketMin = QsBucketPrimeMin;
    double DoubleExponent = 2.0;   // two-large-prime cofactors split below the bound to this power
};

constexpr TRow Table[] = {
    {20, 80, 2, 20, 5, 0.8},
    // 30-50 digits: one block (a smaller interval, its values smaller, costs
    // less than the extra polynomial switches at these sizes) and bases
    // about half again larger than before, swept on balanced semiprimes
    // (bench/qs/qs_tune, interleaved rounds, medians)
    {30, 200, 1, 40, 20, 1.0},
    {35, 300, 1, 80, 40, 1.2},
    {40, 550, 1, 70, 90, 1.2},
    // 7 primes in A at 45 digits (about 400-700 each) rather than the 6 the
    // sieve would choose: twice the polynomials per A, the A setup halved;
    // 8 at 50 digits with the primes from 110 on sieved (5% faster); on one
    // block the bucket primes start at an eighth of it (45 digits 6-7%
    // faster, 50: 4%)
    {45, 900, 1, 60, 150, 1.4, false, 7, 4096},
    {50, 1800, 1, 60, 110, 1.4, false, 8, 4096},
    // 55 and 60 digits: one block and about twice the base of before (swept
    // on both numbers of each size, interleaved rounds, processor-time
    // medians: 55 digits 25-35% faster, 60: 20-30%), two large primes from 60
    // digits on (4% at 60, 13% at 62); the bucket primes start at an eighth
    // of the block at 55 digits (3-5%), a quarter at 60
    {55, 3800, 1, 60, 110, 1.45, false, 0, 4096},
    {60, 5800, 1, 60, 150, 1.5, true, 0, 8192},
    {65, 7000, 2, 30, 256, 2.0, true, 0, 8192},
    // from 70 digits: two blocks, bases half again to twice as large as
    // before, the primes below 512 skipped, and two-large-prime cofactors
    // split only below the bound to the power 1.8 (above it they seldom split
    // into two primes below the bound, and their rho splits cost more than
    // their cycles bring). Swept one thread at a time on the balanced
    // semiprimes (bench/qs/qs_tune, processor time, a shared machine): 70
    // digits 10.5 s -> 8.6 s, 75: 31 s at 15000 primes with four blocks ->
    // 24-26 s, 80: 75 s at 25000 with six -> 65-78 s at 40000 with two. At
    // 75 digits a large-prime bound of 60 times the largest base prime beat
    // 30 in two paired rounds (21.4 s against 23.6 s); at 70 and 80 the two
    // were even. With the larger bases the bucket fill is 40% of an 80-digit
    // run. Re-swept at 75 digits once the A set-up was vectorised (6-12
    // interleaved runs per setting on each number): 24000 primes with 60
    // times the bound, 24000 with 30 and 20000 with 45 came out within 2%
    // of each other, 10 primes in A rather than the sieve's 11 within 3%
    // (12: twice as slow); the exponent 1.7-1.8 and the slack 1.9-2.0 within
    // the noise. At 80 digits 11 primes in A equal the sieve's 12. Re-swept
    // at 75 digits once the bucket fill took four polynomials a pass (three
    // interleaved rounds on both numbers): 28000 primes, 90 times the bound,
    // four blocks, the primes from 256 sieved, the bucket primes from 4096 or
    // 6144 all came out 1-6% slower than the row (a noise of about 5% on this
    // shared machine): none faster, so the row stays.
    // 85-95 extrapolate (the base is capped at 65536 primes, the entries'
    // index field).
    {70, 11000, 2, 30, 512, 2.0, true, 0, 8192, 1.8},
    {75, 24000, 2, 60, 512, 2.0, true, 0, 8192, 1.8},
    {80, 40000, 2, 30, 512, 2.0, true, 0, 8192, 1.8},
    {85, 50000, 4, 30, 512, 2.0, true, 0, 8192, 1.8},
    {90, 58000, 4, 30, 512, 2.0, true, 0, 8192, 1.8},
    {95, 65000, 6, 30, 512, 2.0, true, 0, 8192, 1.8},
};

}  // namespace

TQsParams QsParamsFor(std::uint32_t digits) {
    const TRow* lo = &Table[0];
    const TRow* hi = &Table[0];
    if (digits >= std::prev(std::end(Table))->Digits) {
        lo = hi = std::prev(std::end(Table));
    } else if (digits > Table[0].Digits) {
        for (const TRow& row : Table) {
            hi = &row;
            if (row.Digits >= digits) break;
            lo = &row;
        }
    }
    double t = hi->Digits == lo->Digits ? 0.0
               : static_cast<double>(digits - lo->Digits) / (hi->Digits - lo->Digits);
    auto mix = [t](double a, double b) { return a + (b - a) * t; };
    TQsParams p;
    p.Digits = digits;
    p.FactorBaseSize = static_cast<std::uint32_t>(mix(lo->FactorBase, hi->FactorBase));
    p.Blocks = static_cast<std::uint32_t>(std::lround(mix(lo->Blocks, hi->Blocks)));
    // one block, or an even number of them (M a whole number of half intervals)
    if (p.Blocks == 0) p.Blocks = 1;
    if (p.Blocks > 1 && p.Blocks % 2) ++p.Blocks;
    p.LargePrimeFactor = static_cast<std::uint32_t>(mix(lo->LargeFactor, hi->LargeFactor));
    p.SmallPrimeLimit = static_cast<std::uint32_t>(mix(lo->SmallLimit, hi->SmallLimit));
    p.ThresholdSlack = mix(lo->Slack, hi->Slack);
    p.DoubleLarge = (t >= 0.5 ? hi : lo)->DoubleLarge;
    p.APrimes = (t >= 0.5 ? hi : lo)->APrimes;
    p.BucketPrimeMin = (t >= 0.5 ? hi : lo)->BucketMin;
    p.DoubleLargeExponent = mix(lo->DoubleExponent, hi->DoubleExponent);
    return p;
}

namespace {

constexpr std::uint32_t Multipliers[] = {
    1,  2,  3,  5,  6,  7,  10, 11, 13, 14, 15, 17, 19, 21, 22, 23, 26, 29, 30, 31, 33, 34, 35,
    37, 38, 39, 41, 42, 43, 46, 47, 51, 53, 55, 57, 58, 59, 61, 62, 65, 66, 67, 69, 70, 71, 73,
    74, 77, 78, 79, 82, 83, 85, 86, 87, 89, 91, 93, 94, 95, 97};
constexpr std::size_t MultiplierCount = sizeof(Multipliers) / sizeof(Multipliers[0]);
constexpr std::uint32_t ScoredBelow = 2000;

// What does not depend on N, made once: the odd primes scored, log p, and
// for each multiplier its Legendre symbol mod each prime (0 where p | k).
// Since (kN/p) = (k/p)(N/p), a call needs only one symbol per prime.
struct TMultiplierTable {
    std::vector<std::uint32_t> Prime;
    std::vector<double> Divides, Residue;   // log p / p, 2 log p / (p - 1)
    std::vector<double> Inverse;            // 1 / p, for QsModSmall
    std::vector<std::int8_t> Symbol;   // [multiplier * Prime.size() + prime]
};

const TMultiplierTable& MultiplierTable() {
    static const TMultiplierTable table = [] {
        TMultiplierTable t;
        for (std::uint32_t p = 3; p < ScoredBelow; p += 2) {
            if (!IsPrimeWord(p)) continue;
            t.Prime.push_back(p);
            double lp = std::log(static_cast<double>(p));
            t.Divides.push_back(lp / p);
            t.Residue.push_back(2 * lp / (p - 1));
            t.Inverse.push_back(1.0 / p);
        }
        t.Symbol.resize(MultiplierCount * t.Prime.size());
        for (std::size_t c = 0; c < MultiplierCount; ++c)
            for (std::size_t j = 0; j < t.Prime.size(); ++j) {
                std::uint32_t p = t.Prime[j], k = Multipliers[c] % p;
                std::uint32_t s = k == 0 ? 0 : QsLegendre(k, p);
                t.Symbol[c * t.Prime.size() + j] = s == 0 ? 0 : s == 1 ? 1 : -1;
            }
        return t;
    }();
    return table;
}

}  // namespace

std::uint32_t QsChooseMultiplier(const TBigInt& n) {
    const TMultiplierTable& table = MultiplierTable();
    const std::size_t primes = table.Prime.size();
    // (N/p) once per prime
    thread_local std::vector<std::int8_t> nSymbol;
    nSymbol.resize(primes);
    for (std::size_t j = 0; j < primes; ++j) {
        const std::uint32_t p = table.Prime[j];
        nSymbol[j] = static_cast<std::int8_t>(JacobiWord(QsModSmall(n, p, table.Inverse[j]), p));
    }
    std::uint32_t n8 = 0;
    BigModWord(n, 8, n8);
    double score[MultiplierCount];
    for (std::size_t c = 0; c < MultiplierCount; ++c) {
        std::uint32_t k = Multipliers[c];
        double f = -0.5 * std::log(static_cast<double>(k));
        std::uint32_t m8 = (k * n8) % 8;
        if (m8 == 1) f += 2 * std::log(2.0);
        else if (m8 == 5) f += std::log(2.0);
        else if (m8 == 3 || m8 == 7) f += 0.5 * std::log(2.0);
        const std::int8_t* kSymbol = &table.Symbol[c * primes];
        for (std::size_t j = 0; j < primes; ++j) {
            if (kSymbol[j] == 0) f += table.Divides[j];
            else if (kSymbol[j] * nSymbol[j] == 1) f += table.Residue[j];
        }
        score[c] = f;
    }
    // the best k for which kN is not a square
    TBigInt kn;
    for (;;) {
        std::size_t best = 0;
        for (std::size_t c = 1; c < MultiplierCount; ++c)
            if (score[c] > score[best]) best = c;
        BigCopy(n, kn);
        BigMulWordInPlace(kn, Multipliers[best]);
        if (!IsPerfectSquare(kn)) return Multipliers[best];
        score[best] = -1e300;
    }
}

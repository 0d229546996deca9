#include "qs/QsSquareRoot.h"
#include "bigint/BigWord.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

// Y from the dependency's exponent counts: the square root of the product of
// its base primes and large primes, mod N. False when a count is odd (not a
// dependency) or stop() answers true. Y's primes are gathered into 32-bit
// words before each multiplication, and Y is reduced once it is two words
// past N.
bool SquareRootOfProduct(const TQsFactorBase& fb, const TBigDivisor& nd, const std::vector<std::uint32_t>& exponent,
                         std::vector<std::uint32_t>& large, TBigInt& y, const std::function<bool()>& stop) {
    BigSetWord(y, 1);
    const std::uint32_t limit = BigBitLength(fb.N) + 62;
    std::uint64_t word = 1;
    auto flush = [&] {
        BigMulWordInPlace(y, static_cast<std::uint32_t>(word));
        word = 1;
        if (BigBitLength(y) > limit) BigModPrepared(y, nd, y);
    };
    auto times = [&](std::uint32_t p, std::uint32_t count) {
        for (std::uint32_t e = 0; e < count; ++e) {
            if (word * p > 0xffffffffull) flush();
            word *= p;
        }
    };
    for (std::size_t i = 0; i < exponent.size(); ++i) {
        if (exponent[i] % 2 || stop()) return false;
        times(fb.Prime[i], exponent[i] / 2);
    }
    std::sort(large.begin(), large.end());
    for (std::size_t i = 0; i < large.size();) {
        std::size_t j = i;
        while (j < large.size() && large[j] == large[i]) ++j;
        if ((j - i) % 2) return false;
        times(large[i], static_cast<std::uint32_t>((j - i) / 2));
        i = j;
    }
    flush();
    BigModPrepared(y, nd, y);
    return true;
}

// One relation into a dependency's sums: its Y into the product p (mod N),
// its primes into the counts.
void TakeRelation(const TQsRelation& r, const TBigDivisor& nd, TBigInt& p, TBigInt& product,
                  std::vector<std::uint32_t>& exponent, std::vector<std::uint32_t>& large, std::uint32_t& negatives) {
    BigMul(p, r.Y, product);
    BigModPrepared(product, nd, p);
    for (std::uint32_t f : r.Factors) ++exponent[f];
    if (r.Large != 1) large.push_back(r.Large);
    if (r.Large2 != 1) large.push_back(r.Large2);
    negatives += r.Negative;
}

}  // namespace

bool QsCongruence(const TQsGather& g, const TQsFactorBase& fb, const std::vector<std::vector<std::uint32_t>>& units,
                  const std::vector<std::uint32_t>& dependency, TBigInt& x, TBigInt& y,
                  const std::function<bool()>& poll) {
    std::uint32_t steps = 0;
    auto stop = [&] { return poll && ++steps % 256 == 0 && poll(); };
    const TBigInt& n = fb.N;
    // N's divisor prepared once: every step reduces by it
    TBigDivisor nd;
    BigPrepareDivisor(n, nd);
    std::vector<std::uint32_t> exponent(fb.Prime.size(), 0);
    std::vector<std::uint32_t> large;
    std::uint32_t negatives = 0;
    x.Sign = sgnPositive;
    x.Digits = {1, 1};
    TBigInt product;
    for (std::uint32_t u : dependency) {
        for (std::uint32_t ri : units[u]) {
            if (stop()) return false;
            TakeRelation(g.Relations[ri], nd, x, product, exponent, large, negatives);
        }
    }
    if (negatives % 2) return false;
    return SquareRootOfProduct(fb, nd, exponent, large, y, stop);
}

bool QsCongruence(const TQsGather& g, const TQsFactorBase& fb, const std::vector<std::vector<std::uint32_t>>& units,
                  const std::vector<std::uint32_t>& dependency, TBigInt& x, TBigInt& y, TTeam& team,
                  const std::function<bool()>& poll) {
    if (team.Size() == 1) return QsCongruence(g, fb, units, dependency, x, y, poll);
    std::vector<std::uint32_t> relations;
    for (std::uint32_t u : dependency) relations.insert(relations.end(), units[u].begin(), units[u].end());
    const TBigInt& n = fb.N;
    TBigDivisor nd;
    BigPrepareDivisor(n, nd);
    // The relations' records lie all over memory: reading their factors
    // (cache misses) costs as much as X's products, so both are shared.
    // Four slices per thread, so a thread taken off its core holds up a
    // quarter of its share only; each thread counts into exponents of its
    // own, added up at its end.
    const std::size_t slices = std::min<std::size_t>(relations.size(), 4 * static_cast<std::size_t>(team.Size()));
    std::vector<TBigInt> part(slices);
    std::vector<std::uint32_t> exponent(fb.Prime.size(), 0);
    std::vector<std::uint32_t> large;
    std::uint32_t negatives = 0;
    std::mutex sum;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> halt{false};
    team.Run([&](bool caller) {
        TBigInt product;
        std::vector<std::uint32_t> myExponent(fb.Prime.size(), 0), myLarge;
        std::uint32_t myNegatives = 0;
        while (!halt.load(std::memory_order_relaxed)) {
            const std::size_t s = next.fetch_add(1, std::memory_order_relaxed);
            if (s >= slices) break;
            TBigInt& p = part[s];
            BigSetWord(p, 1);
            const std::size_t from = relations.size() * s / slices, to = relations.size() * (s + 1) / slices;
            for (std::size_t i = from; i < to; ++i)
                TakeRelation(g.Relations[relations[i]], nd, p, product, myExponent, myLarge, myNegatives);
            p.Sign = sgnPositive;
            if (caller && poll && poll()) halt = true;
        }
        std::lock_guard<std::mutex> hold(sum);
        for (std::size_t i = 0; i < exponent.size(); ++i) exponent[i] += myExponent[i];
        large.insert(large.end(), myLarge.begin(), myLarge.end());
        negatives += myNegatives;
    });
    if (halt || negatives % 2) return false;
    std::uint32_t steps = 0;
    auto stop = [&] { return poll && ++steps % 256 == 0 && poll(); };
    if (!SquareRootOfProduct(fb, nd, exponent, large, y, stop)) return false;
    BigSetWord(x, 1);
    TBigInt product;
    for (const TBigInt& p : part) {
        BigMul(x, p, product);
        BigModPrepared(product, nd, x);
    }
    x.Sign = sgnPositive;
    return true;
}

void QsIntegerSqrt(const TBigInt& n, TBigInt& root) {
    if (BigCompareWord(n, 2) == crLess) {
        BigCopy(n, root);
        root.Sign = sgnPositive;
        return;
    }
    // start from a power of two at or above sqrt(n)
    const std::uint32_t half = (BigBitLength(n) + 1) / 2;
    TBigInt x;
    BigSetPowerOfTwo(x, half);
    TBigInt q, next;
    for (;;) {
        BigDiv(n, x, q);
        BigAdd(x, q, next);
        BigShiftRightBit(next);
        if (BigCompareAbs(next, x) != crLess) break;
        BigCopy(next, x);
    }
    BigCopy(x, root);
}

// Tonelli-Shanks square roots, Legendre symbols by Euler's criterion and
// inverses by the extended Euclidean algorithm, all in 64-bit words with
// 128-bit products.
#include "qs/QsModular.h"
#include "bigint/BigWord.h"

std::uint64_t QsPowMod(std::uint64_t base, std::uint64_t e, std::uint64_t m) {
    std::uint64_t r = 1 % m;
    base %= m;
    while (e) {
        if (e & 1) r = QsMulMod(r, base, m);
        base = QsMulMod(base, base, m);
        e >>= 1;
    }
    return r;
}

std::uint32_t QsInverseMod(std::uint32_t a, std::uint32_t m) {
    std::int64_t t = 0, newT = 1;
    std::int64_t r = m, newR = a % m;
    while (newR != 0) {
        std::int64_t q = r / newR;
        std::int64_t tmp = t - q * newT; t = newT; newT = tmp;
        tmp = r - q * newR; r = newR; newR = tmp;
    }
    if (r != 1) return 0;
    if (t < 0) t += m;
    return static_cast<std::uint32_t>(t);
}

std::uint32_t QsLegendre(std::uint32_t a, std::uint32_t p) {
    return static_cast<std::uint32_t>(QsPowMod(a % p, (p - 1) / 2, p));
}

std::uint32_t QsSqrtMod(std::uint32_t a, std::uint32_t p) {
    a %= p;
    if (a == 0) return 0;
    if (p % 4 == 3) return static_cast<std::uint32_t>(QsPowMod(a, (p + 1) / 4, p));
    // p - 1 = q * 2^s with q odd; z a non-residue.
    std::uint64_t q = p - 1;
    std::uint32_t s = 0;
    while ((q & 1) == 0) { q >>= 1; ++s; }
    std::uint32_t z = 2;
    while (QsLegendre(z, p) != p - 1) ++z;
    std::uint64_t c = QsPowMod(z, q, p);
    std::uint64_t x = QsPowMod(a, (q + 1) / 2, p);
    std::uint64_t t = QsPowMod(a, q, p);
    std::uint32_t m = s;
    while (t != 1) {
        std::uint32_t i = 0;
        std::uint64_t t2 = t;
        while (t2 != 1) { t2 = QsMulMod(t2, t2, p); ++i; }
        std::uint64_t b = c;
        for (std::uint32_t j = 0; j + i + 1 < m; ++j) b = QsMulMod(b, b, p);
        x = QsMulMod(x, b, p);
        c = QsMulMod(b, b, p);
        t = QsMulMod(t, c, p);
        m = i;
    }
    return static_cast<std::uint32_t>(x);
}

std::uint64_t QsToWord(const TBigInt& x) { return BigLowWord64(x); }

void QsFromWord(std::uint64_t w, TBigInt& x) { BigSetWord64(x, w); }

static std::uint64_t GcdWord(std::uint64_t a, std::uint64_t b) {
    while (b) { std::uint64_t t = a % b; a = b; b = t; }
    return a;
}

std::uint64_t QsRhoWord(std::uint64_t n) {
    if (n % 2 == 0) return 2;
    for (std::uint64_t c = 1; c < 200; ++c) {
        std::uint64_t y = 2, x = 2, g = 1, q = 1, ys = 2;
        std::uint64_t r = 1;
        const std::uint64_t m = 128;
        do {
            x = y;
            for (std::uint64_t i = 0; i < r; ++i) y = (QsMulMod(y, y, n) + c) % n;
            std::uint64_t k = 0;
            do {
                ys = y;
                for (std::uint64_t i = 0; i < m && i < r - k; ++i) {
                    y = (QsMulMod(y, y, n) + c) % n;
                    q = QsMulMod(q, x > y ? x - y : y - x, n);
                }
                g = GcdWord(q, n);
                k += m;
            } while (k < r && g == 1);
            r *= 2;
        } while (g == 1 && r < (1ull << 26));
        if (g == n) {
            do {
                ys = (QsMulMod(ys, ys, n) + c) % n;
                g = GcdWord(x > ys ? x - ys : ys - x, n);
            } while (g == 1);
        }
        if (g != 1 && g != n) return g;
    }
    return 0;
}

namespace {

// Montgomery arithmetic mod an odd n < 2^62 with R = 2^64.
struct TMont {
    std::uint64_t N, NInv;   // NInv = -N^-1 mod 2^64
    explicit TMont(std::uint64_t n) : N(n) {
        std::uint64_t inv = n;   // n * n = 1 mod 8
        for (int k = 0; k < 5; ++k) inv *= 2 - n * inv;
        NInv = 0 - inv;
    }
    std::uint64_t Reduce(unsigned __int128 t) const {
        std::uint64_t m = static_cast<std::uint64_t>(t) * NInv;
        unsigned __int128 u = (t + static_cast<unsigned __int128>(m) * N) >> 64;
        std::uint64_t r = static_cast<std::uint64_t>(u);
        return r >= N ? r - N : r;
    }
    std::uint64_t Mul(std::uint64_t a, std::uint64_t b) const {
        return Reduce(static_cast<unsigned __int128>(a) * b);
    }
    std::uint64_t To(std::uint64_t a) const {
        return static_cast<std::uint64_t>((static_cast<unsigned __int128>(a) << 64) % N);
    }
};

}  // namespace

bool QsProbablePrime62(std::uint64_t r) {
    if (r < 4) return r >= 2;
    if (r % 2 == 0) return false;
    TMont m(r);
    std::uint64_t d = r - 1;
    int s = 0;
    while ((d & 1) == 0) { d >>= 1; ++s; }
    std::uint64_t one = m.To(1), minusOne = r - one;
    std::uint64_t x = one, b = m.To(2);
    for (std::uint64_t e = d; e; e >>= 1) {
        if (e & 1) x = m.Mul(x, b);
        b = m.Mul(b, b);
    }
    if (x == one || x == minusOne) return true;
    for (int i = 1; i < s; ++i) {
        x = m.Mul(x, x);
        if (x == minusOne) return true;
    }
    return false;
}

std::uint64_t QsSplit62(std::uint64_t r) {
    if (r % 2 == 0) return 2;
    TMont m(r);
    for (std::uint64_t c = 1; c < 8; ++c) {
        std::uint64_t cm = m.To(c);
        auto f = [&](std::uint64_t x) {
            std::uint64_t y = m.Mul(x, x) + cm;
            return y >= r ? y - r : y;
        };
        std::uint64_t y = m.To(2), x = y, ys = y, q = m.To(1), g = 1;
        const std::uint64_t block = 32;
        for (std::uint64_t len = 1; g == 1 && len < (1u << 18); len *= 2) {
            x = y;
            for (std::uint64_t i = 0; i < len; ++i) y = f(y);
            for (std::uint64_t k = 0; k < len && g == 1; k += block) {
                ys = y;
                for (std::uint64_t i = 0; i < block && i < len - k; ++i) {
                    y = f(y);
                    q = m.Mul(q, x > y ? x - y : y - x);
                }
                g = GcdWord(q, r);
            }
        }
        if (g == r) {   // the batch overshot: step again one at a time
            g = 1;
            for (int i = 0; i < 4096 && g == 1; ++i) {
                ys = f(ys);
                g = GcdWord(x > ys ? x - ys : ys - x, r);
            }
        }
        if (g != 1 && g != r) return g;
    }
    return 0;
}

// x mod p for x >= 0 and an odd p < 2^31, by a floating-point quotient per
// digit instead of a division: with r < p the partial value r 2^31 + d has
// a quotient below 2^31, which the product with 1/p (as a double) gets
// within one, so one correction either way makes the remainder exact.
std::uint32_t QsModSmall(const TBigInt& x, std::uint32_t p, double inverse) {
    const std::uint32_t n = x.Digits[0];
    const std::uint32_t* d = x.Digits.data();
    std::int64_t r = 0;
    for (std::uint32_t i = n; i >= 1; --i) {
        std::uint64_t v = static_cast<std::uint64_t>(r) << 31 | d[i];
        std::uint64_t q = static_cast<std::uint64_t>(static_cast<double>(v) * inverse);
        r = static_cast<std::int64_t>(v - q * p);
        if (r < 0) r += p;
        else if (r >= static_cast<std::int64_t>(p)) r -= p;
    }
    return static_cast<std::uint32_t>(r);
}

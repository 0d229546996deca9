// Square roots and Legendre symbols modulo word primes (the factor base's
// build needs one of each per prime: both without division instructions in
// their loops), inverses by the extended Euclidean algorithm.
#include "qs/QsModular.h"
#include "bigint/BigWord.h"
#include "factor/JacobiWord.h"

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

// Extended Euclid on 32-bit words: the coefficients of a alternate in
// sign, so their magnitudes are kept (each below m) and the sign read from
// the number of steps.
std::uint32_t QsInverseMod(std::uint32_t a, std::uint32_t m) {
    std::uint32_t r0 = m, r1 = a % m, t0 = 0, t1 = 1;
    bool odd = false;   // the number of steps so far
    while (r1 != 0) {
        std::uint32_t q = r0 / r1;
        std::uint32_t r2 = r0 - q * r1, t2 = t0 + q * t1;
        r0 = r1; r1 = r2;
        t0 = t1; t1 = t2;
        odd = !odd;
    }
    if (r0 != 1 || t0 == 0) return 0;
    return odd ? t0 : m - t0;
}

std::uint32_t QsLegendre(std::uint32_t a, std::uint32_t p) {
    int j = JacobiWord(a, p);
    return j == 0 ? 0 : j == 1 ? 1 : p - 1;
}

namespace {

// Montgomery arithmetic mod an odd p < 2^32 with R = 2^32. The reduction
// subtracts m p instead of adding it (m = t p^-1 mod 2^32), so t - m p has
// zero low half and the high halves' difference lies in (-p, p): nothing
// overflows even for p close to 2^32.
struct TMont32 {
    std::uint32_t P, PInv;   // PInv = p^-1 mod 2^32
    explicit TMont32(std::uint32_t p) : P(p), PInv(p) {
        for (int k = 0; k < 4; ++k) PInv *= 2 - p * PInv;   // p p = 1 mod 8: 3, 6, 12, 24, 48 bits
    }
    std::uint32_t Reduce(std::uint64_t t) const {
        std::uint32_t m = static_cast<std::uint32_t>(t) * PInv;
        std::int64_t r = static_cast<std::int64_t>(t >> 32) - static_cast<std::int64_t>((static_cast<std::uint64_t>(m) * P) >> 32);
        return static_cast<std::uint32_t>(r < 0 ? r + P : r);
    }
    std::uint32_t Mul(std::uint32_t a, std::uint32_t b) const { return Reduce(static_cast<std::uint64_t>(a) * b); }
    std::uint32_t To(std::uint32_t a) const { return static_cast<std::uint32_t>((static_cast<std::uint64_t>(a) << 32) % P); }
    std::uint32_t From(std::uint32_t a) const { return Reduce(a); }
    std::uint32_t Pow(std::uint32_t base, std::uint32_t e, std::uint32_t one) const {
        std::uint32_t r = one;
        for (; e; e >>= 1) {
            if (e & 1) r = Mul(r, base);
            base = Mul(base, base);
        }
        return r;
    }
    std::uint32_t Sub(std::uint32_t a, std::uint32_t b) const { return a >= b ? a - b : a + (P - b); }
};

}  // namespace

// By the residue class of p: a^((p+1)/4) for p = 3 mod 4, Atkin's formula for
// p = 5 mod 8 (v = (2a)^((p-5)/8), i = 2a v^2 is a root of -1, a v (i - 1) a
// root of a), Tonelli-Shanks only for p = 1 mod 8; all in Montgomery form.
std::uint32_t QsSqrtMod(std::uint32_t a, std::uint32_t p) {
    a %= p;
    if (a == 0) return 0;
    const TMont32 m(p);
    const std::uint32_t one = m.To(1), am = m.To(a);
    if ((p & 3) == 3) return m.From(m.Pow(am, p / 4 + 1, one));
    if ((p & 7) == 5) {
        std::uint32_t a2 = am >= p - am ? am - (p - am) : am + am;   // 2a, without overflow
        std::uint32_t v = m.Pow(a2, p / 8, one);
        std::uint32_t i = m.Mul(a2, m.Mul(v, v));
        return m.From(m.Mul(m.Mul(am, v), m.Sub(i, one)));
    }
    // p - 1 = q 2^s with q odd; z a non-residue (2 is a residue for p = 1 mod 8)
    std::uint32_t q = p - 1, s = 0;
    while ((q & 1) == 0) { q >>= 1; ++s; }
    std::uint32_t z = 3;
    while (JacobiWord(z, p) != -1) z += 2;
    std::uint32_t c = m.Pow(m.To(z), q, one);
    std::uint32_t x = m.Pow(am, (q + 1) / 2, one);
    std::uint32_t t = m.Pow(am, q, one);
    std::uint32_t e = s;
    while (t != one) {
        std::uint32_t i = 0;
        for (std::uint32_t t2 = t; t2 != one; t2 = m.Mul(t2, t2)) ++i;
        std::uint32_t b = c;
        for (std::uint32_t j = 0; j + i + 1 < e; ++j) b = m.Mul(b, b);
        x = m.Mul(x, b);
        c = m.Mul(b, b);
        t = m.Mul(t, c);
        e = i;
    }
    return m.From(x);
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
    const std::int64_t sp = p;
    std::int64_t r = 0;
    for (std::uint32_t i = n; i >= 1; --i) {
        // below 2^62: the signed conversions are single instructions
        const std::int64_t v = static_cast<std::int64_t>(static_cast<std::uint64_t>(r) << 31 | d[i]);
        const std::int64_t q = static_cast<std::int64_t>(static_cast<double>(v) * inverse);
        r = v - q * sp;
        // the corrections without branches: which way the estimate errs is a coin toss
        r += sp & (r >> 63);
        r -= sp & ((sp - 1 - r) >> 63);
    }
    return static_cast<std::uint32_t>(r);
}

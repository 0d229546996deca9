// Reduced products and squares, greatest common divisor, modular inverse.
// Every reduction is a Euclidean division, so every remainder is non-negative.
#include <cstdint>
#include <utility>
#include <vector>

#include "bigint/BigCheck.h"
#include "bigint/BigInt.h"
#include "bigint/BigLimbs.h"

namespace {

using biglimbs::Limb;
__extension__ typedef __int128 i128;

bool IsZero(const TBigInt& x) { return x.Digits[0] == 1 && x.Digits[1] == 0; }
bool IsOne(const TBigInt& x) { return x.Digits[0] == 1 && x.Digits[1] == 1; }

// The full product of a reduction, kept per thread so that the hot squarings of
// the factor search and of the probable-prime test do not allocate.
TBigInt& ProductScratch() {
    thread_local TBigInt p;
    return p;
}

// ---- gcd of magnitudes -------------------------------------------------------
//
// Binary gcd in Bernstein and Yang's form ("divsteps"): with f odd and a
// counter delta (here eta = -delta, starting at -1), one step maps
//     g odd, delta > 0:  (f, g) -> (g, (g - f) / 2), delta -> 1 - delta
//     g odd, otherwise:  (f, g) -> (f, (g + f) / 2), delta -> 1 + delta
//     g even:            (f, g) -> (f, g / 2),       delta -> 1 + delta
// Every step keeps gcd(f, g) up to sign, f stays odd, |f| and |g| never grow,
// and g reaches 0 after at most (49 d + 57) / 17 steps for d-bit inputs, when
// |f| is the gcd. The steps look only at the parity of g and at delta, so 62 of
// them are decided by the low 64 bits of f and g alone (each step uses up one
// exact bit). They are run on those two words, collecting the matrix T with
// 2^62 (f', g') = T (f, g), whose rows have |u| + |v| <= 2^62; T is then
// applied to the full numbers once, in two's complement on 64-bit limbs. So a
// round costs 62 word steps and four rows of limb products, and the numbers
// shrink by about 62 / 2.9 bits per round. Once both fit two signed limbs a
// plain binary gcd on one or two words finishes (it removes about 1.4 bits per
// subtraction, far more than a round does per step).

struct TMatrix {
    std::int64_t u, v, q, r;
};

// 62 steps on the low words fl (odd) and gl; eta carries over between rounds.
TMatrix DivSteps62(Limb fl, Limb gl, std::int64_t& eta) {
    std::int64_t u = 1, v = 0, q = 0, r = 1;
    unsigned left = 62;
    for (;;) {
        // The run of even steps at once: halve g, double f's row.
        const unsigned z = unsigned(__builtin_ctzll(gl | (~Limb(0) << left)));
        gl >>= z;
        u = std::int64_t(Limb(u) << z);
        v = std::int64_t(Limb(v) << z);
        eta -= z;
        left -= z;
        if (left == 0) break;
        // g odd. For eta < 0 (delta > 0): (f, g) := (g, -f) with the rows
        // likewise, done without a branch (its outcome is a coin toss).
        const std::int64_t m = eta >> 63;
        eta = (eta ^ m) - m;
        const Limb t = (fl ^ gl) & Limb(m);
        fl ^= t;
        gl ^= t;
        gl = (gl ^ Limb(m)) - Limb(m);
        const std::int64_t tu = (u ^ q) & m, tv = (v ^ r) & m;
        u ^= tu;
        q ^= tu;
        v ^= tv;
        r ^= tv;
        q = (q ^ m) - m;
        r = (r ^ m) - m;
        // g := g + f, even now; the halving is the next iteration's.
        gl += fl;
        q += u;
        r += v;
    }
    return TMatrix{u, v, q, r};
}

// (f, g) := T (f, g) / 2^62 on n limbs in two's complement (the top limb
// signed). The products are exact multiples of 2^62 and the results no larger
// than the inputs, so they fit the same n limbs.
void ApplyMatrix(Limb* f, Limb* g, std::size_t n, const TMatrix& m) {
    i128 cf = 0, cg = 0;
    Limb pf = 0, pg = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const i128 fk = k + 1 < n ? i128(f[k]) : i128(std::int64_t(f[k]));
        const i128 gk = k + 1 < n ? i128(g[k]) : i128(std::int64_t(g[k]));
        cf += m.u * fk + m.v * gk;   // |u| + |v| <= 2^62: below 2^126 in magnitude
        cg += m.q * fk + m.r * gk;
        const Limb lf = Limb(cf), lg = Limb(cg);
        cf >>= 64;
        cg >>= 64;
        if (k > 0) {
            f[k - 1] = (pf >> 62) | (lf << 2);
            g[k - 1] = (pg >> 62) | (lg << 2);
        } else {
            BIG_CHECK(((lf | lg) & ((Limb(1) << 62) - 1)) == 0);
        }
        pf = lf;
        pg = lg;
    }
    f[n - 1] = (pf >> 62) | (Limb(std::int64_t(cf)) << 2);
    g[n - 1] = (pg >> 62) | (Limb(std::int64_t(cg)) << 2);
}

// Stein's binary gcd of two words, x odd.
Limb GcdWord(Limb x, Limb y) {
    while (y != 0) {
        y >>= __builtin_ctzll(y);
        const Limb lo = x < y ? x : y;
        y = x < y ? y - x : x - y;
        x = lo;
    }
    return x;
}

// The same for two-limb values, x odd.
unsigned __int128 GcdWide(unsigned __int128 x, unsigned __int128 y) {
    while (y != 0) {
        const Limb lo = Limb(y);
        y >>= lo != 0 ? unsigned(__builtin_ctzll(lo)) : 64 + unsigned(__builtin_ctzll(Limb(y >> 64)));
        const unsigned __int128 small = x < y ? x : y;
        y = x < y ? y - x : x - y;
        x = small;
    }
    return x;
}

// |x| of a two's complement value on two limbs (below 2^127 in magnitude).
unsigned __int128 AbsWide(const Limb* x) {
    const unsigned __int128 v = (static_cast<unsigned __int128>(x[1]) << 64) | x[0];
    return std::int64_t(x[1]) < 0 ? -v : v;
}

std::size_t TrailingZeros(const Limb* x, std::size_t n) {
    std::size_t k = 0;
    while (x[k] == 0) ++k;   // x is not zero
    BIG_CHECK(k < n);
    return 64 * k + unsigned(__builtin_ctzll(x[k]));
}

// x[0 .. n) >>= s, s < 64 n.
void ShiftRight(Limb* x, std::size_t n, std::size_t s) {
    const std::size_t w = s / 64;
    const unsigned b = unsigned(s % 64);
    for (std::size_t i = 0; i < n; ++i) {
        const Limb lo = i + w < n ? x[i + w] : 0;
        const Limb hi = i + w + 1 < n ? x[i + w + 1] : 0;
        x[i] = b == 0 ? lo : (lo >> b) | (hi << (64 - b));
    }
}

struct TGcdScratch {
    std::vector<Limb> limbs;
};

constexpr std::size_t kStackLimbs = 64;

// g := gcd(|a|, |b|), sgnPositive, for a and b both nonzero. Reads a and b
// completely before writing g.
void GcdMagnitude(const TBigInt& a, const TBigInt& b, TBigInt& out) {
    const std::size_t la = biglimbs::LimbCount(a), lb = biglimbs::LimbCount(b);
    std::size_t n = (la > lb ? la : lb) + 1;   // a sign limb above the larger
    const std::size_t size = 2 * n + n + 2;    // f, g, and the result shifted back
    Limb stack[3 * kStackLimbs + 2];
    Limb* f = stack;
    if (n > kStackLimbs) {
        thread_local TGcdScratch s;
        if (s.limbs.size() < size) s.limbs.resize(size);
        f = s.limbs.data();
    }
    Limb* g = f + n;
    Limb* res = g + n;
    biglimbs::ToLimbs(a, f, n);
    biglimbs::ToLimbs(b, g, n);
    const std::size_t zf = TrailingZeros(f, n), zg = TrailingZeros(g, n);
    const std::size_t common = zf < zg ? zf : zg;
    ShiftRight(f, n, zf);   // f odd; dropping 2s from one side keeps the odd part of the gcd
    ShiftRight(g, n, zg);
    const std::size_t nRes = n;

    std::int64_t eta = -1;
    bool gZero = false;
    for (;;) {
        // Drop top limbs that only extend the sign of both numbers.
        while (n > 1 && f[n - 1] == Limb(std::int64_t(f[n - 2]) >> 63) &&
               g[n - 1] == Limb(std::int64_t(g[n - 2]) >> 63))
            --n;
        if (n <= 2) break;   // a two-limb binary gcd is cheaper than the rounds left
        ApplyMatrix(f, g, n, DivSteps62(f[0], g[0], eta));
        Limb any = 0;
        for (std::size_t i = 0; i < n; ++i) any |= g[i];
        if (any == 0) {
            gZero = true;
            break;
        }
    }
    for (std::size_t i = 0; i < nRes + 1; ++i) res[i] = 0;
    if (gZero) {
        // |f|: negate in two's complement when the sign limb says so.
        const bool negative = std::int64_t(f[n - 1]) < 0;
        Limb c = negative;
        for (std::size_t i = 0; i < n; ++i) {
            const Limb x = negative ? ~f[i] : f[i];
            res[i] = x + c;
            c = res[i] < c;
        }
    } else if (n == 1) {
        const std::int64_t sf = std::int64_t(f[0]), sg = std::int64_t(g[0]);
        res[0] = GcdWord(Limb(sf < 0 ? -sf : sf), Limb(sg < 0 ? -sg : sg));
    } else {
        const unsigned __int128 w = GcdWide(AbsWide(f), AbsWide(g));
        res[0] = Limb(w);
        res[1] = Limb(w >> 64);
    }
    // Restore the common power of two; the gcd is no larger than either input,
    // so nRes limbs hold it.
    const std::size_t w = common / 64;
    const unsigned bits = unsigned(common % 64);
    for (std::size_t i = nRes; i-- > 0;) {
        const Limb lo = i >= w ? res[i - w] : 0;
        const Limb lower = i >= w + 1 ? res[i - w - 1] : 0;
        res[i] = bits == 0 ? lo : (lo << bits) | (lower >> (64 - bits));
    }
    biglimbs::FromLimbs(res, nRes, out);
    BIG_CHECK(bigcheck::IsNormalised(out));
}

}  // namespace

// The product lands in the scratch record first, and BigMod reads the modulus
// before it writes, so r may be a, b or m.
void BigMulMod(const TBigInt& a, const TBigInt& b, const TBigInt& m, TBigInt& r) {
    TBigInt& p = ProductScratch();
    BigMul(a, b, p);
    BigMod(p, m, r);
}

void BigSquareMod(const TBigInt& a, const TBigInt& m, TBigInt& r) {
    TBigInt& p = ProductScratch();
    BigSquare(a, p);
    BigMod(p, m, r);
}

// The result is a copy of an operand, keeping its sign, when no remainder is
// ever taken (equal magnitudes, or a zero operand) or when the smaller operand
// divides the larger (the gcd is then its magnitude); otherwise it is positive.
// Signs and the comparison are taken before g is written, so g may be a or b.
void BigGcd(const TBigInt& a, const TBigInt& b, TBigInt& g) {
    const TCompareResult c = BigCompareAbs(a, b);
    if (c == crEqual) {
        BigCopy(a, g);
        return;
    }
    const TBigInt& big = c == crGreater ? a : b;
    const TBigInt& small = c == crGreater ? b : a;
    if (IsZero(small)) {
        BigCopy(big, g);
        return;
    }
    const TBigSign smallSign = small.Sign;
    const std::uint32_t smallCount = small.Digits[0];
    // gcd = |small| exactly when small divides big; comparing against |small|
    // needs its digits, which g may overwrite: compare by count first, then on a
    // copy only when the counts agree.
    thread_local TBigInt smallCopy;
    const bool aliased = &g == &small;
    if (aliased) BigCopy(small, smallCopy);
    GcdMagnitude(a, b, g);
    const TBigInt& s = aliased ? smallCopy : small;
    g.Sign = g.Digits[0] == smallCount && BigCompareAbs(g, s) == crEqual ? smallSign : sgnPositive;
}

// Extended Euclid on (m, a); inv is written only when the remainder sequence
// ends in 1. x and s are the Bezout coefficients of a in the two newest
// remainders: x * a = r0 (mod m), s * a = r1 (mod m). a and m are read into
// copies first, and the result is built in x, so inv may be a or m.
void BigModInverse(const TBigInt& a, const TBigInt& m, TBigInt& inv) {
    TBigInt r0, r1, k, r2, x, s, ks, next;
    BigCopy(m, r0);
    BigCopy(a, r1);
    x.Digits.assign({1, 0});
    s.Digits.assign({1, 1});
    do {
        BigDivMod(r0, r1, k, r2);
        std::swap(r0, r1);   // r0 := r1
        std::swap(r1, r2);   // r1 := r0 mod r1
        BigMul(s, k, ks);
        BigSub(x, ks, next);   // next := x - s * k
        std::swap(x, s);       // x := s
        std::swap(s, next);    // s := old x - s * k
    } while (!IsZero(r1));
    if (!IsOne(r0)) return;   // gcd(a, m) = r0 is not 1: no inverse, inv untouched

    if (x.Sign == sgnNegative) BigAdd(m, x, x);
    // For m = 1 and a = 1 the sequence ends at once with the coefficient 1;
    // every residue modulo 1 is 0.
    if (BigCompareAbs(x, m) != crLess) x.Digits.assign({1, 0});
    x.Sign = sgnPositive;
    std::swap(inv, x);
    BIG_CHECK(bigcheck::IsNormalised(inv));
}

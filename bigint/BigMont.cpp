// Montgomery modular exponentiation.
//
// For an odd modulus m of k bits the radix is R = 2^k, the smallest power of two
// above m (m < R < 2m for m > 1). With m' = -m^(-1) mod R, the reduction of a
// T < m*R is
//     u = (T mod R) * m' mod R,   s = u*m + T (a multiple of R),   s / R < 2m,
// followed by at most one subtraction of m; the result is T * R^(-1) mod m.
//
// The three helpers below state this on the record's own base-2^31 digits: R
// reaches them as the digit count L of m and the mask 2^t - 1 of its top digit,
// so that R = 2^(31(L-1)+t); for t = 31 the radix is a whole number of digits
// and is held in L + 1 digits.
//
// The exponentiation runs the same reduction, with the same R and m', on the
// residues repacked into 64-bit limbs: one 64x64-bit partial product covers
// four 31-bit ones, and that is what keeps the per-bit loop close to a native
// implementation. Values are packed once before the loop and unpacked once
// after it.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "bigint/BigInt.h"

namespace {

constexpr std::uint32_t kMask = 0x7FFFFFFFu;
constexpr unsigned kBits = 31;

void Trim(TBigInt& x, std::uint32_t top) {
    while (top > 1 && x.Digits[top] == 0) --top;
    x.Digits[0] = top;
    x.Digits.resize(top + 1);
}

void SetZero(TBigInt& x) {
    x.Sign = sgnPositive;
    x.Digits.assign({1, 0});
}

}  // namespace

// ---- digit-level helpers ---------------------------------------------------

void BigLowBits(const TBigInt& x, TBigInt& out, std::uint32_t L, std::uint32_t topMask) {
    const std::uint32_t n = x.Digits[0];
    if (n < L) {
        BigCopy(x, out);
        return;
    }
    out.Digits.assign(x.Digits.begin(), x.Digits.begin() + L + 1);
    out.Digits[L] &= topMask;
    out.Sign = sgnPositive;
    Trim(out, L);
}

// Schoolbook product that forms only digits 1..L; carries beyond digit L are
// dropped, and digit L is masked when the product reaches it.
void BigMulLow(const TBigInt& a, const TBigInt& b, TBigInt& out, std::uint32_t L, std::uint32_t topMask) {
    const std::uint32_t na = a.Digits[0], nb = b.Digits[0];
    const std::uint32_t n = na + nb < L ? na + nb : L;
    const TBigSign sign = a.Sign == b.Sign ? sgnPositive : sgnNegative;
    out.Digits.assign(n + 1, 0);
    out.Digits[0] = n;
    const std::uint32_t* pa = a.Digits.data();
    const std::uint32_t* pb = b.Digits.data();
    std::uint32_t* po = out.Digits.data();
    for (std::uint32_t i = 1; i <= nb; ++i) {
        std::uint64_t carry = 0;
        const std::uint32_t last = L - i + 1 < na ? L - i + 1 : na;
        for (std::uint32_t j = 1; j <= last; ++j) {
            const std::uint64_t w = std::uint64_t(pa[j]) * pb[i] + po[i + j - 1] + carry;
            po[i + j - 1] = std::uint32_t(w) & kMask;
            carry = w >> kBits;
        }
        if (na + i <= L) po[na + i] = std::uint32_t(carry);
    }
    if (n == L) po[L] &= topMask;
    out.Sign = sign;
    Trim(out, n);
}

// out may be T: the result is assembled in a scratch record first.
void BigMontReduce(const TBigInt& T, const TBigInt& m, const TBigInt& mPrime, TBigInt& out, std::uint32_t L,
                   std::uint32_t topMask) {
    TBigInt u0, u, s;
    BigLowBits(T, u0, L, topMask);
    BigMulLow(u0, mPrime, u, L, topMask);
    BigMul(u, m, s);
    BigAdd(s, T, s);   // s = u*m + T, a multiple of R

    const std::uint32_t ns = s.Digits[0];
    if (ns < L) {
        SetZero(out);   // only T = 0 gives s = 0
        return;
    }
    // Drop the L - 1 whole zero digits, then the remaining t bits of R.
    out.Digits.assign(ns - (L - 1) + 1, 0);
    out.Digits[0] = ns - (L - 1);
    for (std::uint32_t i = L; i <= ns; ++i) out.Digits[i - L + 1] = s.Digits[i];
    out.Sign = sgnPositive;
    if (topMask >= (1u << 30)) {
        BigShiftRightDigit(out);
    } else {
        std::uint32_t rem;
        BigDivWordInPlace(out, topMask + 1, rem);
    }
    if (BigCompareAbs(out, m) != crLess) BigSubAbsInPlace(out, m);
}

// ---- the exponentiation in 64-bit limbs ------------------------------------

namespace {

__extension__ typedef unsigned __int128 u128;
using u64 = std::uint64_t;

// Adds p to the 192-bit accumulator (lo, hi).
inline void Accumulate(u128& lo, u64& hi, u128 p) {
    lo += p;
    hi += lo < p;
}

// The kernels take the limb count as a template constant where one fits (the
// loops then unroll fully) or, with N = 0, at run time.
template <std::uint32_t N>
struct TSize {
    std::uint32_t runtime;
    constexpr std::uint32_t operator()() const { return N ? N : runtime; }
};

// out[0..2n) = x * y, column by column.
template <std::uint32_t N>
inline void MulFull(const u64* x, const u64* y, u64* out, TSize<N> size) {
    const std::uint32_t n = size();
    u128 lo = 0;
    u64 hi = 0;
    for (std::uint32_t c = 0; c + 1 < 2 * n; ++c) {
        const std::uint32_t first = c < n ? 0 : c - n + 1;
        const std::uint32_t last = c < n ? c : n - 1;
        for (std::uint32_t i = first; i <= last; ++i) Accumulate(lo, hi, u128(x[i]) * y[c - i]);
        out[c] = u64(lo);
        lo = (lo >> 64) | (u128(hi) << 64);
        hi = 0;
    }
    out[2 * n - 1] = u64(lo);
}

// out[0..2n) = x^2: each cross product once, doubled, plus the diagonal.
template <std::uint32_t N>
inline void SqrFull(const u64* x, u64* out, TSize<N> size) {
    const std::uint32_t n = size();
    u128 carry = 0;
    for (std::uint32_t c = 0; c + 1 < 2 * n; ++c) {
        const std::uint32_t first = c < n ? 0 : c - n + 1;
        u128 lo = 0;
        u64 hi = 0;
        for (std::uint32_t i = first; 2 * i < c; ++i) Accumulate(lo, hi, u128(x[i]) * x[c - i]);
        hi = (hi << 1) | u64(lo >> 127);
        lo <<= 1;
        if ((c & 1) == 0) Accumulate(lo, hi, u128(x[c / 2]) * x[c / 2]);
        Accumulate(lo, hi, carry);
        out[c] = u64(lo);
        carry = (lo >> 64) | (u128(hi) << 64);
    }
    out[2 * n - 1] = u64(carry);
}

// out[0..n) = (x * y) mod 2^(64n).
template <std::uint32_t N>
inline void MulLow(const u64* x, const u64* y, u64* out, TSize<N> size) {
    const std::uint32_t n = size();
    u128 lo = 0;
    u64 hi = 0;
    for (std::uint32_t c = 0; c < n; ++c) {
        for (std::uint32_t i = 0; i <= c; ++i) Accumulate(lo, hi, u128(x[i]) * y[c - i]);
        out[c] = u64(lo);
        lo = (lo >> 64) | (u128(hi) << 64);
        hi = 0;
    }
}

// The modulus in limbs with its radix R = 2^k and m' = -m^(-1) mod R, and the
// scratch of one reduction.
struct TMontLimbs {
    std::uint32_t n = 0;      // limbs of m; 64(n-1) < k <= 64n
    std::uint32_t k = 0;      // bit length of m
    u64 topMask = 0;          // limb n-1 of x mod R is limb n-1 of x masked with this
    std::vector<u64> m, mPrime, t, u, s, x, y, out;
};

// T[0..2n) with T < m*R  ->  res[0..n) = T * R^(-1) mod m.
template <std::uint32_t N>
inline void Reduce(TMontLimbs& c, const u64* T, u64* res, TSize<N> size) {
    const std::uint32_t n = size();
    u64* u = c.u.data();
    u64* s = c.s.data();
    // u = (T mod R) * m' mod R; masking the inputs' top limb first is not needed:
    // bits at and above k do not reach the low k bits of the product.
    MulLow(T, c.mPrime.data(), u, size);
    u[n - 1] &= c.topMask;
    // s = u*m + T, 2n + 1 limbs.
    MulFull(u, c.m.data(), s, size);
    u64 carry = 0;
    for (std::uint32_t i = 0; i < 2 * n; ++i) {
        const u128 v = u128(s[i]) + T[i] + carry;
        s[i] = u64(v);
        carry = u64(v >> 64);
    }
    s[2 * n] = carry;
    // r = s / R has at most n limbs plus one bit (it is below 2m).
    const std::uint32_t q = c.k / 64, b = c.k % 64;
    u64 top;
    if (b == 0) {
        for (std::uint32_t i = 0; i < n; ++i) res[i] = s[q + i];
        top = s[q + n];   // q = n here: the carry limb
    } else {
        for (std::uint32_t i = 0; i < n; ++i) res[i] = (s[q + i] >> b) | (s[q + i + 1] << (64 - b));
        top = 0;          // q + n + 1 = 2n: s < 2^(2k+1) leaves nothing above
    }
    // Once: if r >= m, r -= m.
    bool atLeast = top != 0;
    if (!atLeast) {
        atLeast = true;
        for (std::uint32_t i = n; i-- > 0;)
            if (res[i] != c.m[i]) {
                atLeast = res[i] > c.m[i];
                break;
            }
    }
    if (atLeast) {
        u64 borrow = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            const u128 v = u128(res[i]) - c.m[i] - borrow;
            res[i] = u64(v);
            borrow = u64(v >> 64) & 1;
        }
    }
}

// Right-to-left square-and-multiply over the bits of the exponent's digits:
// out := out * A^(bit) and A := A^2 for every bit. The square after the top bit
// is not needed and not formed.
template <std::uint32_t N>
void PowerLoop(TMontLimbs& c, const TBigInt& e, TSize<N> size) {
    const std::uint32_t n = size();
    u64* out = c.out.data();
    u64* A = c.x.data();
    u64* t = c.t.data();
    const std::uint32_t ne = e.Digits[0];
    const std::uint32_t* d = e.Digits.data();
    for (std::uint32_t i = 1; i <= ne; ++i) {
        std::uint32_t digit = d[i];
        const std::uint32_t bits = i < ne ? kBits : (digit == 0 ? 0 : 32 - __builtin_clz(digit));
        for (std::uint32_t j = 0; j < bits; ++j, digit >>= 1) {
            if (digit & 1) {
                MulFull(out, A, t, size);
                Reduce(c, t, out, size);
            }
            if (i == ne && j + 1 == bits) break;
            SqrFull(A, t, size);
            Reduce(c, t, A, size);
        }
    }
    // Leave the Montgomery domain: out := out * R^(-1) mod m.
    for (std::uint32_t i = 0; i < n; ++i) t[i] = out[i];
    for (std::uint32_t i = n; i < 2 * n; ++i) t[i] = 0;
    Reduce(c, t, out, size);
}

// Packs a magnitude of base-2^31 digits, below 2^(64n), into n limbs.
void ToLimbs(const TBigInt& x, u64* out, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) out[i] = 0;
    const std::uint32_t nd = x.Digits[0];
    for (std::uint32_t i = 0; i < nd; ++i) {
        const std::uint32_t bit = kBits * i, limb = bit / 64, off = bit % 64;
        const u64 d = x.Digits[i + 1];
        if (limb >= n) break;   // only zero bits remain
        out[limb] |= d << off;
        if (off > 64 - kBits && limb + 1 < n) out[limb + 1] |= d >> (64 - off);
    }
}

void FromLimbs(const u64* in, std::uint32_t n, TBigInt& x) {
    const std::uint32_t nd = (64 * n + kBits - 1) / kBits;
    x.Digits.assign(nd + 1, 0);
    for (std::uint32_t i = 0; i < nd; ++i) {
        const std::uint32_t bit = kBits * i, limb = bit / 64, off = bit % 64;
        u64 v = in[limb] >> off;
        if (off > 64 - kBits && limb + 1 < n) v |= in[limb + 1] << (64 - off);
        x.Digits[i + 1] = std::uint32_t(v) & kMask;
    }
    x.Sign = sgnPositive;
    Trim(x, nd);
}

// m' = -m^(-1) mod R by Newton's iteration x := x * (2 - m*x), which doubles
// the number of correct low bits each time: from 5 bits (3m xor 2 inverts any
// odd m modulo 32) to one limb, then limb count by limb count.
void SetupInverse(TMontLimbs& c) {
    const std::uint32_t n = c.n;
    const u64* m = c.m.data();
    u64 inv = (3 * m[0]) ^ 2;
    for (int i = 0; i < 4; ++i) inv *= 2 - m[0] * inv;
    std::vector<u64>& x = c.x;   // scratch during the set-up only
    std::vector<u64>& t = c.t;
    std::vector<u64>& y = c.y;
    std::fill(x.begin(), x.end(), 0);
    x[0] = inv;
    for (std::uint32_t p = 1; p < n;) {
        const std::uint32_t np = 2 * p < n ? 2 * p : n;
        MulLow(m, x.data(), t.data(), TSize<0>{np});   // t = m*x
        u64 borrow = 0;                                  // t = 2 - t
        for (std::uint32_t i = 0; i < np; ++i) {
            const u128 v = u128(i == 0 ? 2 : 0) - t[i] - borrow;
            t[i] = u64(v);
            borrow = u64(v >> 64) & 1;
        }
        MulLow(x.data(), t.data(), y.data(), TSize<0>{np});
        for (std::uint32_t i = 0; i < np; ++i) x[i] = y[i];
        p = np;
    }
    u64 borrow = 0;   // m' = (-x) mod R
    for (std::uint32_t i = 0; i < n; ++i) {
        const u128 v = u128(0) - x[i] - borrow;
        c.mPrime[i] = u64(v);
        borrow = u64(v >> 64) & 1;
    }
    c.mPrime[n - 1] &= c.topMask;
}

struct TExpScratch {
    TMontLimbs mont;
    TBigInt montOne, montBase;
};

TExpScratch& ExpScratch() {
    thread_local TExpScratch s;
    return s;
}

template <std::uint32_t N>
void RunPower(TMontLimbs& c, const TBigInt& e) {
    PowerLoop(c, e, TSize<N>{c.n});
}

}  // namespace

void BigModExp(const TBigInt& base, const TBigInt& e, const TBigInt& m, TBigInt& out) {
    if (m.Sign == sgnNegative || (m.Digits[1] & 1) == 0)
        throw EBigArgument("modular exponentiation needs an odd positive modulus");
    BigMod(base, m, out);
    if (out.Digits[0] == 1 && out.Digits[1] == 0) return;   // also every power for m = 1

    TExpScratch& sc = ExpScratch();
    TMontLimbs& c = sc.mont;
    const std::uint32_t L = m.Digits[0];
    const std::uint32_t top = m.Digits[L];
    c.k = kBits * (L - 1) + (32 - __builtin_clz(top));
    c.n = (c.k + 63) / 64;
    c.topMask = c.k % 64 == 0 ? ~u64(0) : (u64(1) << (c.k % 64)) - 1;
    const std::uint32_t n = c.n;
    for (auto* v : {&c.m, &c.mPrime, &c.u, &c.x, &c.y, &c.out}) v->assign(n + 1, 0);
    c.t.assign(2 * n, 0);
    c.s.assign(2 * n + 1, 0);
    ToLimbs(m, c.m.data(), n);
    SetupInverse(c);

    // The Montgomery form of 1 is R mod m = R - m, and that of the base is
    // (base mod m) * (R - m) mod m.
    u64 borrow = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const u128 v = u128(0) - c.m[i] - borrow;
        c.out[i] = u64(v);
        borrow = u64(v >> 64) & 1;
    }
    c.out[n - 1] &= c.topMask;
    FromLimbs(c.out.data(), n, sc.montOne);
    BigMulMod(out, sc.montOne, m, sc.montBase);
    ToLimbs(sc.montBase, c.x.data(), n);

    switch (n) {
        case 1: RunPower<1>(c, e); break;
        case 2: RunPower<2>(c, e); break;
        case 3: RunPower<3>(c, e); break;
        case 4: RunPower<4>(c, e); break;
        case 5: RunPower<5>(c, e); break;
        case 6: RunPower<6>(c, e); break;
        case 7: RunPower<7>(c, e); break;
        case 8: RunPower<8>(c, e); break;
        default: RunPower<0>(c, e); break;
    }
    FromLimbs(c.out.data(), n, out);
}

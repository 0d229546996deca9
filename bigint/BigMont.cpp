// Montgomery modular exponentiation, and the digit-level Montgomery helpers.
//
// For an odd modulus m the helpers take the radix R = 2^k, k the bit length
// of m (m < R < 2m for m > 1), given as the digit count L of m and the mask
// 2^t - 1 of its top digit, so k = 31(L-1) + t. With m' = -m^(-1) mod R the
// reduction of a T < mR is
//     u = (T mod R) m' mod R,   s = u m + T (a multiple of R),   s / R < 2m,
// followed by at most one subtraction of m; the result is T R^(-1) mod m.
// They work on the magnitudes packed into 64-bit limbs.
//
// The exponentiation works the same way with the radix rounded up to whole
// limbs, R = 2^(64n) for an n-limb modulus, on the Montgomery kernels: it
// gives the same power, and every step is a fixed-length kernel for moduli of
// up to kFixedLimbs limbs. Values are packed once before the loop and
// unpacked once after it.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "bigint/BigDigits.h"
#include "bigint/BigInt.h"
#include "bigint/BigLimbs.h"
#include "bigint/BigMontKernels.h"

using namespace biglimbs;

namespace {

// Limb buffers kept per thread; they only ever grow.
struct TMontScratch {
    std::vector<Limb> limbs;
    TBigInt reduced;   // base mod m when the base is not already below m

    Limb* Limbs(std::size_t need) {
        if (limbs.size() < need) limbs.resize(need);
        return limbs.data();
    }
};

TMontScratch& Scratch() {
    thread_local TMontScratch s;
    return s;
}

// Bit length of the radix the helpers use: k = 31(L-1) + t, topMask = 2^t - 1.
std::size_t RadixBits(std::uint32_t L, std::uint32_t topMask) {
    return std::size_t(bigdigits::kBits) * (L - 1) + std::size_t(__builtin_popcount(topMask));
}

// Clears the bits at and above `bits` in r[0 .. n-1], n = ceil(bits / 64).
void MaskToBits(Limb* r, std::size_t n, std::size_t bits) {
    const unsigned rem = unsigned(bits % 64);
    if (rem) r[n - 1] &= (Limb(1) << rem) - 1;
}

}  // namespace

// ---- digit-level helpers ---------------------------------------------------

// out may be x: then x is cut down in place.
void BigLowBits(const TBigInt& x, TBigInt& out, std::uint32_t L, std::uint32_t topMask) {
    const std::uint32_t n = x.Digits[0];
    if (n < L) {
        if (&out != &x) out = x;
        return;
    }
    if (&out != &x) {
        out.Digits.resize(L + 1);
        std::copy(x.Digits.begin() + 1, x.Digits.begin() + L + 1, out.Digits.begin() + 1);
    }
    out.Digits[L] &= topMask;
    out.Sign = sgnPositive;
    bigdigits::Trim(out, L);
}

// |out| = |a||b| mod R: the low ceil(k/64) limbs of the product, the top one
// masked to k bits. out may be a or b (both are packed before out is written).
void BigMulLow(const TBigInt& a, const TBigInt& b, TBigInt& out, std::uint32_t L, std::uint32_t topMask) {
    const TBigSign sign = a.Sign == b.Sign ? sgnPositive : sgnNegative;
    const std::size_t bits = RadixBits(L, topMask);
    const std::size_t n = (bits + 63) / 64;
    // |a|, |b| < 2^(31L) and 31L < 64n + 31, so each fits n + 1 limbs; only the low n count.
    Limb* s = Scratch().Limbs(4 * n + 2);
    Limb* A = s;
    Limb* B = s + n + 1;
    Limb* r = s + 2 * n + 2;
    ToLimbs(a, A, n + 1);
    ToLimbs(b, B, n + 1);
    MulLowN(r, A, B, n);
    MaskToBits(r, n, bits);
    FromLimbs(r, n, out);
    out.Sign = sign;
}

// out may be T: T is packed before out is written.
void BigMontReduce(const TBigInt& T, const TBigInt& m, const TBigInt& mPrime, TBigInt& out, std::uint32_t L,
                   std::uint32_t topMask) {
    const std::size_t bits = RadixBits(L, topMask);   // the bit length of m
    const std::size_t n = (bits + 63) / 64;             // limbs of m, of m' and of T mod R
    // T < mR < 2^(2 bits) fits 2n limbs; s = u m + T < 2mR needs one more.
    const std::size_t np = std::max(n, LimbCount(mPrime));   // m' < R has n limbs; only the low n are used
    Limb* s = Scratch().Limbs(7 * n + 2 + np);
    Limb* Tl = s;                 // 2n + 1
    Limb* M = Tl + 2 * n + 1;     // n
    Limb* u = M + n;              // n
    Limb* S = u + n;              // 2n + 1
    Limb* P = S + 2 * n + 1;      // np
    ToLimbs(T, Tl, 2 * n + 1);
    ToLimbs(m, M, n);
    ToLimbs(mPrime, P, np);
    MulLowN(u, Tl, P, n);   // u = T m' mod 2^(64n), then mod R
    MaskToBits(u, n, bits);
    MulBasecase(S, u, n, M, n);
    S[2 * n] = AddN(S, S, Tl, 2 * n) + Tl[2 * n];
    // out = S >> bits, below 2m < 2^(bits+1): n limbs and a carry limb.
    const std::size_t whole = bits / 64;
    const unsigned rem = unsigned(bits % 64);
    Limb* q = S + whole;
    const std::size_t qn = 2 * n + 1 - whole;
    RShift(q, q, qn, rem);
    const Limb hi = qn > n ? q[n] : 0;
    MontFinalSub(q, q, hi, M, n);
    FromLimbs(q, n, out);
}

// ---- the exponentiation ------------------------------------------------------

namespace {

// The exponent's bits, least significant first, straight from its digits.
struct TExponentBits {
    const std::uint32_t* d;
    std::uint32_t digits;   // of |e|
    std::uint32_t topBits;  // significant bits of the top digit (0 for e = 0)
};

TExponentBits BitsOf(const TBigInt& e) {
    const std::uint32_t n = e.Digits[0];
    const std::uint32_t top = e.Digits[n];
    return {e.Digits.data() + 1, n, top ? 32 - std::uint32_t(__builtin_clz(top)) : 0};
}

// The exponent's bits from the lowest: for each set bit take(first), where
// first tells the first set bit; after every bit but the top one square().
// Returns whether any bit was set.
template <typename TTake, typename TSquare>
inline bool WalkExponentBits(const TExponentBits& e, TTake take, TSquare square) {
    bool have = false;
    for (std::uint32_t i = 0; i < e.digits; ++i) {
        std::uint32_t digit = e.d[i];
        const bool last = i + 1 == e.digits;
        const std::uint32_t bits = last ? e.topBits : bigdigits::kBits;
        for (std::uint32_t j = 0; j < bits; ++j, digit >>= 1) {
            if (digit & 1) {
                take(!have);
                have = true;
            }
            if (last && j + 1 == bits) break;
            square();
        }
    }
    return have;
}

// Right-to-left square-and-multiply in Montgomery form: for every bit, acc :=
// acc x if the bit is set, then x := x^2 (not after the top bit). acc starts
// as "one" implicitly: the first set bit copies x. x is the base's form on
// entry; returns false for a zero exponent (acc untouched).
//
// x comes in as the plain residue (in [0, m), m > 1) and is taken into the
// form here; acc leaves as the plain power. The product and
// the square of one step are independent, so the processor overlaps them.
template <std::size_t N>
__attribute__((noinline)) bool PowerFixed(Limb* acc, const Limb* x, const Limb* m, const TExponentBits& e) {
    const Limb mInv = MontInverseLimb(m[0]);
    Limb A[N] = {}, X[N];
    MontRSquaredFixed<N>(A, m, mInv);
    MontMulFixed<N>(X, x, A, m, mInv);
    const bool have = WalkExponentBits(
        e,
        [&](bool first) {
            if (first) {
                for (std::size_t k = 0; k < N; ++k) A[k] = X[k];
            } else {
                MontMulFixed<N>(A, A, X, m, mInv);
            }
        },
        [&] { MontSqrFixed<N>(X, X, m, mInv); });
    if (have) FromMontFixed<N>(acc, A, m, mInv);
    return have;
}

__attribute__((noinline)) bool PowerGeneric(Limb* acc, Limb* x, const Limb* m, std::size_t n, Limb* r2, Limb* scratch,
                                            const TExponentBits& e) {
    const Limb mInv = MontInverseLimb(m[0]);
    MontRSquared(r2, m, mInv, n, scratch);
    ToMont(x, x, r2, m, mInv, n, scratch);
    const bool have = WalkExponentBits(
        e,
        [&](bool first) {
            if (first) {
                std::copy(x, x + n, acc);
            } else {
                MontMul(acc, acc, x, m, mInv, n, scratch);
            }
        },
        [&] { MontSqr(x, x, m, mInv, n, scratch); });
    if (have) FromMont(acc, acc, m, mInv, n, scratch);
    return have;
}

constexpr std::size_t kFixedLimbs = 8;

}  // namespace

// Any aliasing: out may be base, e or m (or several). Everything is read into
// limbs, and the exponent's digits are read during the loop, before out is
// written once at the end.
void BigModExp(const TBigInt& base, const TBigInt& e, const TBigInt& m, TBigInt& out) {
    if (m.Sign == sgnNegative || (m.Digits[1] & 1) == 0)
        throw EBigArgument("modular exponentiation needs an odd positive modulus");
    TMontScratch& sc = Scratch();
    const std::size_t n = LimbCount(m);
    // Layout: m, base residue / its form, acc, r2, scratch of 2n + 2.
    const bool reduce = BigCompareAbs(base, m) != crLess;
    if (reduce) BigMod(base, m, sc.reduced);   // non-negative, below m; sign rule applied
    const TBigInt& b = reduce ? sc.reduced : base;
    Limb* s = sc.Limbs(6 * n + 2);
    Limb* M = s;
    Limb* x = M + n;
    Limb* acc = x + n;
    Limb* r2 = acc + n;
    Limb* work = r2 + n;   // 2n + 2
    ToLimbs(m, M, n);
    ToLimbs(b, x, n);
    const bool zero = NormLength(x, n) == 1 && x[0] == 0;
    if (!zero && !reduce && base.Sign == sgnNegative) SubN(x, M, x, n);   // -|base| mod m = m - |base|
    if (zero || (n == 1 && M[0] == 1)) {   // a multiple of m (every power for m = 1) gives 0
        out.Digits.assign({1, 0});
        out.Sign = sgnPositive;
        return;
    }
    const TExponentBits bits = BitsOf(e);
    bool have;
    switch (n) {
        case 1: have = PowerFixed<1>(acc, x, M, bits); break;
        case 2: have = PowerFixed<2>(acc, x, M, bits); break;
        case 3: have = PowerFixed<3>(acc, x, M, bits); break;
        case 4: have = PowerFixed<4>(acc, x, M, bits); break;
        case 5: have = PowerFixed<5>(acc, x, M, bits); break;
        case 6: have = PowerFixed<6>(acc, x, M, bits); break;
        case 7: have = PowerFixed<7>(acc, x, M, bits); break;
        case 8: have = PowerFixed<8>(acc, x, M, bits); break;
        default: have = PowerGeneric(acc, x, M, n, r2, work, bits); break;
    }
    static_assert(kFixedLimbs == 8, "the switch above lists the fixed lengths");
    if (!have) {   // e = 0: the power is 1 (m > 1 here)
        out.Digits.assign({1, 1});
        out.Sign = sgnPositive;
        return;
    }
    FromLimbs(acc, n, out);
}

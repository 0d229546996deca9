// Division with remainder on 64-bit limbs, then the Euclidean sign rules (the
// remainder is never negative).
//
// Method. Let beta = 2^64. The divisor D (n limbs) is shifted left by s bits so
// that its top limb d1 has its top bit set, and the dividend by the same s; the
// quotient is unchanged and the remainder comes out shifted by s. Each quotient
// limb comes from the window W = u[j .. j+n] of the running remainder, which
// satisfies W < D * beta (it is a remainder of the step above, or the shifted
// dividend, whose top limb is below 2^s <= d1).
//
// * n = 1: q = floor(<u1, u0> / d1) by one multiplication with the reciprocal
//   v = floor((beta^2 - 1) / d1) - beta and at most two adjustments
//   (Moeller and Granlund's 2-by-1 division); the result is exact.
// * n >= 2: the estimate q^ = floor(<u2, u1, u0> / <d1, d0>) from the top three
//   limbs of W and the top two of D, by the 3-by-2 reciprocal
//   v = floor((beta^3 - 1) / <d1, d0>) - beta, again with at most two
//   adjustments inside the 3-by-2 step. It needs <u2, u1> < <d1, d0>; since
//   W < D * beta, <u2, u1> <= <d1, d0>, and at equality the quotient limb is
//   beta - 1 exactly (W >= <d1, d0> * beta^(n-1) and D < (<d1, d0> + 1) * beta^(n-2)
//   give W / D > beta - beta / (<d1, d0> + 1) > beta - 1).
//   Claim: q <= q^ <= q + 1 for the true q = floor(W / D). Write
//   W = U * beta^(n-2) + W', D = T * beta^(n-2) + D' with U = <u2, u1, u0>,
//   T = <d1, d0>, W', D' < beta^(n-2). Upper: W / D < (U + 1) / T, so q*T <= U
//   and q <= q^. Lower: q^ * T <= U gives q^ * D <= W + q^ * beta^(n-2), so
//   W - (q^ - 1) * D >= D - q^ * beta^(n-2) >= (T - q^) * beta^(n-2) > 0, as
//   q^ < beta < T. So after subtracting q^ * D the window is either a true
//   remainder or negative by less than D: at most one add-back of D
//   (probability about 2 / beta). Each quotient limb thus costs one 3-by-2
//   step (its candidate adjusted at most twice, the second time rarely), one
//   row subtraction, and at most one correction of the row.
//
// Per divisor the work is the shift and one reciprocal; TBigDivisor keeps both
// for a caller that divides by one divisor many times. A one-limb divisor under
// a dividend of at most two limbs skips both: two hardware divisions are
// cheaper there. A divisor of at most four digits under a dividend of at most
// eight skips the limb arrays of the general path (see DivideSmall).
#include <cstdint>
#include <vector>

#include "bigint/BigCheck.h"
#include "bigint/BigInt.h"
#include "bigint/BigLimbs.h"

namespace {

using biglimbs::Limb;
__extension__ typedef unsigned __int128 u128;
__extension__ typedef __int128 i128;
constexpr Limb kMax = ~Limb(0);

inline u128 Pair(Limb hi, Limb lo) { return (u128(hi) << 64) | lo; }

// <hi, lo> = q * d + r for hi < d: the quotient fits one limb. One hardware
// division where there is one (the 128-by-64 divq).
inline Limb DivideWide(Limb hi, Limb lo, Limb d, Limb& r) {
#if defined(__x86_64__)
    Limb q;
    __asm__("divq %4" : "=a"(q), "=d"(r) : "a"(lo), "d"(hi), "rm"(d) : "cc");
    return q;
#else
    const u128 n = Pair(hi, lo);
    r = Limb(n % d);
    return Limb(n / d);
#endif
}

inline Limb DivideWide(Limb hi, Limb lo, Limb d) {
    Limb r;
    return DivideWide(hi, lo, d, r);
}

// v = floor((beta^2 - 1) / d) - beta, for d with its top bit set.
inline Limb Reciprocal2by1(Limb d) { return DivideWide(~d, kMax, d); }

// v = floor((beta^3 - 1) / <d1, d0>) - beta, for d1 with its top bit set: the
// 2-by-1 reciprocal of d1, lowered by at most two for each of d0's two limbs of
// the product (Moeller and Granlund, algorithm 6).
inline Limb Reciprocal3by2(Limb d1, Limb d0) {
    Limb v = Reciprocal2by1(d1);
    Limb p = d1 * v + d0;
    if (p < d0) {
        --v;
        if (p >= d1) {
            --v;
            p -= d1;
        }
        p -= d1;
    }
    const u128 t = u128(v) * d0;
    const Limb t1 = Limb(t >> 64), t0 = Limb(t);
    p += t1;
    if (p < t1) {
        --v;
        if (Pair(p, t0) >= Pair(d1, d0)) --v;
    }
    return v;
}

// <u1, u0> = q * d + r with u1 < d: the candidate is the high limb of
// v * u1 + <u1, u0> plus one, off by at most one either way (the second
// adjustment is rare). v * u1 + <u1, u0> < beta^2 because u1 < d.
inline Limb Divide2by1(Limb& r, Limb u1, Limb u0, Limb d, Limb v) {
    const u128 p = u128(v) * u1 + Pair(u1, u0);
    Limb q1 = Limb(p >> 64) + 1;
    const Limb q0 = Limb(p);
    Limb rem = u0 - q1 * d;
    if (rem > q0) {
        --q1;
        rem += d;
    }
    if (__builtin_expect(rem >= d, 0)) {
        ++q1;
        rem -= d;
    }
    r = rem;
    return q1;
}

// <u2, u1, u0> = q * <d1, d0> + <r1, r0> with <u2, u1> < <d1, d0>.
inline Limb Divide3by2(Limb& r1, Limb& r0, Limb u2, Limb u1, Limb u0, Limb d1, Limb d0, Limb v) {
    const u128 p = u128(v) * u2 + Pair(u2, u1);
    Limb q1 = Limb(p >> 64);
    const Limb q0 = Limb(p);
    const u128 d = Pair(d1, d0);
    u128 rem = Pair(u1 - q1 * d1, u0) - u128(d0) * q1 - d;   // modulo beta^2
    ++q1;
    if (Limb(rem >> 64) >= q0) {
        --q1;
        rem += d;
    }
    if (__builtin_expect(rem >= d, 0)) {
        ++q1;
        rem -= d;
    }
    r1 = Limb(rem >> 64);
    r0 = Limb(rem);
    return q1;
}

// The shifted divisor, its shift and reciprocal, as DivideLimbs reads them. A
// one-limb divisor may also come unshifted, with v = 0 (see Divide).
struct TDivisorView {
    const Limb* d;
    std::size_t n;
    unsigned shift;
    Limb v;
};

// Shifts |b|'s limbs d[0 .. n) left so the top bit is set and computes the
// reciprocal; n is lowered past high zero limbs. b is not zero.
void Normalise(Limb* d, std::size_t& n, unsigned& shift, Limb& v) {
    while (n > 1 && d[n - 1] == 0) --n;
    shift = unsigned(__builtin_clzll(d[n - 1]));
    biglimbs::LShift(d, d, n, shift);
    v = n == 1 ? Reciprocal2by1(d[0]) : Reciprocal3by2(d[n - 1], d[n - 2]);
}

// The row subtraction of one quotient limb, compiled on its own: inlined into
// the quotient loop, gcc 12 runs out of registers there and passes the product's
// high limb through the stack, which puts a store and a reload into the carry
// chain of every limb.
__attribute__((noinline)) Limb SubtractRow(Limb* w, const Limb* d, std::size_t n, Limb q) {
    return biglimbs::SubMul1(w, d, n, q);
}

// u[0 .. nu), shifted like the divisor, with nu >= n + 1 and u[nu-1] < d[n-1]:
// writes the nu - n quotient limbs to q and leaves the shifted remainder in
// u[0 .. n).
void DivideLimbs(Limb* u, std::size_t nu, const TDivisorView& dv, Limb* q) {
    const Limb* d = dv.d;
    const std::size_t n = dv.n;
    if (n == 1) {
        Limb r = u[nu - 1];
        if (dv.v == 0) {   // not normalised (a reciprocal is never 0): one hardware division per limb
            for (std::size_t j = nu - 1; j-- > 0;) q[j] = DivideWide(r, u[j], d[0], r);
        } else {
            for (std::size_t j = nu - 1; j-- > 0;) q[j] = Divide2by1(r, r, u[j], d[0], dv.v);
        }
        u[0] = r;
        return;
    }
    const Limb d1 = d[n - 1], d0 = d[n - 2];
    if (n == 2) {
        // The whole window is the three limbs of the 3-by-2 step, so the
        // remainder stays in registers. W < D * beta makes <u2, u1> < D strict.
        Limb r1 = u[nu - 1], r0 = u[nu - 2];
        for (std::size_t j = nu - 2; j-- > 0;) q[j] = Divide3by2(r1, r0, r1, r0, u[j], d1, d0, dv.v);
        u[0] = r0;
        u[1] = r1;
        return;
    }
    // The window's top two limbs are the remainder limbs of the step before:
    // they stay in registers, and only the third comes back from memory.
    Limb t1 = u[nu - 1], t0 = u[nu - 2];
    for (std::size_t j = nu - n; j-- > 0;) {
        Limb* w = u + j;   // the window w[0 .. n]; w[n] is spent by this step
        const Limb u2 = t1, u1 = t0, u0 = w[n - 2];
        Limb qh;
        if (__builtin_expect(u2 == d1 && u1 == d0, 0)) {
            qh = kMax;   // exact, see the note above
            const Limb borrow = SubtractRow(w, d, n, qh);
            BIG_CHECK(borrow == u2);
            (void)borrow;
            t1 = w[n - 1];
            t0 = w[n - 2];
        } else {
            Limb r1, r0;
            qh = Divide3by2(r1, r0, u2, u1, u0, d1, d0, dv.v);
            // W - q^ * D = <r1, r0> * beta^(n-2) + w[0 .. n-2) - q^ * d[0 .. n-2).
            const Limb borrow = n > 2 ? SubtractRow(w, d, n - 2, qh) : 0;
            const Limb b0 = r0 < borrow;
            r0 -= borrow;
            const Limb b1 = r1 < b0;
            r1 -= b0;
            w[n - 2] = r0;
            w[n - 1] = r1;
            t1 = r1;
            t0 = r0;
            if (__builtin_expect(b1 != 0, 0)) {   // q^ = q + 1: add D back once
                --qh;
                const Limb carry = biglimbs::AddN(w, w, d, n);
                BIG_CHECK(carry == 1);
                (void)carry;
                t1 = w[n - 1];
                t0 = w[n - 2];
            }
        }
        q[j] = qh;
    }
}

// Limb scratch: on the stack for the usual sizes, else a per-thread buffer that
// keeps its capacity.
constexpr std::size_t kStackLimbs = 96;

Limb* Buffer(Limb* stack, std::vector<Limb>& heap, std::size_t need) {
    if (need <= kStackLimbs) return stack;
    if (heap.size() < need) heap.resize(need);
    return heap.data();
}

struct THeapScratch {
    std::vector<Limb> u, q, d;
};
THeapScratch& Heap() {
    thread_local THeapScratch s;
    return s;
}

// The shared body. a is read completely before any output is written, so q and
// r may be a (and, for the unprepared forms, b), but not each other.
void DivideBy(const TBigInt& a, const TDivisorView& dv, bool bNegative, TBigInt* q, TBigInt* r) {
    const bool aNegative = a.Sign == sgnNegative;
    const std::size_t n = dv.n;
    std::size_t la = biglimbs::LimbCount(a);
    const std::size_t nu = la + 1 > n ? la + 1 : n;   // |a| < |b| when la < n: no quotient limbs
    const std::size_t nq = nu - n;
    Limb uStack[kStackLimbs], qStack[kStackLimbs];
    THeapScratch* heap = nu + 1 > kStackLimbs ? &Heap() : nullptr;
    Limb* u = heap ? Buffer(uStack, heap->u, nu) : uStack;
    Limb* qs = heap ? Buffer(qStack, heap->q, nq + 1) : qStack;
    // One store for the limb above the dividend: a zero fill that the compiler
    // turns into a call of memset is followed by a load of that limb that cannot
    // be forwarded from memset's wide stores.
    if (nu == la + 1) {
        biglimbs::ToLimbs(a, u, la);
        u[la] = 0;
    } else {
        biglimbs::ToLimbs(a, u, nu);
    }
    biglimbs::LShift(u, u, nu, dv.shift);   // nothing leaves the top: u[nu-1] was below 2^(64-s)
    if (nq > 0) DivideLimbs(u, nu, dv, qs);
    qs[nq] = 0;
    BIG_CHECK(biglimbs::CmpN(u, dv.d, n) < 0);

    // A negative dividend with a nonzero remainder rounds the quotient away from
    // zero so that the remainder becomes |b| - r, in [1, |b|).
    if (aNegative) {
        bool nonzero = false;
        for (std::size_t i = 0; i < n; ++i) nonzero |= u[i] != 0;
        if (nonzero) {
            const Limb borrow = biglimbs::SubN(u, dv.d, u, n);
            BIG_CHECK(borrow == 0);
            (void)borrow;
            if (q) {
                const Limb carry = biglimbs::Add1(qs, qs, nq + 1, 1);
                BIG_CHECK(carry == 0);
                (void)carry;
            }
        }
    }
    if (r) {
        biglimbs::RShift(u, u, n, dv.shift);
        biglimbs::FromLimbs(u, n, *r);
        r->Sign = sgnPositive;
        BIG_CHECK(bigcheck::IsNormalised(*r));
    }
    if (q) {
        biglimbs::FromLimbs(qs, nq + 1, *q);
        q->Sign = aNegative != bNegative ? sgnNegative : sgnPositive;
        BIG_CHECK(bigcheck::IsNormalised(*q));
    }
}

// ---- a divisor of at most four digits under at most eight ------------------
// A divisor of at most four digits is below 2^124, one 128-bit number B, and
// a dividend of at most eight is four limbs: the division runs on those in
// registers and fixed arrays, without the general path's packing, shifts of
// the whole dividend and loops over lengths known only at run time.
// * B < 2^64: one hardware division per limb of the dividend, from the top;
//   the running remainder stays below B, so each quotient limb fits.
// * 2^64 <= B < 2^124 under a dividend A < 2^128 (any dividend of at most
//   two limbs, five digits included): the quotient q is below 2^64. With
//   s = clz(B_hi) >= 4, the estimate q^ = floor(<u2, u1> / (B << s)_hi) from
//   the top two limbs of A << s (u2 < 2^s <= (B << s)_hi, so it fits one
//   limb) satisfies q <= q^ <= q + 2 (Knuth's theorem B: the divisor is
//   normalised and q < 2^64). The product q^ B itself need not fit 128 bits:
//   it is at most A + 2B, which exceeds 2^128 for A within 2B of 2^128, and
//   then wraps. The difference does fit:
//   A - q^ B = r - (q^ - q) B lies in [-2B, B), and 2B < 2^125, so the
//   difference taken modulo 2^128 and read as a signed 128-bit number is
//   its exact value. While it is negative, q^ is lowered and B added back,
//   at most twice; what is left is the remainder r in [0, B).
// * B >= 2^64 under a longer dividend: the 3-by-2 steps of the general
//   path (see above) on A << s, five limbs, one reciprocal per call.
constexpr std::uint32_t kSmallDivisorDigits = 4, kSmallDividendDigits = 8;

// x := v (below 2^124), normalised, with the given sign.
inline void Store128(u128 v, TBigInt& x, TBigSign sign) {
    const Limb lo = Limb(v), hi = Limb(v >> 64);
    const std::uint32_t d0 = std::uint32_t(lo) & biglimbs::kDigitMask;
    const std::uint32_t d1 = std::uint32_t(lo >> 31) & biglimbs::kDigitMask;
    const std::uint32_t d2 = std::uint32_t((lo >> 62) | (hi << 2)) & biglimbs::kDigitMask;
    const std::uint32_t d3 = std::uint32_t(hi >> 29);
    const std::uint32_t n = d3 ? 4 : d2 ? 3 : d1 ? 2 : 1;
    std::uint32_t* p = biglimbs::SizeDigits(x, n);
    p[0] = d0;
    if (n > 1) p[1] = d1;
    if (n > 2) p[2] = d2;
    if (n > 3) p[3] = d3;
    x.Sign = sign;
}

__attribute__((noinline)) void DivideSmall(const TBigInt& a, const TBigInt& b, TBigInt* q, TBigInt* r) {
    // Both read completely (into registers and locals) before an output is written.
    // Loops of constant length with a test per digit: a loop to the digit count
    // becomes a call of memmove, a tenth of the time at eight digits.
    std::uint32_t ad[kSmallDividendDigits], bd[kSmallDivisorDigits];
    const std::uint32_t* pa = a.Digits.data();
    const std::uint32_t* pb = b.Digits.data();
    const std::uint32_t na = pa[0], nb = pb[0];
    BIGLIMBS_UNROLL
    for (std::uint32_t i = 0; i < kSmallDividendDigits; ++i) ad[i] = i < na ? pa[i + 1] : 0;
    BIGLIMBS_UNROLL
    for (std::uint32_t i = 0; i < kSmallDivisorDigits; ++i) bd[i] = i < nb ? pb[i + 1] : 0;
    Limb u[5], bl[2];
    biglimbs::PackDigitsFixed<kSmallDividendDigits, 4>(ad, u);
    biglimbs::PackDigitsFixed<kSmallDivisorDigits, 2>(bd, bl);
    const bool aNegative = a.Sign == sgnNegative, bNegative = b.Sign == sgnNegative;
    const u128 B = Pair(bl[1], bl[0]);
    if (B == 0) throw EBigArgument("division by zero");
    const std::size_t la = biglimbs::NormLength(u, 4);
    Limb qs[4] = {0, 0, 0, 0};
    u128 rem;
    if (bl[1] == 0) {
        const Limb d = bl[0];
        Limb rl = 0;
        for (std::size_t j = la; j-- > 0;) qs[j] = DivideWide(rl, u[j], d, rl);
        rem = rl;
    } else if (la <= 2) {
        const u128 A = Pair(u[1], u[0]);
        const unsigned s = unsigned(__builtin_clzll(bl[1]));   // s >= 4: B < 2^124
        const Limb dHi = Limb((B << s) >> 64);
        const Limb u2 = u[1] >> (64 - s), u1 = (u[1] << s) | (u[0] >> (64 - s));
        Limb qh = DivideWide(u2, u1, dHi);
        // A - q^ B, exact as a signed number (see above); never compared as a
        // product, which wraps for A within 2B of 2^128.
        u128 diff = A - u128(qh) * B;
        for (int k = 0; k < 2 && i128(diff) < 0; ++k) {
            --qh;
            diff += B;
        }
        BIG_CHECK(i128(diff) >= 0 && diff < B);
        qs[0] = qh;
        rem = diff;
    } else {
        const unsigned s = unsigned(__builtin_clzll(bl[1]));
        const u128 D = B << s;
        const Limb d1 = Limb(D >> 64), d0 = Limb(D);
        const Limb v = Reciprocal3by2(d1, d0);
        u[4] = 0;
        biglimbs::LShift(u, u, 5, s);   // u[4] < 2^s <= d1: the first window is below D beta
        Limb r1 = u[4], r0 = u[3];
        for (std::size_t j = 3; j-- > 0;) qs[j] = Divide3by2(r1, r0, r1, r0, u[j], d1, d0, v);
        rem = Pair(r1, r0) >> s;
    }
    // Euclidean: a negative dividend with a nonzero remainder takes |b| - r
    // and a quotient one further from zero (no carry out: q < 2^248).
    if (aNegative && rem != 0) {
        rem = B - rem;
        const Limb carry = biglimbs::Add1(qs, qs, 4, 1);
        BIG_CHECK(carry == 0);
        (void)carry;
    }
    if (r) Store128(rem, *r, sgnPositive);
    if (q) {
        biglimbs::FromLimbs(qs, 4, *q);
        q->Sign = aNegative != bNegative ? sgnNegative : sgnPositive;
    }
}

// Divides by b without keeping its prepared form: the divisor's limbs live on
// the stack (or the per-thread buffer) for the one call.
void Divide(const TBigInt& a, const TBigInt& b, TBigInt* q, TBigInt* r) {
    if (a.Digits[0] <= kSmallDividendDigits && b.Digits[0] <= kSmallDivisorDigits) return DivideSmall(a, b, q, r);
    const bool bNegative = b.Sign == sgnNegative;
    std::size_t n = biglimbs::LimbCount(b);
    Limb dStack[kStackLimbs];
    Limb* d = n > kStackLimbs ? Buffer(dStack, Heap().d, n) : dStack;
    biglimbs::ToLimbs(b, d, n);
    while (n > 1 && d[n - 1] == 0) --n;
    if (n == 1 && d[0] == 0) throw EBigArgument("division by zero");
    TDivisorView dv{d, n, 0, 0};
    // A one-limb divisor under a dividend of at most two limbs (every word-sized
    // division of the sequence engine) costs at most two hardware divisions:
    // fewer than a reciprocal and the shifts.
    if (n > 1 || biglimbs::LimbCount(a) > 2) Normalise(d, dv.n, dv.shift, dv.v);
    DivideBy(a, dv, bNegative, q, r);
}

TDivisorView View(const TBigDivisor& d) {
    if (d.Limbs.empty()) throw EBigArgument("division by an unprepared divisor");
    return TDivisorView{d.Limbs.data(), d.Limbs.size(), d.Shift, d.Reciprocal};
}

}  // namespace

void BigDivMod(const TBigInt& a, const TBigInt& b, TBigInt& q, TBigInt& r) { Divide(a, b, &q, &r); }
void BigDiv(const TBigInt& a, const TBigInt& b, TBigInt& q) { Divide(a, b, &q, nullptr); }
void BigMod(const TBigInt& a, const TBigInt& b, TBigInt& r) { Divide(a, b, nullptr, &r); }

void BigPrepareDivisor(const TBigInt& b, TBigDivisor& d) {
    std::size_t n = biglimbs::LimbCount(b);
    d.Limbs.resize(n);
    biglimbs::ToLimbs(b, d.Limbs.data(), n);
    while (n > 1 && d.Limbs[n - 1] == 0) --n;
    if (n == 1 && d.Limbs[0] == 0) {
        d.Limbs.clear();
        throw EBigArgument("division by zero");
    }
    unsigned shift;
    Limb v;
    Normalise(d.Limbs.data(), n, shift, v);
    d.Limbs.resize(n);
    d.Shift = shift;
    d.Reciprocal = v;
    d.Sign = b.Sign == sgnNegative ? sgnNegative : sgnPositive;
}

void BigDivModPrepared(const TBigInt& a, const TBigDivisor& d, TBigInt& q, TBigInt& r) {
    DivideBy(a, View(d), d.Sign == sgnNegative, &q, &r);
}

void BigModPrepared(const TBigInt& a, const TBigDivisor& d, TBigInt& r) {
    DivideBy(a, View(d), d.Sign == sgnNegative, nullptr, &r);
}

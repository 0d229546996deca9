// Division with remainder: schoolbook long division on magnitudes in base 2^31,
// then the Euclidean sign rules (the remainder is never negative).
//
// The divisor is not normalised. Each correction step estimates a multiple e of
// the shifted divisor S = |b| * B^j from the top digits of the running remainder
// R divided by (top digit of b) + 1. Dividing by s + 1 makes e a lower bound of
// floor(R / S), so subtracting e * S never underflows and no add-back exists; a
// step subtracts e * S once, and once more if R still holds it.
//
// S is never materialised: its low j digits are zero, so every comparison with S
// and every subtraction of a multiple of S touches only the window of R from
// digit j up, and R >= S exactly when that window is >= |b|.
//
// The subtractions run on digit pairs: R is packed two digits to a 62-bit word
// for the whole division, and |b| is packed twice, as b and as b * B, so that a
// window starting at an odd digit is the packed b * B against the pair holding
// digit j - 1 (whose low digit the multiple does not touch). A pass then has
// half as many steps, and the borrow chain that bounds it half as many links;
// the estimates still read single base-2^31 digits, so every step is the same
// as on unpacked digits.
#include <cstdint>
#include <vector>

#include "bigint/BigInt.h"

namespace {

__extension__ typedef unsigned __int128 u128;
using u64 = std::uint64_t;
using i64 = std::int64_t;

constexpr std::uint32_t kMask = 0x7FFFFFFFu;
constexpr unsigned kBits = 31;
constexpr u64 kPairMask = (u64(1) << 62) - 1;

bool IsZero(const TBigInt& x) { return x.Digits[0] == 1 && x.Digits[1] == 0; }

// Digit i of a packed magnitude.
inline std::uint32_t DigitAt(const u64* r, std::uint32_t i) {
    return std::uint32_t(r[i >> 1] >> (kBits * (i & 1))) & kMask;
}

void Pack(const std::uint32_t* d, std::uint32_t n, u64* out) {
    std::uint32_t i = 0;
    for (; i + 1 < n; i += 2) out[i / 2] = d[i] | (u64(d[i + 1]) << kBits);
    if (i < n) out[i / 2] = d[i];
}

void Unpack(const u64* in, std::uint32_t n, std::uint32_t* d) {
    for (std::uint32_t i = 0; i < n; ++i) d[i] = DigitAt(in, i);
}

// w[0..wl) >= x[0..nx) as numbers (either may have high zero words).
bool AtLeast(const u64* w, std::uint32_t wl, const u64* x, std::uint32_t nx) {
    for (std::uint32_t k = wl > nx ? wl : nx; k-- > 0;) {
        const u64 a = k < wl ? w[k] : 0, b = k < nx ? x[k] : 0;
        if (a != b) return a > b;
    }
    return true;
}

// w -= e * x, where w (wl <= nx + 1 words) holds at least e * x. The part of
// each product above bit 62 is subtracted from the next word instead of being
// carried through the chain, so every running value fits in 64 bits and the
// borrow stays within {-2, -1, 0}.
void MulSubWindow(u64* w, std::uint32_t wl, const u64* x, std::uint32_t nx, std::uint32_t e) {
    i64 borrow = 0;
    u64 high = 0;
    for (std::uint32_t k = 0; k < nx; ++k) {
        const u128 p = u128(e) * x[k];   // below 2^93
        const i64 v = i64(w[k]) - i64(u64(p) & kPairMask) - i64(high);
        const i64 t = v + borrow;
        w[k] = u64(t) & kPairMask;
        borrow = t >> 62;   // floor division: arithmetic shift
        high = u64(p >> 62);
    }
    if (nx < wl) w[nx] = u64(i64(w[nx]) - i64(high) + borrow);
}

// w -= x under the same conditions.
void SubWindow(u64* w, std::uint32_t wl, const u64* x, std::uint32_t nx) {
    i64 borrow = 0;
    for (std::uint32_t k = 0; k < nx; ++k) {
        const i64 t = i64(w[k]) - i64(x[k]) + borrow;
        w[k] = u64(t) & kPairMask;
        borrow = t >> 62;
    }
    if (nx < wl) w[nx] = u64(i64(w[nx]) + borrow);
}

// floor(x / d) for x < 2^62 and a divisor 2 <= d <= 2^31 fixed for the whole
// division, by one multiplication with floor(2^64 / d) instead of a hardware
// division. The product undershoots the quotient by less than 1/4 + 1, so one
// correction makes it exact.
struct TReciprocal {
    u64 d, inv;
    explicit TReciprocal(u64 divisor) : d(divisor), inv(~u64(0) / divisor) {}
    u64 Divide(u64 x) const {
        u64 q = u64((u128(x) * inv) >> 64);
        if (x - q * d >= d) ++q;
        return q;
    }
};

// The working records of one division, reused across calls on a thread.
struct TPackedDivision {
    std::vector<u64> r;       // the running remainder, packed
    std::vector<u64> even;    // |b|, packed
    std::vector<u64> odd;     // |b| * B, packed
    std::vector<u64> product; // e * b when the top digits cannot decide
};

// Reduces |a| (na digits) modulo |b| (nb digits) into d.r, leaving the digit
// count of the remainder in nr. When q is given it receives the quotient
// digits at positions 0..na-nb, which must start out zero.
//
// Invariant at each position j: R < S * B, so the window has at most nb + 1
// digits, every estimate is below B, and a quotient digit never overflows.
void LongDivide(const std::uint32_t* a, std::uint32_t na, const std::uint32_t* b, std::uint32_t nb,
                std::uint32_t* q, TPackedDivision& d, std::uint32_t& nr) {
    while (na > 1 && a[na - 1] == 0) --na;   // tolerate high zero digits rather than loop on them
    const std::uint32_t nra = (na + 1) / 2;
    d.r.resize(nra + 1);   // one zero word above the value
    Pack(a, na, d.r.data());
    d.r[nra] = 0;
    nr = na;
    u64* r = d.r.data();
    const std::uint32_t nEven = (nb + 1) / 2, nOdd = nb / 2 + 1;
    d.even.resize(nEven);
    Pack(b, nb, d.even.data());
    const u64* even = d.even.data();
    if (nr < nb || !AtLeast(r, nra, even, nEven)) return;
    if (na > nb) {   // windows at odd positions exist: b * B, the packed b moved up one digit
        d.odd.resize(nOdd);
        d.odd[0] = (even[0] & kMask) << kBits;
        for (std::uint32_t k = 1; k < nOdd; ++k)
            d.odd[k] = (even[k - 1] >> kBits) | (k < nEven ? (even[k] & kMask) << kBits : 0);
    }

    const std::uint32_t s = b[nb - 1];
    const TReciprocal s1(u64(s) + 1);   // s + 1, at most 2^31
    // R >= S for the window at j. R has no high zero digit, so a window longer
    // than b is larger and a shorter one smaller; at equal lengths the top
    // digits nearly always decide.
    auto holds = [&](std::uint32_t j, const u64* x, std::uint32_t nx) {
        if (nr != j + nb) return nr > j + nb;
        const std::uint32_t t = DigitAt(r, j + nb - 1);
        if (t != s) return t > s;
        return AtLeast(r + j / 2, (nr + 1) / 2 - j / 2, x, nx);
    };
    auto trim = [&] {
        while (nr > 1 && DigitAt(r, nr - 1) == 0) --nr;
    };
    // floor(W / B^(nb-1)) for the window at j: its top one or two digits.
    auto top = [&](std::uint32_t j) -> u64 {
        return nr > j + nb ? (u64(DigitAt(r, j + nb)) << kBits) | DigitAt(r, j + nb - 1) : DigitAt(r, j + nb - 1);
    };

    for (std::uint32_t j = nr - nb + 1; j-- > 0;) {
        const std::uint32_t off = j / 2;
        const u64* x = (j & 1) ? d.odd.data() : even;
        const std::uint32_t nx = (j & 1) ? nOdd : nEven;
        u64* w = r + off;
        std::uint32_t digit = 0;
        for (;;) {
            if (!holds(j, x, nx)) break;
            const std::uint32_t e = std::uint32_t(s1.Divide(top(j)));
            if (e == 0) {
                // Equal lengths and equal top digits: one plain subtraction.
                SubWindow(w, (nr + 1) / 2 - off, x, nx);
                digit += 1;
                trim();
                continue;
            }
            MulSubWindow(w, (nr + 1) / 2 - off, x, nx, e);
            digit += e;
            trim();
            // Once more if R still holds e * S. With wt = floor(W / B^(nb-1)),
            // e * b / B^(nb-1) lies in [e*s, e*(s+1)): the top digits decide
            // outside that band, the exact product inside it.
            if (nr < j + nb) continue;
            const u64 wt = top(j);
            bool again;
            if (wt < e * u64(s)) {
                again = false;
            } else if (wt >= e * (u64(s) + 1)) {
                again = true;
            } else {
                d.product.resize(nx + 1);
                u64 high = 0;
                for (std::uint32_t k = 0; k < nx; ++k) {
                    const u128 p = u128(e) * x[k] + high;
                    d.product[k] = u64(p) & kPairMask;
                    high = u64(p >> 62);
                }
                d.product[nx] = high;
                again = AtLeast(w, (nr + 1) / 2 - off, d.product.data(), nx + 1);
            }
            if (again) {
                MulSubWindow(w, (nr + 1) / 2 - off, x, nx, e);
                digit += e;
                trim();
            }
        }
        if (q) q[j] = digit;
        if (j > 0 && !holds(0, even, nEven)) break;   // R < |b|: the lower quotient digits stay 0
    }
}

struct TDivScratch {
    TPackedDivision packed;
    TBigInt rem;                          // the remainder of BigDiv
    TBigInt dividend;                     // copies of inputs that are also the output
    TBigInt divisor;
};

// One reusable set per thread: a division allocates nothing once the scratch
// has grown to the sizes in use.
TDivScratch& Scratch() {
    thread_local TDivScratch s;
    return s;
}

void IncrementMagnitude(TBigInt& x) {
    std::uint32_t n = x.Digits[0];
    for (std::uint32_t i = 1; i <= n; ++i) {
        if (x.Digits[i] != kMask) {
            ++x.Digits[i];
            return;
        }
        x.Digits[i] = 0;
    }
    x.Digits.push_back(1);
    x.Digits[0] = n + 1;
}

// r := |b| - r for 0 < r < |b|.
void ComplementBelow(const TBigInt& b, TBigInt& r) {
    const std::uint32_t nb = b.Digits[0];
    const std::uint32_t nr = r.Digits[0];
    r.Digits.resize(nb + 1);
    std::int32_t c = 0;
    for (std::uint32_t k = 1; k <= nb; ++k) {
        const std::int32_t t = std::int32_t(b.Digits[k]) - std::int32_t(k <= nr ? r.Digits[k] : 0) + c;
        r.Digits[k] = std::uint32_t(t) & kMask;
        c = t >> kBits;
    }
    std::uint32_t top = nb;
    while (top > 1 && r.Digits[top] == 0) --top;
    r.Digits[0] = top;
    r.Digits.resize(top + 1);
}

// The shared body. q (optional) and rem are distinct from a, b and each other.
void Divide(const TBigInt& a, const TBigInt& b, TBigInt* q, TBigInt& rem) {
    const bool aNegative = a.Sign == sgnNegative;
    const bool bNegative = b.Sign == sgnNegative;
    const std::uint32_t na = a.Digits[0];
    std::uint32_t nb = b.Digits[0];
    while (nb > 1 && b.Digits[nb] == 0) --nb;   // a zero top digit would stall every estimate
    if (nb == 1 && b.Digits[1] == 0) throw EBigArgument("division by zero");

    if (q) {
        const std::uint32_t nq = na >= nb ? na - nb + 1 : 1;
        q->Digits.assign(nq + 1, 0);
        q->Digits[0] = nq;
    }
    TPackedDivision& packed = Scratch().packed;
    std::uint32_t nr;
    LongDivide(a.Digits.data() + 1, na, b.Digits.data() + 1, nb, q ? q->Digits.data() + 1 : nullptr, packed, nr);
    rem.Sign = sgnPositive;
    rem.Digits.resize(nr + 1);
    rem.Digits[0] = nr;
    Unpack(packed.r.data(), nr, rem.Digits.data() + 1);
    if (q) {
        std::uint32_t top = q->Digits[0];
        while (top > 1 && q->Digits[top] == 0) --top;
        q->Digits[0] = top;
        q->Digits.resize(top + 1);
        q->Sign = sgnPositive;
    }

    if (!aNegative) {
        if (q) q->Sign = bNegative ? sgnNegative : sgnPositive;
        return;
    }
    // A negative dividend with a nonzero remainder rounds the quotient away from
    // zero so that the remainder becomes |b| - r, in [1, |b|).
    if (!IsZero(rem)) {
        if (q) IncrementMagnitude(*q);
        ComplementBelow(b, rem);
    }
    if (q && !bNegative) q->Sign = sgnNegative;
}

}  // namespace

void BigDivMod(const TBigInt& a, const TBigInt& b, TBigInt& q, TBigInt& r) { Divide(a, b, &q, r); }

// q may be the dividend (and the inputs may be one record): an input that is
// also the output is copied first, so the quotient gets the sign of the table
// in every case.
void BigDiv(const TBigInt& a, const TBigInt& b, TBigInt& q) {
    TDivScratch& s = Scratch();
    const TBigInt* pa = &a;
    const TBigInt* pb = &b;
    if (pa == &q) {
        BigCopy(a, s.dividend);
        pa = &s.dividend;
    }
    if (pb == &q) {
        BigCopy(b, s.divisor);
        pb = &s.divisor;
    }
    Divide(*pa, *pb, &q, s.rem);
}

void BigMod(const TBigInt& a, const TBigInt& b, TBigInt& r) { Divide(a, b, nullptr, r); }

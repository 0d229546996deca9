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
// and every subtraction of a multiple of S touches only the window R[j..] of the
// remainder, and R >= S exactly when that window is >= |b|.
#include <cstdint>
#include <vector>

#include "bigint/BigInt.h"

namespace {

constexpr std::uint32_t kMask = 0x7FFFFFFFu;
constexpr unsigned kBits = 31;

bool IsZero(const TBigInt& x) { return x.Digits[0] == 1 && x.Digits[1] == 0; }

// w[0..lw) >= b[0..nb); neither has a high zero digit (lw may be 0 or negative).
bool WindowAtLeast(const std::uint32_t* w, std::int64_t lw, const std::uint32_t* b, std::uint32_t nb) {
    if (lw != nb) return lw > std::int64_t(nb);
    for (std::uint32_t k = nb; k-- > 0;)
        if (w[k] != b[k]) return w[k] > b[k];
    return true;
}

// w -= e * b, where w has lw in {nb, nb + 1} digits and holds at least e * b.
// One pass with a signed carry; the carry never exceeds 2^31 + 1 in magnitude.
void MulSubWindow(std::uint32_t* w, std::int64_t lw, const std::uint32_t* b, std::uint32_t nb, std::uint32_t e) {
    std::int64_t c = 0;
    for (std::uint32_t k = 0; k < nb; ++k) {
        const std::int64_t t = std::int64_t(w[k]) - std::int64_t(std::uint64_t(e) * b[k]) + c;
        w[k] = std::uint32_t(t) & kMask;
        c = t >> kBits;   // floor division: arithmetic shift
    }
    if (lw > std::int64_t(nb)) w[nb] = std::uint32_t(std::int64_t(w[nb]) + c);
}

// w -= b under the same conditions.
void SubWindow(std::uint32_t* w, std::int64_t lw, const std::uint32_t* b, std::uint32_t nb) {
    std::int32_t c = 0;
    for (std::uint32_t k = 0; k < nb; ++k) {
        const std::int32_t t = std::int32_t(w[k]) - std::int32_t(b[k]) + c;
        w[k] = std::uint32_t(t) & kMask;
        c = t >> kBits;
    }
    if (lw > std::int64_t(nb)) w[nb] = std::uint32_t(std::int32_t(w[nb]) + c);
}

// Whether the window w (lw <= nb + 1 digits) still holds e * b. The top digits
// usually decide: with wt = floor(w / B^(nb-1)) and s the top digit of b,
// e * b / B^(nb-1) lies in [e*s, e*(s+1)). Only the narrow band between needs
// the exact product, formed in the caller's scratch.
bool WindowHoldsMultiple(const std::uint32_t* w, std::int64_t lw, const std::uint32_t* b, std::uint32_t nb,
                         std::uint32_t e, std::vector<std::uint32_t>& p) {
    if (lw < std::int64_t(nb)) return false;
    const std::uint64_t wt = lw > std::int64_t(nb) ? (std::uint64_t(w[nb]) << kBits) | w[nb - 1] : w[nb - 1];
    const std::uint64_t s = b[nb - 1];
    if (wt < e * s) return false;
    if (wt >= e * (s + 1)) return true;
    p.resize(nb + 1);
    std::uint64_t carry = 0;
    for (std::uint32_t k = 0; k < nb; ++k) {
        const std::uint64_t t = std::uint64_t(e) * b[k] + carry;
        p[k] = std::uint32_t(t) & kMask;
        carry = t >> kBits;
    }
    p[nb] = std::uint32_t(carry);
    std::int64_t lp = carry != 0 ? nb + 1 : nb;
    return WindowAtLeast(w, lw, p.data(), std::uint32_t(lp));
}

// Reduces the magnitude r[0..nr) (no high zero digit unless nr = 1) modulo
// b[0..nb) (top digit nonzero); nr is updated. When q is given it receives the
// quotient digits at positions 0..nr-nb, which must start out zero.
//
// Invariant at each position j: R < S * B, so the window has at most nb + 1
// digits, every estimate is below B, and a quotient digit never overflows.
void LongDivide(std::uint32_t* r, std::uint32_t& nr, const std::uint32_t* b, std::uint32_t nb, std::uint32_t* q,
                std::vector<std::uint32_t>& pScratch) {
    if (!WindowAtLeast(r, nr, b, nb)) return;
    const std::uint64_t s1 = std::uint64_t(b[nb - 1]) + 1;   // at most 2^31
    auto trim = [&] {
        while (nr > 1 && r[nr - 1] == 0) --nr;
    };
    for (std::int64_t j = std::int64_t(nr) - nb; j >= 0; --j) {
        std::uint32_t* w = r + j;
        std::uint32_t digit = 0;
        for (;;) {
            std::int64_t lw = std::int64_t(nr) - j;
            if (!WindowAtLeast(w, lw, b, nb)) break;
            const std::uint32_t e = std::uint32_t(
                lw > std::int64_t(nb) ? ((std::uint64_t(w[nb]) << kBits) | w[nb - 1]) / s1 : w[nb - 1] / s1);
            if (e == 0) {
                // Equal lengths and equal top digits: one plain subtraction.
                SubWindow(w, lw, b, nb);
                digit += 1;
            } else {
                MulSubWindow(w, lw, b, nb, e);
                digit += e;
                trim();
                lw = std::int64_t(nr) - j;
                if (WindowHoldsMultiple(w, lw, b, nb, e, pScratch)) {
                    MulSubWindow(w, lw, b, nb, e);
                    digit += e;
                }
            }
            trim();
        }
        if (q) q[j] = digit;
        if (!WindowAtLeast(r, nr, b, nb)) break;   // R < |b|: the lower quotient digits stay 0
    }
}

struct TDivScratch {
    std::vector<std::uint32_t> product;   // e * b when the top digits cannot decide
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
    if (IsZero(b)) throw EBigArgument("division by zero");
    const bool aNegative = a.Sign == sgnNegative;
    const bool bNegative = b.Sign == sgnNegative;
    const std::uint32_t na = a.Digits[0];
    const std::uint32_t nb = b.Digits[0];

    rem.Digits.assign(a.Digits.begin(), a.Digits.begin() + na + 1);
    rem.Sign = sgnPositive;
    if (q) {
        const std::uint32_t nq = na >= nb ? na - nb + 1 : 1;
        q->Digits.assign(nq + 1, 0);
        q->Digits[0] = nq;
    }
    std::uint32_t nr = na;
    LongDivide(rem.Digits.data() + 1, nr, b.Digits.data() + 1, nb, q ? q->Digits.data() + 1 : nullptr,
               Scratch().product);
    rem.Digits[0] = nr;
    rem.Digits.resize(nr + 1);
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

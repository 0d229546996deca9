// Schoolbook multiplication and squaring.
//
// The digits are base 2^31 so that the rest of the unit can add and shift
// with plain 32-bit words. For products that base wastes the multiplier: a
// 64 x 64 -> 128-bit multiply does four times the work of a 31 x 31 one. So
// both operations repack the magnitudes into 64-bit limbs, run the quadratic
// method on those (operand scanning, one row per limb of the shorter factor;
// squaring forms each cross product once, doubles the sum and adds the
// diagonal squares), and unpack the limbs straight into the output's base-2^31
// digits. Repacking is linear and cheap next to the products it saves.
//
// The output array is resized once (std::vector keeps its capacity, so a
// reused output allocates nothing); the limb scratch lives on the stack for
// the usual sizes and in a per-thread buffer that keeps its capacity beyond.
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "bigint/BigDigits.h"
#include "bigint/BigInt.h"

using namespace bigdigits;

namespace {

__extension__ typedef unsigned __int128 U128;
typedef std::uint64_t Limb;

#define BIG_INLINE inline __attribute__((always_inline))

// Limbs needed for n base-2^31 digits.
std::uint32_t LimbCount(std::uint32_t n) { return std::uint32_t((std::uint64_t(n) * kBits + 63) / 64); }

// d[0 .. n-1] (base 2^31) -> out[0 .. LimbCount(n)-1] (base 2^64). Digit i
// holds bits 31i .. 31i+30; a digit that straddles a limb boundary (offset
// above 33) puts its high bits into the next limb, which then exists. Each
// digit is placed on its own, so with a fixed n everything is constant
// shifts with no chain between digits.
BIG_INLINE void Pack(const std::uint32_t* d, std::uint32_t n, Limb* out) {
    const std::uint32_t nl = LimbCount(n);
#pragma GCC unroll 16
    for (std::uint32_t j = 0; j < nl; ++j) out[j] = 0;
#pragma GCC unroll 16
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t w = i * kBits, lo = w / 64, off = w % 64;
        out[lo] |= Limb(d[i]) << off;
        if (off > 64 - kBits) out[lo + 1] |= Limb(d[i]) >> (64 - off);
    }
}

// limbs[0 .. nl-1] -> d[0 .. n-1] base-2^31 digits, 31n <= 64nl; bits past
// the last limb read as 0.
BIG_INLINE void Unpack(const Limb* limbs, std::uint32_t nl, std::uint32_t* d, std::uint32_t n) {
#pragma GCC unroll 16
    for (std::uint32_t k = 0; k < n; ++k) {
        const std::uint32_t w = k * kBits, lo = w / 64, off = w % 64;
        Limb v = limbs[lo] >> off;
        if (off > 64 - kBits && lo + 1 < nl) v |= limbs[lo + 1] << (64 - off);
        d[k] = std::uint32_t(v) & kMask;
    }
}

// c[0 .. na+nb-1] := a * b, na >= nb >= 1, c distinct from a and b.
BIG_INLINE void MulLimbs(const Limb* a, std::uint32_t na, const Limb* b, std::uint32_t nb, Limb* c) {
    {
        const Limb w = b[0];
        Limb carry = 0;
        #pragma GCC unroll 16
        for (std::uint32_t i = 0; i < na; ++i) {
            const U128 t = U128(a[i]) * w + carry;
            c[i] = Limb(t);
            carry = Limb(t >> 64);
        }
        c[na] = carry;
    }
    #pragma GCC unroll 16
    for (std::uint32_t j = 1; j < nb; ++j) {
        const Limb w = b[j];
        Limb* row = c + j;
        Limb carry = 0;
        #pragma GCC unroll 16
        for (std::uint32_t i = 0; i < na; ++i) {
            const U128 t = U128(a[i]) * w + row[i] + carry;   // <= 2^128 - 1
            row[i] = Limb(t);
            carry = Limb(t >> 64);
        }
        row[na] = carry;
    }
}

// c[0 .. 2n-1] := a^2, c distinct from a.
BIG_INLINE void SquareLimbs(const Limb* a, std::uint32_t n, Limb* c) {
    // Cross products a_i * a_k, i < k, into c[1 .. 2n-2].
    c[0] = 0;
    c[2 * n - 1] = 0;
    if (n > 1) {
        #pragma GCC unroll 16
        for (std::uint32_t k = 1; k < n; ++k) c[k] = 0;
        #pragma GCC unroll 16
        for (std::uint32_t i = 0; i + 1 < n; ++i) {
            const Limb w = a[i];
            Limb* row = c + 2 * i + 1;   // a_i * a_k lands at i + k
            const Limb* src = a + i + 1;
            const std::uint32_t len = n - i - 1;
            Limb carry = 0;
            #pragma GCC unroll 16
            for (std::uint32_t k = 0; k < len; ++k) {
                const U128 t = U128(src[k]) * w + row[k] + carry;
                row[k] = Limb(t);
                carry = Limb(t >> 64);
            }
            row[len] = carry;
        }
    }
    // c := 2c + the diagonal squares a_i^2 at 2i.
    Limb shiftIn = 0;
    U128 carry = 0;
    #pragma GCC unroll 16
    for (std::uint32_t i = 0; i < n; ++i) {
        const U128 sq = U128(a[i]) * a[i];
        const Limb lo = c[2 * i], hi = c[2 * i + 1];
        const Limb dlo = (lo << 1) | shiftIn;
        const Limb dhi = (hi << 1) | (lo >> 63);
        shiftIn = hi >> 63;
        carry += U128(dlo) + Limb(sq);
        c[2 * i] = Limb(carry);
        carry >>= 64;
        carry += U128(dhi) + Limb(sq >> 64);
        c[2 * i + 1] = Limb(carry);
        carry >>= 64;
    }
}

// The sizes the program works at, up to 16 digits (8 limbs), run through
// copies of the loops above compiled for each fixed length: fully unrolled,
// with constant shifts and no loop branches, which is where small products
// spend most of their time otherwise. Longer operands take the loops as they
// are. Dispatch is one table look-up per stage.
constexpr std::uint32_t kFixedDigits = 16;
constexpr std::uint32_t kFixedLimbs = 8;

template <std::uint32_t N>
void PackFixed(const std::uint32_t* d, Limb* out) { Pack(d, N, out); }
template <std::uint32_t N>
void UnpackFixed(const Limb* limbs, std::uint32_t* d) { Unpack(limbs, LimbCount(N), d, N); }
template <std::uint32_t LA, std::uint32_t LB>
void MulFixed(const Limb* a, const Limb* b, Limb* c) { MulLimbs(a, LA, b, LB, c); }
template <std::uint32_t L>
void SquareFixed(const Limb* a, Limb* c) { SquareLimbs(a, L, c); }

typedef void (*PackFn)(const std::uint32_t*, Limb*);
typedef void (*UnpackFn)(const Limb*, std::uint32_t*);
typedef void (*MulFn)(const Limb*, const Limb*, Limb*);
typedef void (*SquareFn)(const Limb*, Limb*);

template <std::uint32_t... I>
constexpr auto PackTable(std::integer_sequence<std::uint32_t, I...>) {
    return std::array<PackFn, sizeof...(I)>{&PackFixed<I + 1>...};
}
template <std::uint32_t... I>
constexpr auto UnpackTable(std::integer_sequence<std::uint32_t, I...>) {
    return std::array<UnpackFn, sizeof...(I)>{&UnpackFixed<I + 1>...};
}
template <std::uint32_t... I>
constexpr auto SquareTable(std::integer_sequence<std::uint32_t, I...>) {
    return std::array<SquareFn, sizeof...(I)>{&SquareFixed<I + 1>...};
}
// Entry [la-1][lb-1] for la >= lb; the others are never used.
template <std::uint32_t LA, std::uint32_t... J>
constexpr std::array<MulFn, kFixedLimbs> MulRow(std::integer_sequence<std::uint32_t, J...>) {
    return {(J < LA ? &MulFixed<LA, (J < LA ? J + 1 : 1)> : nullptr)...};
}
template <std::uint32_t... I>
constexpr auto MulTable(std::integer_sequence<std::uint32_t, I...>) {
    return std::array<std::array<MulFn, kFixedLimbs>, sizeof...(I)>{
        MulRow<I + 1>(std::make_integer_sequence<std::uint32_t, kFixedLimbs>())...};
}

constexpr auto kPack = PackTable(std::make_integer_sequence<std::uint32_t, kFixedDigits>());
constexpr auto kUnpack = UnpackTable(std::make_integer_sequence<std::uint32_t, 2 * kFixedDigits>());
constexpr auto kMul = MulTable(std::make_integer_sequence<std::uint32_t, kFixedLimbs>());
constexpr auto kSquare = SquareTable(std::make_integer_sequence<std::uint32_t, kFixedLimbs>());

// Limb scratch: on the stack up to kStackLimbs, else a per-thread buffer.
constexpr std::uint32_t kStackLimbs = 256;

Limb* Scratch(Limb* stack, std::uint32_t need) {
    if (need <= kStackLimbs) return stack;
    thread_local std::vector<Limb> heap;
    if (heap.size() < need) heap.resize(need);
    return heap.data();
}

}  // namespace

// Signs multiply as bytes: equal signs give a positive product, otherwise
// negative, so a zero factor with unequal signs gives a negative zero.
void BigMul(const TBigInt& a, const TBigInt& b, TBigInt& c) {
    if (&c == &a || &c == &b) {   // the product is built in c: compute aside, then take it over
        TBigInt t;
        BigMul(a, b, t);
        c = std::move(t);
        return;
    }
    std::uint32_t na = a.Digits[0], nb = b.Digits[0];
    const std::uint32_t* pa = a.Digits.data() + 1;
    const std::uint32_t* pb = b.Digits.data() + 1;
    if (na < nb) {
        std::swap(na, nb);
        std::swap(pa, pb);
    }
    const std::uint32_t n = na + nb;
    c.Digits.resize(n + 1);
    std::uint32_t* pc = c.Digits.data() + 1;
    if (nb == 1) {   // one digit row: cheaper than repacking
        const std::uint64_t w = pb[0];
        std::uint64_t carry = 0;
        for (std::uint32_t i = 0; i < na; ++i) {
            const std::uint64_t p = pa[i] * w + carry;   // < 2^62
            pc[i] = std::uint32_t(p) & kMask;
            carry = p >> kBits;
        }
        pc[na] = std::uint32_t(carry);
    } else if (na == 2) {   // both fit one limb: a single 64 x 64 multiply
        const U128 t = U128(pa[0] | Limb(pa[1]) << kBits) * (pb[0] | Limb(pb[1]) << kBits);
        pc[0] = std::uint32_t(t) & kMask;
        pc[1] = std::uint32_t(t >> kBits) & kMask;
        pc[2] = std::uint32_t(t >> (2 * kBits)) & kMask;
        pc[3] = std::uint32_t(t >> (3 * kBits));   // below 2^124, so this is the top digit
    } else if (na <= kFixedDigits) {   // then nb <= na <= 16 too
        Limb A[kFixedLimbs], B[kFixedLimbs], C[2 * kFixedLimbs];
        const std::uint32_t la = LimbCount(na), lb = LimbCount(nb);
        kPack[na - 1](pa, A);
        kPack[nb - 1](pb, B);
        kMul[la - 1][lb - 1](A, B, C);
        kUnpack[n - 1](C, pc);
    } else {
        const std::uint32_t la = LimbCount(na), lb = LimbCount(nb);
        Limb stack[kStackLimbs];
        Limb* s = Scratch(stack, 2 * (la + lb));
        Limb* A = s;
        Limb* B = s + la;
        Limb* C = s + la + lb;
        Pack(pa, na, A);
        Pack(pb, nb, B);
        MulLimbs(A, la, B, lb, C);
        Unpack(C, la + lb, pc, n);
    }
    c.Sign = a.Sign == b.Sign ? sgnPositive : sgnNegative;
    Trim(c, n);
}

void BigSquare(const TBigInt& a, TBigInt& c) {
    if (&c == &a) {
        TBigInt t;
        BigSquare(a, t);
        c = std::move(t);
        return;
    }
    const std::uint32_t n = a.Digits[0];
    c.Digits.resize(2 * n + 1);
    std::uint32_t* pc = c.Digits.data() + 1;
    if (n == 1) {
        const std::uint64_t p = std::uint64_t(a.Digits[1]) * a.Digits[1];
        pc[0] = std::uint32_t(p) & kMask;
        pc[1] = std::uint32_t(p >> kBits);
    } else if (n <= kFixedDigits) {
        Limb A[kFixedLimbs], C[2 * kFixedLimbs];
        const std::uint32_t la = LimbCount(n);
        kPack[n - 1](a.Digits.data() + 1, A);
        kSquare[la - 1](A, C);
        kUnpack[2 * n - 1](C, pc);
    } else {
        const std::uint32_t la = LimbCount(n);
        Limb stack[kStackLimbs];
        Limb* s = Scratch(stack, 3 * la);
        Pack(a.Digits.data() + 1, n, s);
        SquareLimbs(s, la, s + la);
        Unpack(s + la, 2 * la, pc, 2 * n);
    }
    c.Sign = sgnPositive;
    Trim(c, 2 * n);
}

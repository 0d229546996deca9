// Schoolbook multiplication and squaring on the limb layer.
//
// The digits are base 2^31 so that the rest of the unit can add and shift
// with plain 32-bit words. For products that base wastes the multiplier: a
// 64 x 64 -> 128-bit multiply does four times the work of a 31 x 31 one. So
// both operations pack the magnitudes into 64-bit limbs (biglimbs::PackDigits),
// run the basecase product or square there and unpack the limbs straight
// into the output's digits. Packing is linear and cheap next to the products.
//
// Record handling is kept to the minimum, since at a few digits it is most of
// the cost: the inputs are packed before the output is touched (so an output
// that is also an input works), the exact digit count of the result is read
// from its top limb, the output is resized once to that count and every digit
// is written once.
//
// Up to kFixedDigits digits per operand, each pair of digit counts has its
// own copy of the whole operation with every length a constant: packing,
// product and unpacking unroll into straight-line code with fixed shifts.
// One table look-up selects it. Products of factors of at most four digits
// each, and squares of at most four, skip the limbs: there the packing would
// cost more than the digit products it saves. Of those, four digits by three
// or four go by pairs of digits (base 2^62), four 128-bit multiplies in
// place of twelve or sixteen digit products (four by four, on x86-64, in a
// kernel scheduled by hand); at fewer digits the digit products are as
// cheap. Longer operands run the same kernels with lengths at run time, on
// limb scratch from the stack or, beyond that, a per-thread buffer that
// keeps its capacity.
#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "bigint/BigDigits.h"
#include "bigint/BigInt.h"
#include "bigint/BigLimbs.h"

using namespace bigdigits;
using namespace biglimbs;

namespace {

// Writes the product or square held in limbs C[0 .. NL-1] into c: the digit
// count is nd - 1 or nd (the value has more than 31(nd-1) bits unless it is
// zero, which the callers of this never have), decided by the top digit.
template <std::size_t ND, std::size_t NL>
BIGLIMBS_INLINE void StoreDigits(const Limb* C, TBigInt& c, TBigSign sign) {
    // Bits 31(ND-1) .. 31ND - 1 hold digit ND; read them straight from the limbs.
    constexpr std::size_t bit = kDigitBits * (ND - 1), lo = bit / 64, off = bit % 64;
    Limb top = C[lo] >> off;
    if constexpr (off > 64 - kDigitBits) {
        if (lo + 1 < NL) top |= C[lo + 1] << (64 - off);
    }
    top &= kDigitMask;
    std::uint32_t* pc = SizeDigits(c, top ? ND : ND - 1);
    UnpackDigitsFixed<NL, ND - 1>(C, pc);
    if (top) pc[ND - 1] = std::uint32_t(top);
    c.Sign = sign;
}

// The one-digit zero with the product's sign.
__attribute__((noinline)) void Zero(TBigInt& c, TBigSign sign) {
    SizeDigits(c, 1)[0] = 0;
    c.Sign = sign;
}

// The in-place output of the squares on digit columns (the hand kernel for
// four digits by four below works the same way): the result has n - 1 or n
// digits, decided by its top digit, which comes last. When c's array has
// room for exactly n - 1 or n digits (as when a loop reuses its records) the
// low n - 1 digits go straight into it as the carries are resolved, and the
// count is settled from the top digit. A resize is out of line, before the
// kernel starts (on a copy of the factor, as c may be it and the
// resize may move its digits) or after its last digit, so no column sum has
// to survive a call.
template <std::size_t n>
BIGLIMBS_INLINE bool HasRoomFor(const TBigInt& c) {
    return c.Digits.size() - n <= 1;   // n or n + 1 words; smaller sizes wrap
}

template <std::size_t N, auto Kernel>
__attribute__((noinline)) void ResizeThenSquare(const std::uint32_t* pa, TBigInt& c) {
    std::uint32_t a[N];
    std::copy(pa, pa + N, a);
    ResizeDigits(c, 2 * N + 1);
    Kernel(a, c);
}

// The count from the top digit when the size does not fit it: one word more
// or less keeps the n - 1 digits written.
__attribute__((noinline)) void SetCountResized(TBigInt& c, std::size_t n, std::uint32_t top) {
    ResizeDigits(c, top ? n + 1 : n);
    c.Digits[0] = std::uint32_t(top ? n : n - 1);
    if (top) c.Digits[n] = top;
}

// Factors of at most kDigitColumns digits each skip the limbs altogether:
// the digit products (below 2^62) are summed per column in 64 bits, which
// cannot overflow with at most four per column (4 (2^31-1)^2 + the carry
// from the column below stays under 2^64), and one carry pass splits the
// columns into digits. One plain 64-bit multiply per digit pair, no packing.
constexpr std::size_t kDigitColumns = 4;

// The n - 1 column sums of an n-digit product (each below 2^64 with its
// carry) carried into digits and stored: the product is below 2^(31n), so
// the last carry is the top digit, present only when nonzero. In place (for
// squares, where it measured faster; products of three digits by three
// measured slower), c has room (HasRoomFor) and the digits go straight into
// it; otherwise they are collected and c is sized once at the end.
template <std::size_t n, bool kInPlace>
inline void StoreColumns(const std::uint64_t* col, TBigInt& c, TBigSign sign) {
    std::uint32_t d[n];
    std::uint32_t* pc = d;
    if constexpr (kInPlace) {
        c.Sign = sign;
        pc = c.Digits.data() + 1;
    }
    std::uint64_t carry = 0;
    BIGLIMBS_UNROLL
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const std::uint64_t v = col[k] + carry;
        pc[k] = std::uint32_t(v) & kMask;
        carry = v >> kBits;
    }
    const std::uint32_t top = std::uint32_t(carry);
    if constexpr (kInPlace) {
        if (__builtin_expect((c.Digits.size() == n + 1) != (top != 0), 0)) return SetCountResized(c, n, top);
        pc[-1] = std::uint32_t(top ? n : n - 1);
        if (top) pc[n - 1] = top;
    } else {
        std::uint32_t* out = SizeDigits(c, top ? n : n - 1);
        BIGLIMBS_UNROLL
        for (std::size_t k = 0; k + 1 < n; ++k) out[k] = d[k];
        if (top) out[n - 1] = top;
        c.Sign = sign;
    }
}

//
// The same code takes a one-digit factor times up to kFixedDigits digits:
// one product per column. There a zero digit must give the one-digit zero
// (with more digits each factor's top digit is nonzero, so the product has
// at least NA + NB - 1 digits).
template <std::size_t NA, std::size_t NB>
void MulDigits(const std::uint32_t* pa, const std::uint32_t* pb, TBigInt& c, TBigSign sign) {
    static_assert(std::min(NA, NB) <= kDigitColumns, "a column holds at most four products");
    if constexpr (NA == 1 && NB > 1) {
        if (pa[0] == 0) return Zero(c, sign);
    }
    if constexpr (NB == 1 && NA > 1) {
        if (pb[0] == 0) return Zero(c, sign);
    }
    constexpr std::size_t n = NA + NB;
    std::uint64_t col[n - 1] = {};
    BIGLIMBS_UNROLL
    for (std::size_t i = 0; i < NA; ++i) {
        BIGLIMBS_UNROLL
        for (std::size_t j = 0; j < NB; ++j) col[i + j] += std::uint64_t(pa[i]) * pb[j];
    }
    StoreColumns<n, false>(col, c, sign);
}

// The square of at most four digits the same way: each cross product once,
// doubled (below 2^63), and the diagonal; a column still holds at most
// four products' worth.
template <std::size_t N>
void SquareDigits(const std::uint32_t* pa, TBigInt& c) {
    static_assert(N <= kDigitColumns, "a column holds at most four products");
    constexpr std::size_t n = 2 * N;
    if (!HasRoomFor<n>(c)) return ResizeThenSquare<N, SquareDigits<N>>(pa, c);
    std::uint64_t col[n - 1] = {};
    BIGLIMBS_UNROLL
    for (std::size_t i = 0; i < N; ++i) {
        col[2 * i] += std::uint64_t(pa[i]) * pa[i];
        BIGLIMBS_UNROLL
        for (std::size_t j = i + 1; j < N; ++j) col[i + j] += (std::uint64_t(pa[i]) * pa[j]) << 1;
    }
    StoreColumns<n, true>(col, c, sgnPositive);
}

// Factors of three or four digits by pairs of digits: a pair d0 + d1 2^31 is
// a 62-bit number, so the factors are one or two base-2^62 digits each (one
// shift and one or a pair, no crossing of limb boundaries), four 64 x 64 ->
// 128-bit multiplies at most instead of up to sixteen digit products. A column
// holds at most two products below 2^124 plus a carry below 2^64, so it
// fits 128 bits; the carry of a column is its value shifted down by 62
// (below 2^64). Each base-2^62 result digit splits into two digits with
// a mask and a shift. The product is below 2^(31(NA+NB)), so the top pair's
// carry-out fits, and only the top digit may be zero.
constexpr Limb kPairMask = (Limb(1) << (2 * kBits)) - 1;

template <std::size_t NA, std::size_t NB>
void MulPairs(const std::uint32_t* pa, const std::uint32_t* pb, TBigInt& c, TBigSign sign) {
    constexpr std::size_t P = (NA + 1) / 2, Q = (NB + 1) / 2, n = NA + NB;
    Limb A[P], B[Q];
    BIGLIMBS_UNROLL
    for (std::size_t i = 0; i < P; ++i) A[i] = 2 * i + 1 < NA ? pa[2 * i] | Limb(pa[2 * i + 1]) << kBits : pa[2 * i];
    BIGLIMBS_UNROLL
    for (std::size_t j = 0; j < Q; ++j) B[j] = 2 * j + 1 < NB ? pb[2 * j] | Limb(pb[2 * j + 1]) << kBits : pb[2 * j];
    DLimb col[P + Q - 1] = {};
    BIGLIMBS_UNROLL
    for (std::size_t i = 0; i < P; ++i) {
        BIGLIMBS_UNROLL
        for (std::size_t j = 0; j < Q; ++j) col[i + j] += DLimb(A[i]) * B[j];
    }
    std::uint32_t d[2 * (P + Q)];
    Limb carry = 0;
    BIGLIMBS_UNROLL
    for (std::size_t k = 0; k < P + Q; ++k) {
        Limb e = carry;
        if (k + 1 < P + Q) {
            const DLimb v = col[k] + carry;
            e = Limb(v) & kPairMask;
            carry = Limb(v >> (2 * kBits));
        }
        d[2 * k] = std::uint32_t(e) & kMask;
        d[2 * k + 1] = std::uint32_t(e >> kBits);
    }
    const std::uint32_t top = d[n - 1];
    std::uint32_t* pc = SizeDigits(c, top ? n : n - 1);
    BIGLIMBS_UNROLL
    for (std::size_t k = 0; k + 1 < n; ++k) pc[k] = d[k];
    if (top) pc[n - 1] = top;
    c.Sign = sign;
}

#if defined(__x86_64__) && !defined(BIGLIMBS_PORTABLE)
// Four digits by four, the commonest small product (two 124-bit factors), by
// hand: the base-2^62 pairs of MulPairs with the registers chosen here. The
// compiler's version holds the four pairs, the running column and the
// record at once and saves six of the callee's registers; this one takes
// its two scratch words in the registers of the factor pointers, which are
// dead once the pairs are loaded.
//
// Columns in base 2^62: c0 = A0 B0 < 2^124, c1 = A0 B1 + A1 B0 + (c0 >> 62)
// < 2^125 + 2^62, c2 = A1 B1 + (c1 >> 62). The product is below 2^248, so
// c2 < 2^124 and its carry c2 >> 62, the top pair, is below 2^62; the
// eighth digit is the only one that may be zero.
//
// Every pair is loaded twice its value: with w the pair's two digits read
// as one word, w = d0 + d1 2^32, the sum w + d0 = 2 (d0 + d1 2^31) < 2^63 is
// one load and one add from memory. So each column is held as 4 c in two
// words: the high word is the column's carry c >> 62 with no shift, and the
// low word is four times the pair of result digits. The carry into the next
// column is added times four as well: 4 (c0 >> 62) < 2^64 is one lea, but
// c1 >> 62 may reach 2^63, so 4 (c1 >> 62) takes two words. A pair e = lo +
// hi 2^31 is stored as the word lo + hi 2^32 = e + (e with its low 31 bits
// cleared).
//
// c's array must have room for at least eight words, the count and seven
// digits (otherwise it is resized first, on copies of the factors, as c may
// be one of them); the low seven digits are stored straight into it, after
// every factor digit is read, and the count is settled from the eighth,
// resizing out of line when the array's size does not match it.
__attribute__((noinline)) void MulFourByFourResized(const std::uint32_t* pa, const std::uint32_t* pb, TBigInt& c,
                                                    TBigSign sign);

BIGLIMBS_INLINE void MulFourByFour(const std::uint32_t* pa, const std::uint32_t* pb, TBigInt& c, TBigSign sign) {
    if (__builtin_expect(c.Digits.size() < 8, 0)) return MulFourByFourResized(pa, pb, c, sign);
    c.Sign = sign;
    std::uint32_t* p = c.Digits.data();   // the count, then the digits
    Limb a0, a1, b0, b1, low, top;
// The kernel's two repeated steps: twice the pair of factor digits at byte
// offset off of src loaded into dst; and the pair held four times in e
// stored as one word of two digits at byte offset off of the digits, through
// tmp.
#define BIGMUL_PACK2(dst, src, off)                       \
    "movl   " #off "(%[" #src "]), %k[" #dst "]\n\t"    \
    "addq   " #off "(%[" #src "]), %[" #dst "]\n\t"
#define BIGMUL_STORE_PAIR(e, tmp, off)                    \
    "shrq   $2, " e "\n\t"                               \
    "movq   " e ", " tmp "\n\t"                          \
    "andq   $-0x80000000, " tmp "\n\t"                   \
    "addq   " tmp ", " e "\n\t"                          \
    "movq   " e ", 4+" #off "(%[p])\n\t"
    asm(BIGMUL_PACK2(a0, t, 0)
        BIGMUL_PACK2(a1, t, 8)
        BIGMUL_PACK2(b0, u, 0)
        BIGMUL_PACK2(b1, u, 8)
        // 4 c0 in rdx:rax: digits 0 and 1; 4 (c0 >> 62) in t
        "movq   %[a0], %%rax\n\t"
        "mulq   %[b0]\n\t"
        "leaq   (,%%rdx,4), %[t]\n\t"
        BIGMUL_STORE_PAIR("%%rax", "%[u]", 0)
        // 4 c1 in rdx:rax: digits 2 and 3; 4 (c1 >> 62) in u:t
        "movq   %[a0], %%rax\n\t"
        "mulq   %[b1]\n\t"
        "addq   %%rax, %[t]\n\t"
        "adcq   $0, %%rdx\n\t"
        "movq   %%rdx, %[u]\n\t"
        "movq   %[a1], %%rax\n\t"
        "mulq   %[b0]\n\t"
        "addq   %[t], %%rax\n\t"
        "adcq   %[u], %%rdx\n\t"
        "leaq   (,%%rdx,4), %[t]\n\t"
        "shrq   $62, %%rdx\n\t"
        "movq   %%rdx, %[u]\n\t"
        BIGMUL_STORE_PAIR("%%rax", "%[b0]", 8)
        // 4 c2 in rdx:rax: digits 4 and 5, and the top pair in rdx
        "movq   %[a1], %%rax\n\t"
        "mulq   %[b1]\n\t"
        "addq   %[t], %%rax\n\t"
        "adcq   %[u], %%rdx\n\t"
        BIGMUL_STORE_PAIR("%%rax", "%[b0]", 16)
        "movl   %%edx, %k[u]\n\t"
        "andl   $0x7fffffff, %k[u]\n\t"
        "movl   %k[u], 28(%[p])\n\t"
        "shrq   $31, %%rdx\n\t"
        // t and u come in as the factors' digit pointers
        : [t] "+&r"(pa), [u] "+&r"(pb), [a0] "=&r"(a0), [a1] "=&r"(a1), [b0] "=&r"(b0), [b1] "=&r"(b1),
          "=&a"(low), "=&d"(top)
        : [p] "r"(p)
        : "cc", "memory");
#undef BIGMUL_PACK2
#undef BIGMUL_STORE_PAIR
    // The record's end is read again (the asm may have written memory);
    // p stays valid, as only c's digits were written.
    const std::uint32_t d7 = std::uint32_t(top);
    const std::uint32_t* end = c.Digits.data() + c.Digits.size();
    if (d7) {
        if (__builtin_expect(end != p + 9, 0)) return SetCountResized(c, 8, d7);
        p[0] = 8;
        p[8] = d7;
    } else {
        if (__builtin_expect(end != p + 8, 0)) return SetCountResized(c, 8, 0);
        p[0] = 7;
    }
}

void MulFourByFourResized(const std::uint32_t* pa, const std::uint32_t* pb, TBigInt& c, TBigSign sign) {
    std::uint32_t a[4], b[4];
    std::copy(pa, pa + 4, a);
    std::copy(pb, pb + 4, b);
    ResizeDigits(c, 9);
    MulFourByFour(a, b, c, sign);
}
#else
inline void MulFourByFour(const std::uint32_t* pa, const std::uint32_t* pb, TBigInt& c, TBigSign sign) {
    MulPairs<4, 4>(pa, pb, c, sign);
}
#endif

constexpr std::size_t kFixedDigits = 16;

template <std::size_t NA, std::size_t NB>
void MulFixed(const std::uint32_t* pa, const std::uint32_t* pb, TBigInt& c, TBigSign sign) {
    constexpr std::size_t la = LimbsForDigits(NA), lb = LimbsForDigits(NB);
    Limb A[la], B[lb], C[la + lb];
    PackDigitsFixed<NA, la>(pa, A);
    PackDigitsFixed<NB, lb>(pb, B);
    if constexpr (la == 1 && lb == 1) {
        const DLimb t = DLimb(A[0]) * B[0];
        C[0] = Limb(t);
        C[1] = Limb(t >> 64);
    } else {
        MulBasecaseFixed<la, lb>(C, A, B);
    }
    StoreDigits<NA + NB, la + lb>(C, c, sign);
}

template <std::size_t N>
void SquareFixed(const std::uint32_t* pa, TBigInt& c) {
    if constexpr (N >= 2 && N <= kDigitColumns) {
        SquareDigits<N>(pa, c);
        return;
    }
    constexpr std::size_t la = LimbsForDigits(N);
    Limb A[la], C[2 * la];
    PackDigitsFixed<N, la>(pa, A);
    if constexpr (la == 1) {
        const DLimb t = DLimb(A[0]) * A[0];
        C[0] = Limb(t);
        C[1] = Limb(t >> 64);
    } else {
        SqrBasecaseFixed<la>(C, A);
    }
    StoreDigits<2 * N, 2 * la>(C, c, sgnPositive);
}

typedef void (*MulFn)(const std::uint32_t*, const std::uint32_t*, TBigInt&, TBigSign);
typedef void (*SquareFn)(const std::uint32_t*, TBigInt&);

// The shorter factor second: the copy for (NB, NA) with the operands swapped.
template <std::size_t NA, std::size_t NB>
void MulFixedAny(const std::uint32_t* pa, const std::uint32_t* pb, TBigInt& c, TBigSign sign) {
    if constexpr (NA == 4 && NB == 4)
        MulFourByFour(pa, pb, c, sign);
    else if constexpr (NA <= kDigitColumns && NB <= kDigitColumns && NA + NB >= 7)
        MulPairs<NA, NB>(pa, pb, c, sign);
    else if constexpr ((NA <= kDigitColumns && NB <= kDigitColumns) || NA == 1 || NB == 1)
        MulDigits<NA, NB>(pa, pb, c, sign);
    else if constexpr (NA >= NB)
        MulFixed<NA, NB>(pa, pb, c, sign);
    else
        MulFixed<NB, NA>(pb, pa, c, sign);
}

// Entry [na-1][nb-1] for 1 <= na, nb <= kFixedDigits: the look-up needs no
// ordering of the factors, and with a side of 16 one test of (na-1)|(nb-1)
// bounds both.
constexpr std::size_t kTableSide = kFixedDigits;
static_assert((kTableSide & (kTableSide - 1)) == 0, "the bounds test ors the two indices");
template <std::size_t NA, std::size_t... J>
constexpr std::array<MulFn, kTableSide> MulRow(std::index_sequence<J...>) {
    return {&MulFixedAny<NA, J + 1>...};
}
template <std::size_t... I>
constexpr auto MulTable(std::index_sequence<I...>) {
    return std::array<std::array<MulFn, kTableSide>, sizeof...(I)>{
        MulRow<I + 1>(std::make_index_sequence<kTableSide>())...};
}
template <std::size_t... I>
constexpr auto SquareTable(std::index_sequence<I...>) {
    return std::array<SquareFn, sizeof...(I)>{&SquareFixed<I + 1>...};
}

constexpr auto kMul = MulTable(std::make_index_sequence<kTableSide>());
constexpr auto kSquare = SquareTable(std::make_index_sequence<kFixedDigits>());

// Limb scratch: on the stack up to kStackLimbs, else a per-thread buffer.
constexpr std::size_t kStackLimbs = 256;

Limb* Scratch(Limb* stack, std::size_t need) {
    if (need <= kStackLimbs) return stack;
    thread_local std::vector<Limb> heap;
    if (heap.size() < need) heap.resize(need);
    return heap.data();
}

// One-digit factor y (the other, x, any length): a single row on the digits,
// cheaper than packing. c may be x or y: y's digit is read first, and if c is
// x its digits survive the resize and each is read before it is written.
__attribute__((noinline)) void MulByDigit(const TBigInt& x, const TBigInt& y, TBigInt& c, TBigSign sign) {
    const std::uint64_t w = y.Digits[1];
    const std::uint32_t na = x.Digits[0];
    if (na == 1) {   // one 62-bit product: one or two digits
        const std::uint64_t p = x.Digits[1] * w;
        const std::uint32_t hi = std::uint32_t(p >> kBits);
        std::uint32_t* pc = SizeDigits(c, hi ? 2 : 1);
        pc[0] = std::uint32_t(p) & kMask;
        if (hi) pc[1] = hi;
        c.Sign = sign;
        return;
    }
    if (w == 0) {
        SizeDigits(c, 1)[0] = 0;
        c.Sign = sign;
        return;
    }
    // x's top digit is nonzero, so the product has na or na + 1 digits: room
    // for na + 1, and the count drops by one if nothing carries out.
    std::uint32_t* pc = SizeDigits(c, na + 1);   // if c is x, its digits survive the resize
    const std::uint32_t* px = x.Digits.data() + 1;
    std::uint64_t carry = 0;
    for (std::uint32_t i = 0; i < na; ++i) {
        const std::uint64_t p = px[i] * w + carry;   // < 2^62
        pc[i] = std::uint32_t(p) & kMask;
        carry = p >> kBits;
    }
    if (carry) {
        pc[na] = std::uint32_t(carry);
    } else {
        SizeDigits(c, na);   // shrinks: keeps the digits written
    }
    c.Sign = sign;
}

// Operands beyond the fixed sizes, lengths at run time. Both factors are
// packed before c is written, so c may be either.
__attribute__((noinline)) void MulLong(const std::uint32_t* px, std::size_t na, const std::uint32_t* py, std::size_t nb,
                                       TBigInt& c, TBigSign sign) {
    const std::size_t la = LimbsForDigits(na), lb = LimbsForDigits(nb);
    Limb stack[kStackLimbs];
    Limb* s = Scratch(stack, 2 * (la + lb));
    Limb* A = s;
    Limb* B = s + la;
    Limb* C = s + la + lb;
    PackDigits(px, na, A, la);
    PackDigits(py, nb, B, lb);
    MulBasecase(C, A, la, B, lb);
    FromLimbs(C, la + lb, c);
    c.Sign = sign;
}

__attribute__((noinline)) void SquareLong(const std::uint32_t* pa, std::size_t n, TBigInt& c) {
    const std::size_t la = LimbsForDigits(n);
    Limb stack[kStackLimbs];
    Limb* s = Scratch(stack, 3 * la);
    PackDigits(pa, n, s, la);
    SqrBasecase(s + la, s, la);
    FromLimbs(s + la, 2 * la, c);
    c.Sign = sgnPositive;
}

// Operands beyond the table: a one-digit factor times a long one, or two
// long ones.
__attribute__((noinline)) void MulOther(const TBigInt& a, const TBigInt& b, TBigInt& c, TBigSign sign) {
    const std::uint32_t na = a.Digits[0], nb = b.Digits[0];
    if (nb == 1) return MulByDigit(a, b, c, sign);
    if (na == 1) return MulByDigit(b, a, c, sign);
    if (na >= nb) return MulLong(a.Digits.data() + 1, na, b.Digits.data() + 1, nb, c, sign);
    MulLong(b.Digits.data() + 1, nb, a.Digits.data() + 1, na, c, sign);
}

}  // namespace

// Signs multiply as bytes: equal signs give a positive product, otherwise
// negative, so a zero factor with unequal signs gives a negative zero.
// Any aliasing: c may be a, b or both; every path reads both factors (packs
// them, or takes the one digit) before it resizes c.
//
// This is only a dispatcher, so that the small sizes reach their fixed copy
// with one indirect jump and no frame of their own here: everything else is
// out of line in MulOther, so this needs no saved registers.
void BigMul(const TBigInt& a, const TBigInt& b, TBigInt& c) {
    const TBigSign sign = a.Sign == b.Sign ? sgnPositive : sgnNegative;
    const std::uint32_t* da = a.Digits.data();
    const std::uint32_t* db = b.Digits.data();
    const std::uint32_t ia = da[0] - 1, ib = db[0] - 1;
    if (__builtin_expect((ia | ib) < kTableSide, 1))   // both 1 .. kFixedDigits
        return kMul[ia][ib](da + 1, db + 1, c, sign);
    MulOther(a, b, c, sign);
}

// Any aliasing: c may be a (a is read before c is resized).
void BigSquare(const TBigInt& a, TBigInt& c) {
    const std::uint32_t n = a.Digits[0];
    if (n <= kFixedDigits) return kSquare[n - 1](a.Digits.data() + 1, c);
    SquareLong(a.Digits.data() + 1, n, c);
}

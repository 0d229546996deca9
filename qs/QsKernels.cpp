/*
 * Runs three loops over the sieve's arrays: shifting roots modulo their primes, marking which
 * primes divide at a position, and finding bytes with the top bit set. The dispatchers
 * QsMoveRoots, QsMarkDivisors and QsScanCandidates pick a variant from the processor's features
 * and the ForcePortable flag, and the variants must agree on results. Two of the loops have one
 * shared body that the portable and AVX2 variants inline, while the AVX-512 variants are written
 * by hand, so a change to a body has to be carried over to them.
 */
#include "qs/QsKernels.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "qs/QsIntrinsics.h"

namespace {

// The one piece of shared state set by callers. It guards no other data, so relaxed loads and
// stores are enough.
std::atomic<bool> ForcePortable{false};

// The loop bodies, inlined into each variant and compiled for its target.
__attribute__((always_inline)) inline void MoveRootsBody(std::uint32_t* r1, std::uint32_t* r2,
                                                          const std::uint32_t* delta, const std::uint32_t* prime,
                                                          std::uint32_t size, bool negative) {
    // Both directions are reduced to an addition, and index 0, the prime 2, is left alone. The
    // sums stay below 2p, which is under 2^32, so they cannot wrap.
    if (negative) {
        for (std::uint32_t i = 1; i < size; ++i) {
            std::uint32_t p = prime[i], d = delta[i];
            std::uint32_t a = r1[i] + d, b = r2[i] + d;
            // With p = 7, r = 5 and d = 4, a is 9 and a - p is 2, so 2 is taken. With r = 1, a is
            // 5 and a - p wraps to a huge value, so 5 stays. No branch is needed, which lets the
            // loop vectorise.
            r1[i] = std::min(a, a - p);
            r2[i] = std::min(b, b - p);
        }
    } else {
        for (std::uint32_t i = 1; i < size; ++i) {
            // Subtracting delta is adding p - delta. A delta of 0 gives d = p, and the minimum
            // then brings the root back unchanged.
            std::uint32_t p = prime[i], d = p - delta[i];
            std::uint32_t a = r1[i] + d, b = r2[i] + d;
            r1[i] = std::min(a, a - p);
            r2[i] = std::min(b, b - p);
        }
    }
}

__attribute__((always_inline)) inline void MarkDivisorsBody(std::uint32_t pos, const std::uint32_t* r1,
                                                             const std::uint32_t* r2, const std::uint32_t* inverse,
                                                             const std::uint32_t* limit, const std::uint32_t* prime,
                                                             std::uint32_t end, std::uint8_t* mark) {
    mark[0] = 0;
    for (std::uint32_t i = 1; i < end; ++i) {
        std::uint32_t p = prime[i];
        // Adding p keeps the difference positive as r < p; pos + p itself must stay below 2^32.
        // For p = 7 the inverse is 3067833783 and the limit 613566756. With pos = 10 and r = 3, 14
        // times the inverse wraps to 2, a hit; with pos = 11, 15 times it wraps to 3067833785,
        // above the limit.
        std::uint32_t hit1 = (pos + p - r1[i]) * inverse[i] <= limit[i];
        std::uint32_t hit2 = (pos + p - r2[i]) * inverse[i] <= limit[i];
        // A bitwise or evaluates both roots without a branch, so the loop can be vectorised.
        mark[i] = static_cast<std::uint8_t>(hit1 | hit2);
    }
    // An end of 13 clears bytes 13 to 15, so a reader taking eight marks at a time meets no stale
    // ones; an end that is a multiple of 8 clears nothing.
    for (std::uint32_t i = end; i % 8; ++i) mark[i] = 0;
}

}  // namespace

void QsForcePortableKernels(bool portable) { ForcePortable.store(portable, std::memory_order_relaxed); }
bool QsPortableKernelsForced() { return ForcePortable.load(std::memory_order_relaxed); }

void QsScanCandidatesPortable(const std::uint8_t* s, std::uint32_t size, std::vector<std::uint32_t>& out) {
    constexpr std::uint64_t High = 0x8080808080808080ull;
    for (std::uint32_t off = 0; off < size; off += 64) {
        std::uint64_t w[8];
        // Copying 64 bytes asks no alignment of s, but it reads a whole group, so size must be a
        // multiple of 64.
        std::memcpy(w, s + off, 64);
        // Only the presence of a top bit is tested here, so byte order does not matter; the
        // offsets come from the bytes themselves below.
        if (!((w[0] | w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7]) & High)) continue;
        for (std::uint32_t k = 0; k < 64; ++k)
            if (s[off + k] & 0x80) out.push_back(off + k);
    }
}

void QsScanCandidates(const std::uint8_t* s, std::uint32_t size, std::vector<std::uint32_t>& out) {
    // The processor is asked once, on the first call, while the flag is read on every call, so
    // forcing the portable variant still takes effect later.
    static const bool avx512 = QsKernelsHaveAvx512();
    if (avx512 && !QsPortableKernelsForced()) QsScanCandidatesAvx512(s, size, out);
    else QsScanCandidatesPortable(s, size, out);
}

void QsMoveRootsPortable(std::uint32_t* r1, std::uint32_t* r2, const std::uint32_t* delta, const std::uint32_t* prime,
                         std::uint32_t size, bool negative) {
    MoveRootsBody(r1, r2, delta, prime, size, negative);
}

void QsMarkDivisorsPortable(std::uint32_t pos, const std::uint32_t* r1, const std::uint32_t* r2,
                            const std::uint32_t* inverse, const std::uint32_t* limit, const std::uint32_t* prime,
                            std::uint32_t end, std::uint8_t* mark) {
    MarkDivisorsBody(pos, r1, r2, inverse, limit, prime, end, mark);
}

#if defined(__x86_64__)

// The target attribute lets the compiler use AVX2 for the inlined body, so this may run only where
// QsKernelsHaveAvx2 is true.
__attribute__((target("avx2"))) void QsMoveRootsAvx2(std::uint32_t* r1, std::uint32_t* r2, const std::uint32_t* delta,
                                                     const std::uint32_t* prime, std::uint32_t size, bool negative) {
    MoveRootsBody(r1, r2, delta, prime, size, negative);
}

__attribute__((target("avx2"))) void QsMarkDivisorsAvx2(std::uint32_t pos, const std::uint32_t* r1,
                                                        const std::uint32_t* r2, const std::uint32_t* inverse,
                                                        const std::uint32_t* limit, const std::uint32_t* prime,
                                                        std::uint32_t end, std::uint8_t* mark) {
    MarkDivisorsBody(pos, r1, r2, inverse, limit, prime, end, mark);
}

bool QsKernelsHaveAvx2() { return __builtin_cpu_supports("avx2"); }

// Tests 16 primes per step with the same wrapping multiply and unsigned comparison as
// MarkDivisorsBody, and must mark the same primes.
__attribute__((target("avx512f,avx512bw,avx512vl"))) void QsMarkDivisorsAvx512(
    std::uint32_t pos, const std::uint32_t* r1, const std::uint32_t* r2, const std::uint32_t* inverse,
    const std::uint32_t* limit, const std::uint32_t* prime, std::uint32_t end, std::uint8_t* mark) {
    const __m512i x = _mm512_set1_epi32(static_cast<int>(pos));
    const __m128i one = _mm_set1_epi8(1);
    // lane 0 (the prime 2) and the lanes from end on are masked off, so
    // their marks are 0 and nothing past end is read
    for (std::uint32_t i = 0; i < end; i += 16) {
        std::uint32_t lanes = std::min<std::uint32_t>(16, end - i);
        // One bit per lane in use: with end = 20 the second group has 4 lanes and the mask 15.
        __mmask16 live = static_cast<__mmask16>(lanes == 16 ? 0xffffu : (1u << lanes) - 1);
        if (i == 0) live = static_cast<__mmask16>(live & ~1u);
        __m512i p = _mm512_maskz_loadu_epi32(live, prime + i);
        __m512i inv = _mm512_maskz_loadu_epi32(live, inverse + i);
        __m512i lim = _mm512_maskz_loadu_epi32(live, limit + i);
        __m512i base = _mm512_add_epi32(x, p);
        __m512i a = _mm512_mullo_epi32(_mm512_sub_epi32(base, _mm512_maskz_loadu_epi32(live, r1 + i)), inv);
        __m512i b = _mm512_mullo_epi32(_mm512_sub_epi32(base, _mm512_maskz_loadu_epi32(live, r2 + i)), inv);
        // The comparison has to be masked as well as the loads: a lane that is off holds inverse 0
        // and limit 0, so its product 0 would pass as a hit.
        __mmask16 hit = _mm512_mask_cmple_epu32_mask(live, a, lim) | _mm512_mask_cmple_epu32_mask(live, b, lim);
        // All 16 bytes are stored even for a partial group, which is why mark needs room up to the
        // next multiple of 16.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(mark + i), _mm_maskz_mov_epi8(hit, one));
    }
    // a partial last group wrote zeros up to its 16th byte; the contract asks for the next multiple of 8
    for (std::uint32_t i = end; i % 8; ++i) mark[i] = 0;
}

__attribute__((target("avx512f,avx512bw"))) void QsScanCandidatesAvx512(const std::uint8_t* s, std::uint32_t size,
                                                                         std::vector<std::uint32_t>& out) {
    // a block has a few candidates in its thousands of bytes: 256 bytes are
    // tested at once (their top bits ORed), and only a run with one is read
    // 64 bytes at a time; the last size % 256 bytes go 64 at a time
    std::uint32_t off = 0;
    for (; off + 256 <= size; off += 256) {
        const __m512i any = _mm512_or_si512(
            _mm512_or_si512(_mm512_loadu_si512(s + off), _mm512_loadu_si512(s + off + 64)),
            _mm512_or_si512(_mm512_loadu_si512(s + off + 128), _mm512_loadu_si512(s + off + 192)));
        // The mask gathers the top bit of each byte, so it is zero when none of the 256 bytes has
        // it set.
        if (!_mm512_movepi8_mask(any)) continue;
        for (std::uint32_t k = off; k < off + 256; k += 64) {
            std::uint64_t top = _mm512_movepi8_mask(_mm512_loadu_si512(s + k));
            while (top) {
                // Bit j of top stands for byte k + j, and the lowest set bit is taken first, which
                // keeps out ascending. For top = 20 this appends k + 2, clears that bit, then
                // appends k + 4.
                out.push_back(k + static_cast<std::uint32_t>(__builtin_ctzll(top)));
                top &= top - 1;
            }
        }
    }
    // Each load reads 64 bytes, so here too size must be a multiple of 64 or the last one would
    // run past the end.
    for (; off < size; off += 64) {
        std::uint64_t top = _mm512_movepi8_mask(_mm512_loadu_si512(s + off));
        while (top) {
            out.push_back(off + static_cast<std::uint32_t>(__builtin_ctzll(top)));
            top &= top - 1;
        }
    }
}

bool QsKernelsHaveAvx512() {
    // All three features are required because QsMarkDivisorsAvx512 is compiled for all three,
    // though the scan needs just the first two.
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
}

#else

// On other processors the same names exist with portable code behind them, so callers need no
// conditional compilation. The feature queries answer false there, and the dispatchers go straight
// to the portable variants.
void QsMoveRootsAvx2(std::uint32_t* r1, std::uint32_t* r2, const std::uint32_t* delta, const std::uint32_t* prime,
                     std::uint32_t size, bool negative) {
    MoveRootsBody(r1, r2, delta, prime, size, negative);
}

void QsMarkDivisorsAvx2(std::uint32_t pos, const std::uint32_t* r1, const std::uint32_t* r2,
                        const std::uint32_t* inverse, const std::uint32_t* limit, const std::uint32_t* prime,
                        std::uint32_t end, std::uint8_t* mark) {
    MarkDivisorsBody(pos, r1, r2, inverse, limit, prime, end, mark);
}

bool QsKernelsHaveAvx2() { return false; }

void QsMarkDivisorsAvx512(std::uint32_t pos, const std::uint32_t* r1, const std::uint32_t* r2,
                          const std::uint32_t* inverse, const std::uint32_t* limit, const std::uint32_t* prime,
                          std::uint32_t end, std::uint8_t* mark) {
    MarkDivisorsBody(pos, r1, r2, inverse, limit, prime, end, mark);
}

void QsScanCandidatesAvx512(const std::uint8_t* s, std::uint32_t size, std::vector<std::uint32_t>& out) {
    QsScanCandidatesPortable(s, size, out);
}

bool QsKernelsHaveAvx512() { return false; }

#endif

void QsMoveRoots(std::uint32_t* r1, std::uint32_t* r2, const std::uint32_t* delta, const std::uint32_t* prime,
                 std::uint32_t size, bool negative) {
    static const bool avx2 = QsKernelsHaveAvx2();
    // There is no AVX-512 variant of this loop, so AVX2 is the widest choice.
    if (avx2 && !QsPortableKernelsForced()) QsMoveRootsAvx2(r1, r2, delta, prime, size, negative);
    else QsMoveRootsPortable(r1, r2, delta, prime, size, negative);
}

void QsMarkDivisors(std::uint32_t pos, const std::uint32_t* r1, const std::uint32_t* r2, const std::uint32_t* inverse,
                    const std::uint32_t* limit, const std::uint32_t* prime, std::uint32_t end, std::uint8_t* mark) {
    static const bool avx512 = QsKernelsHaveAvx512();
    static const bool avx2 = QsKernelsHaveAvx2();
    const bool forced = QsPortableKernelsForced();
    // The widest supported variant wins, and a forced run skips both vector variants.
    if (avx512 && !forced) QsMarkDivisorsAvx512(pos, r1, r2, inverse, limit, prime, end, mark);
    else if (avx2 && !forced) QsMarkDivisorsAvx2(pos, r1, r2, inverse, limit, prime, end, mark);
    else QsMarkDivisorsPortable(pos, r1, r2, inverse, limit, prime, end, mark);
}

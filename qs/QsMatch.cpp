#include "qs/QsMatch.h"

#include "qs/QsKernels.h"

#if defined(__x86_64__)
// GCC 12's unmasked AVX-512 intrinsics start from an "undefined" register it
// then reports as maybe uninitialised; the report is about the header.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif

void QsMatchEntriesPortable(const std::uint32_t* entry, std::uint32_t n, std::uint16_t value,
                            std::vector<std::uint32_t>& out) {
    for (std::uint32_t k = 0; k < n; ++k)
        if ((entry[k] & 0xffffu) == value) out.push_back(entry[k] >> 16);
}

void QsMatchEntriesManyPortable(const std::uint32_t* entry, std::uint32_t n, const std::uint32_t* values,
                                std::uint32_t count, std::vector<std::uint32_t>* out) {
    for (std::uint32_t k = 0; k < n; ++k)
        for (std::uint32_t c = 0; c < count; ++c)
            if ((entry[k] & 0xffffu) == values[c]) out[c].push_back(entry[k] >> 16);
}

#if defined(__x86_64__)

__attribute__((target("avx512f"))) void QsMatchEntriesManyAvx512(const std::uint32_t* entry, std::uint32_t n,
                                                                 const std::uint32_t* values, std::uint32_t count,
                                                                 std::vector<std::uint32_t>* out) {
    __m512i want[QsMatchGroup];
    for (std::uint32_t c = 0; c < count; ++c) want[c] = _mm512_set1_epi32(static_cast<int>(values[c]));
    const __m512i low = _mm512_set1_epi32(0xffff);
    alignas(64) std::uint32_t hits[16];
    __mmask16 mask[QsMatchGroup];
    for (std::uint32_t k = 0; k < n; k += 16) {
        __mmask16 live = n - k >= 16 ? static_cast<__mmask16>(0xffff) : static_cast<__mmask16>((1u << (n - k)) - 1);
        __m512i v = _mm512_maskz_loadu_epi32(live, entry + k);
        __m512i off = _mm512_and_si512(v, low);
        __mmask16 any = 0;
        for (std::uint32_t c = 0; c < count; ++c) {
            mask[c] = _mm512_mask_cmpeq_epi32_mask(live, off, want[c]);
            any = static_cast<__mmask16>(any | mask[c]);
        }
        if (!any) continue;
        __m512i index = _mm512_srli_epi32(v, 16);
        for (std::uint32_t c = 0; c < count; ++c) {
            if (!mask[c]) continue;
            _mm512_mask_compressstoreu_epi32(hits, mask[c], index);
            out[c].insert(out[c].end(), hits, hits + __builtin_popcount(mask[c]));
        }
    }
}

__attribute__((target("avx2"))) void QsMatchEntriesAvx2(const std::uint32_t* entry, std::uint32_t n,
                                                        std::uint16_t value, std::vector<std::uint32_t>& out) {
    const __m256i want = _mm256_set1_epi32(value);
    const __m256i low = _mm256_set1_epi32(0xffff);
    std::uint32_t k = 0;
    for (; k + 8 <= n; k += 8) {
        __m256i v = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(entry + k)), low);
        std::uint32_t mask = static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(v, want))));
        while (mask) {
            std::uint32_t lane = static_cast<std::uint32_t>(__builtin_ctz(mask));
            out.push_back(entry[k + lane] >> 16);
            mask &= mask - 1;
        }
    }
    QsMatchEntriesPortable(entry + k, n - k, value, out);
}

__attribute__((target("avx512f"))) void QsMatchEntriesAvx512(const std::uint32_t* entry, std::uint32_t n,
                                                             std::uint16_t value, std::vector<std::uint32_t>& out) {
    const __m512i want = _mm512_set1_epi32(value);
    const __m512i low = _mm512_set1_epi32(0xffff);
    std::uint32_t k = 0;
    alignas(64) std::uint32_t hits[16];
    for (; k < n; k += 16) {
        // the tail by a load mask: lanes past n are neither read nor matched
        __mmask16 live = n - k >= 16 ? static_cast<__mmask16>(0xffff) : static_cast<__mmask16>((1u << (n - k)) - 1);
        __m512i v = _mm512_maskz_loadu_epi32(live, entry + k);
        __mmask16 mask = _mm512_mask_cmpeq_epi32_mask(live, _mm512_and_si512(v, low), want);
        if (!mask) continue;
        _mm512_mask_compressstoreu_epi32(hits, mask, _mm512_srli_epi32(v, 16));
        int count = __builtin_popcount(mask);
        out.insert(out.end(), hits, hits + count);
    }
}

bool QsMatchHasAvx2() { return __builtin_cpu_supports("avx2"); }
bool QsMatchHasAvx512() { return __builtin_cpu_supports("avx512f"); }

#else

void QsMatchEntriesAvx2(const std::uint32_t* entry, std::uint32_t n, std::uint16_t value,
                        std::vector<std::uint32_t>& out) {
    QsMatchEntriesPortable(entry, n, value, out);
}
void QsMatchEntriesAvx512(const std::uint32_t* entry, std::uint32_t n, std::uint16_t value,
                          std::vector<std::uint32_t>& out) {
    QsMatchEntriesPortable(entry, n, value, out);
}
void QsMatchEntriesManyAvx512(const std::uint32_t* entry, std::uint32_t n, const std::uint32_t* values,
                              std::uint32_t count, std::vector<std::uint32_t>* out) {
    QsMatchEntriesManyPortable(entry, n, values, count, out);
}
bool QsMatchHasAvx2() { return false; }
bool QsMatchHasAvx512() { return false; }

#endif

void QsMatchEntries(const std::uint32_t* entry, std::uint32_t n, std::uint16_t value, std::vector<std::uint32_t>& out) {
    static const int best = QsMatchHasAvx512() ? 2 : QsMatchHasAvx2() ? 1 : 0;
    const int level = QsPortableKernelsForced() ? 0 : best;
    if (level == 2) QsMatchEntriesAvx512(entry, n, value, out);
    else if (level == 1) QsMatchEntriesAvx2(entry, n, value, out);
    else QsMatchEntriesPortable(entry, n, value, out);
}

void QsMatchEntriesMany(const std::uint32_t* entry, std::uint32_t n, const std::uint32_t* values, std::uint32_t count,
                        std::vector<std::uint32_t>* out) {
    static const bool avx512 = QsMatchHasAvx512();
    if (avx512 && !QsPortableKernelsForced()) QsMatchEntriesManyAvx512(entry, n, values, count, out);
    else QsMatchEntriesManyPortable(entry, n, values, count, out);
}

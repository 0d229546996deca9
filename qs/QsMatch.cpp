#include "qs/QsMatch.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

void QsMatchOffsetsPortable(const std::uint16_t* offset, const std::uint16_t* index, std::uint32_t n,
                            std::uint16_t value, std::vector<std::uint32_t>& out) {
    for (std::uint32_t k = 0; k < n; ++k)
        if (offset[k] == value) out.push_back(index[k]);
}

#if defined(__x86_64__)

__attribute__((target("avx2"))) void QsMatchOffsetsAvx2(const std::uint16_t* offset, const std::uint16_t* index,
                                                        std::uint32_t n, std::uint16_t value,
                                                        std::vector<std::uint32_t>& out) {
    const __m256i want = _mm256_set1_epi16(static_cast<short>(value));
    std::uint32_t k = 0;
    for (; k + 16 <= n; k += 16) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offset + k));
        std::uint32_t mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi16(v, want)));
        while (mask) {   // two mask bits per matching entry
            std::uint32_t bit = static_cast<std::uint32_t>(__builtin_ctz(mask));
            out.push_back(index[k + bit / 2]);
            mask &= ~(3u << bit);
        }
    }
    QsMatchOffsetsPortable(offset + k, index + k, n - k, value, out);
}

bool QsMatchHasAvx2() { return __builtin_cpu_supports("avx2"); }

#else

void QsMatchOffsetsAvx2(const std::uint16_t* offset, const std::uint16_t* index, std::uint32_t n,
                        std::uint16_t value, std::vector<std::uint32_t>& out) {
    QsMatchOffsetsPortable(offset, index, n, value, out);
}

bool QsMatchHasAvx2() { return false; }

#endif

void QsMatchOffsets(const std::uint16_t* offset, const std::uint16_t* index, std::uint32_t n, std::uint16_t value,
                    std::vector<std::uint32_t>& out) {
    static const bool avx2 = QsMatchHasAvx2();
    if (avx2) QsMatchOffsetsAvx2(offset, index, n, value, out);
    else QsMatchOffsetsPortable(offset, index, n, value, out);
}

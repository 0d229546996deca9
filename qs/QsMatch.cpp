#include "qs/QsMatch.h"

#include "qs/QsKernels.h"

#include "qs/QsIntrinsics.h"

void QsMatchEntriesManyPortable(const std::uint32_t* entry, std::uint32_t n, const std::uint32_t* values,
                                std::uint32_t count, std::vector<std::uint32_t>* out) {
    for (std::uint32_t k = 0; k < n; ++k)
        for (std::uint32_t c = 0; c < count; ++c)
            if ((entry[k] & 0xffffu) == values[c]) out[c].push_back(entry[k] >> 16);
}

#if defined(__x86_64__)

namespace {

// The group's size as a template argument: the wanted values and the match
// masks stay in registers and the compares unroll (with the size known only
// at run time the masks went through the stack at every step). With the
// register compress below, the match's share of a 60-digit run fell from
// 7.3% to 5.7% (perf samples).
template <std::uint32_t Count>
__attribute__((target("avx512f"))) void MatchFixed(const std::uint32_t* entry, std::uint32_t n,
                                                   const std::uint32_t* values, std::vector<std::uint32_t>* out) {
    __m512i want[Count];
    for (std::uint32_t c = 0; c < Count; ++c) want[c] = _mm512_set1_epi32(static_cast<int>(values[c]));
    const __m512i low = _mm512_set1_epi32(0xffff);
    alignas(64) std::uint32_t hits[16];
    for (std::uint32_t k = 0; k < n; k += 16) {
        __mmask16 live = n - k >= 16 ? static_cast<__mmask16>(0xffff) : static_cast<__mmask16>((1u << (n - k)) - 1);
        __m512i v = _mm512_maskz_loadu_epi32(live, entry + k);
        __m512i off = _mm512_and_si512(v, low);
        __mmask16 mask[Count];
        __mmask16 any = 0;
        for (std::uint32_t c = 0; c < Count; ++c) {
            mask[c] = _mm512_mask_cmpeq_epi32_mask(live, off, want[c]);
            any = static_cast<__mmask16>(any | mask[c]);
        }
        if (!any) continue;
        __m512i index = _mm512_srli_epi32(v, 16);
        for (std::uint32_t c = 0; c < Count; ++c) {
            if (!mask[c]) continue;
            // compressed in a register, then all 16 words stored: a masked
            // compress straight to memory is slow on some processors (Zen 4)
            _mm512_store_si512(hits, _mm512_maskz_compress_epi32(mask[c], index));
            out[c].insert(out[c].end(), hits, hits + __builtin_popcount(mask[c]));
        }
    }
}

}  // namespace

__attribute__((target("avx512f"))) void QsMatchEntriesManyAvx512(const std::uint32_t* entry, std::uint32_t n,
                                                                 const std::uint32_t* values, std::uint32_t count,
                                                                 std::vector<std::uint32_t>* out) {
    static_assert(QsMatchGroup == 8);
    switch (count) {
        case 1: MatchFixed<1>(entry, n, values, out); break;
        case 2: MatchFixed<2>(entry, n, values, out); break;
        case 3: MatchFixed<3>(entry, n, values, out); break;
        case 4: MatchFixed<4>(entry, n, values, out); break;
        case 5: MatchFixed<5>(entry, n, values, out); break;
        case 6: MatchFixed<6>(entry, n, values, out); break;
        case 7: MatchFixed<7>(entry, n, values, out); break;
        case 8: MatchFixed<8>(entry, n, values, out); break;
        default: break;   // no candidates
    }
}

bool QsMatchHasAvx512() { return __builtin_cpu_supports("avx512f"); }

#else

void QsMatchEntriesManyAvx512(const std::uint32_t* entry, std::uint32_t n, const std::uint32_t* values,
                              std::uint32_t count, std::vector<std::uint32_t>* out) {
    QsMatchEntriesManyPortable(entry, n, values, count, out);
}
bool QsMatchHasAvx512() { return false; }

#endif

void QsMatchEntriesMany(const std::uint32_t* entry, std::uint32_t n, const std::uint32_t* values, std::uint32_t count,
                        std::vector<std::uint32_t>* out) {
    static const bool avx512 = QsMatchHasAvx512();
    if (avx512 && !QsPortableKernelsForced()) QsMatchEntriesManyAvx512(entry, n, values, count, out);
    else QsMatchEntriesManyPortable(entry, n, values, count, out);
}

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
__attribute__((target("avx512f,avx512bw"))) void MatchFixed(const std::uint32_t* entry, std::uint32_t n,
                                                              const std::uint32_t* values,
                                                              std::vector<std::uint32_t>* out) {
    // 32 entries a turn: their offsets (the low halves) gathered into one
    // register of 16-bit words, so each candidate takes one compare per 32
    // entries rather than two
    __m512i want[Count];
    for (std::uint32_t c = 0; c < Count; ++c) want[c] = _mm512_set1_epi16(static_cast<short>(values[c]));
    const __m512i lowHalves = _mm512_setr_epi32(0x00020000, 0x00060004, 0x000a0008, 0x000e000c, 0x00120010, 0x00160014,
                                                0x001a0018, 0x001e001c, 0x00220020, 0x00260024, 0x002a0028, 0x002e002c,
                                                0x00320030, 0x00360034, 0x003a0038, 0x003e003c);
    alignas(64) std::uint32_t hits[16];
    for (std::uint32_t k = 0; k < n; k += 32) {
        const std::uint32_t left = n - k;
        const __mmask32 live = left >= 32 ? ~__mmask32{0} : static_cast<__mmask32>((1ull << left) - 1);
        const __m512i v0 = _mm512_maskz_loadu_epi32(static_cast<__mmask16>(live), entry + k);
        const __m512i v1 = _mm512_maskz_loadu_epi32(static_cast<__mmask16>(live >> 16), entry + k + 16);
        const __m512i off = _mm512_permutex2var_epi16(v0, lowHalves, v1);
        __mmask32 mask[Count];
        __mmask32 any = 0;
        for (std::uint32_t c = 0; c < Count; ++c) {
            mask[c] = _mm512_mask_cmpeq_epi16_mask(live, off, want[c]);
            any |= mask[c];
        }
        if (!any) continue;
        const __m512i index0 = _mm512_srli_epi32(v0, 16), index1 = _mm512_srli_epi32(v1, 16);
        for (std::uint32_t c = 0; c < Count; ++c) {
            if (!mask[c]) continue;
            // compressed in a register, then all 16 words stored: a masked
            // compress straight to memory is slow on some processors (Zen 4)
            const __mmask16 lo = static_cast<__mmask16>(mask[c]), hi = static_cast<__mmask16>(mask[c] >> 16);
            if (lo) {
                _mm512_store_si512(hits, _mm512_maskz_compress_epi32(lo, index0));
                out[c].insert(out[c].end(), hits, hits + __builtin_popcount(lo));
            }
            if (hi) {
                _mm512_store_si512(hits, _mm512_maskz_compress_epi32(hi, index1));
                out[c].insert(out[c].end(), hits, hits + __builtin_popcount(hi));
            }
        }
    }
}

}  // namespace

__attribute__((target("avx512f,avx512bw"))) void QsMatchEntriesManyAvx512(const std::uint32_t* entry, std::uint32_t n,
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

bool QsMatchHasAvx512() { return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"); }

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

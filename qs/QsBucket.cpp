#include "qs/QsBucket.h"

#include <algorithm>

#include "qs/QsKernels.h"
#include "qs/QsMatch.h"
#include "qs/QsParams.h"

#include "qs/QsIntrinsics.h"

std::uint32_t QsBucketRoom(const std::uint32_t* prime, std::uint32_t begin, std::uint32_t end) {
    std::uint32_t room = 16;
    for (std::uint32_t i = begin; i < end; ++i) room += 2 * (QsBlockSize / prime[i] + 1);
    return room;
}

void QsFillBucketsPortable(const TQsBucketFill& f) {
    constexpr std::uint32_t Lanes = 16;
    std::uint32_t pos[2][Lanes], p[Lanes];
    for (std::uint32_t g = f.Begin; g < f.End; g += Lanes) {
        std::uint32_t lanes = std::min(Lanes, f.End - g);
        for (std::uint32_t l = 0; l < lanes; ++l) {
            std::uint32_t i = g + l;
            p[l] = f.Prime[i];
            std::uint32_t a = f.Root1[i], b = f.Root2[i];
            if (f.Delta) {
                std::uint32_t d = f.Negative ? f.Delta[i] : p[l] - f.Delta[i];
                a += d;
                b += d;
                a = std::min(a, a - p[l]);
                b = std::min(b, b - p[l]);
                f.Root1[i] = a;
                f.Root2[i] = b;
            }
            pos[0][l] = a;
            pos[1][l] = b;
        }
        // a root of a prime from p[0] on steps at most this often in a block
        const std::uint32_t steps = (QsBlockSize + p[0] - 1) / p[0];
        for (std::uint32_t block = 0; block < f.Blocks; ++block) {
            std::uint32_t end = (block + 1) << QsBlockBits;
            std::uint32_t* row = f.Bucket + static_cast<std::size_t>(block) * f.Room;
            for (std::uint32_t step = 0; step < steps; ++step)
                for (int r = 0; r < 2; ++r)
                    for (std::uint32_t l = 0; l < lanes; ++l) {
                        if (pos[r][l] >= end) continue;
                        row[f.Count[block]++] = QsEntry(pos[r][l] & (QsBlockSize - 1), g + l);
                        pos[r][l] += p[l];
                    }
        }
    }
}

#if defined(__x86_64__)

__attribute__((target("avx512f"))) void QsFillBucketsAvx512(const TQsBucketFill& f) {
    const __m512i laneIndex = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i offsetMask = _mm512_set1_epi32(QsBlockSize - 1);
    for (std::uint32_t g = f.Begin; g < f.End; g += 16) {
        std::uint32_t lanes = std::min<std::uint32_t>(16, f.End - g);
        __mmask16 live = lanes == 16 ? static_cast<__mmask16>(0xffff) : static_cast<__mmask16>((1u << lanes) - 1);
        __m512i p = _mm512_maskz_loadu_epi32(live, f.Prime + g);
        __m512i a = _mm512_maskz_loadu_epi32(live, f.Root1 + g);
        __m512i b = _mm512_maskz_loadu_epi32(live, f.Root2 + g);
        if (f.Delta) {
            __m512i d = _mm512_maskz_loadu_epi32(live, f.Delta + g);
            if (!f.Negative) d = _mm512_sub_epi32(p, d);
            a = _mm512_add_epi32(a, d);
            b = _mm512_add_epi32(b, d);
            a = _mm512_min_epu32(a, _mm512_sub_epi32(a, p));
            b = _mm512_min_epu32(b, _mm512_sub_epi32(b, p));
            _mm512_mask_storeu_epi32(f.Root1 + g, live, a);
            _mm512_mask_storeu_epi32(f.Root2 + g, live, b);
        }
        // lanes past End start beyond every block
        const __m512i never = _mm512_set1_epi32(-1);
        a = _mm512_mask_mov_epi32(never, live, a);
        b = _mm512_mask_mov_epi32(never, live, b);
        const __m512i tag = _mm512_slli_epi32(_mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(g)), laneIndex), 16);
        const std::uint32_t first = f.Prime[g];
        const std::uint32_t steps = (QsBlockSize + first - 1) / first;
        for (std::uint32_t block = 0; block < f.Blocks; ++block) {
            const __m512i end = _mm512_set1_epi32(static_cast<int>((block + 1) << QsBlockBits));
            std::uint32_t* row = f.Bucket + static_cast<std::size_t>(block) * f.Room;
            std::uint32_t count = f.Count[block];
            // a fixed number of steps, no branch on the data: a step with no
            // lane inside stores 16 words of slack and counts none of them
            for (std::uint32_t step = 0; step < steps; ++step) {
                __mmask16 inA = _mm512_cmplt_epu32_mask(a, end);
                __mmask16 inB = _mm512_cmplt_epu32_mask(b, end);
                __m512i entryA = _mm512_or_si512(tag, _mm512_and_si512(a, offsetMask));
                __m512i entryB = _mm512_or_si512(tag, _mm512_and_si512(b, offsetMask));
                // compress in a register and store all 16 words: the row's slack takes the rest
                _mm512_storeu_si512(row + count, _mm512_maskz_compress_epi32(inA, entryA));
                count += static_cast<std::uint32_t>(__builtin_popcount(inA));
                _mm512_storeu_si512(row + count, _mm512_maskz_compress_epi32(inB, entryB));
                count += static_cast<std::uint32_t>(__builtin_popcount(inB));
                a = _mm512_mask_add_epi32(a, inA, a, p);
                b = _mm512_mask_add_epi32(b, inB, b, p);
            }
            f.Count[block] = count;
        }
    }
}

bool QsBucketHasAvx512() { return __builtin_cpu_supports("avx512f"); }

#else

void QsFillBucketsAvx512(const TQsBucketFill& f) { QsFillBucketsPortable(f); }
bool QsBucketHasAvx512() { return false; }

#endif

void QsFillBuckets(const TQsBucketFill& f) {
    static const bool avx512 = QsBucketHasAvx512();
    if (avx512 && !QsPortableKernelsForced()) QsFillBucketsAvx512(f);
    else QsFillBucketsPortable(f);
}

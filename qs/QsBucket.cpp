#include "qs/QsBucket.h"

#include <algorithm>

#include "qs/QsKernels.h"
#include "qs/QsMatch.h"
#include "qs/QsParams.h"

#include "qs/QsIntrinsics.h"

namespace {

// Groups taken two at a time: the compare, compress and step of one group
// wait on each other, and a second, independent group fills those waits.
constexpr std::uint32_t Pair = 2;

}  // namespace

std::uint32_t QsBucketRoom(const std::uint32_t* prime, std::uint32_t begin, std::uint32_t end) {
    std::uint32_t room = 16;
    for (std::uint32_t i = begin; i < end; ++i) room += 2 * (QsBlockSize / prime[i] + 1);
    return room;
}

void QsFillBucketsPortable(const TQsBucketFill& f) {
    constexpr std::uint32_t Lanes = 16;
    std::uint32_t pos[Pair][2][Lanes], p[Pair][Lanes], lanes[Pair];
    for (std::uint32_t g = f.Begin; g < f.End; g += Pair * Lanes) {
        for (std::uint32_t h = 0; h < Pair; ++h) {
            const std::uint32_t first = g + h * Lanes;
            lanes[h] = first < f.End ? std::min(Lanes, f.End - first) : 0;
            for (std::uint32_t l = 0; l < lanes[h]; ++l) {
                std::uint32_t i = first + l;
                p[h][l] = f.Prime[i];
                std::uint32_t a = f.Root1[i], b = f.Root2[i];
                if (f.Delta) {
                    std::uint32_t d = f.Negative ? f.Delta[i] : p[h][l] - f.Delta[i];
                    a += d;
                    b += d;
                    a = std::min(a, a - p[h][l]);
                    b = std::min(b, b - p[h][l]);
                    f.Root1[i] = a;
                    f.Root2[i] = b;
                }
                pos[h][0][l] = a;
                pos[h][1][l] = b;
            }
        }
        // a root of a prime from Prime[g] on steps at most this often in a block
        const std::uint32_t steps = (QsBlockSize + f.Prime[g] - 1) / f.Prime[g];
        for (std::uint32_t block = 0; block < f.Blocks; ++block) {
            std::uint32_t end = (block + 1) << QsBlockBits;
            std::uint32_t* row = f.Bucket + static_cast<std::size_t>(block) * f.Room;
            for (std::uint32_t step = 0; step < steps; ++step)
                for (std::uint32_t h = 0; h < Pair; ++h)
                    for (int r = 0; r < 2; ++r)
                        for (std::uint32_t l = 0; l < lanes[h]; ++l) {
                            if (pos[h][r][l] >= end) continue;
                            row[f.Count[block]++] = QsEntry(pos[h][r][l] & (QsBlockSize - 1), g + h * Lanes + l);
                            pos[h][r][l] += p[h][l];
                        }
        }
    }
}

#if defined(__x86_64__)

__attribute__((target("avx512f"))) void QsFillBucketsAvx512(const TQsBucketFill& f) {
    const __m512i laneIndex = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i never = _mm512_set1_epi32(-1);
    // the fields in locals, the arrays apart: else every store to the
    // roots or the buckets makes the compiler reload f's fields
    std::uint32_t* __restrict root1 = f.Root1;
    std::uint32_t* __restrict root2 = f.Root2;
    const std::uint32_t* __restrict delta = f.Delta;
    const std::uint32_t* __restrict prime = f.Prime;
    std::uint32_t* __restrict bucket = f.Bucket;
    std::uint32_t* __restrict counts = f.Count;
    const bool negative = f.Negative;
    const std::uint32_t fEnd = f.End, blocks = f.Blocks, room = f.Room;
    for (std::uint32_t g = f.Begin; g < fEnd; g += Pair * 16) {
        __m512i p[Pair], a[Pair], b[Pair], tag[Pair];
        for (std::uint32_t h = 0; h < Pair; ++h) {
            const std::uint32_t first = g + 16 * h;
            const std::uint32_t lanes = first < fEnd ? std::min<std::uint32_t>(16, fEnd - first) : 0;
            const __mmask16 live = static_cast<__mmask16>(lanes == 16 ? 0xffffu : (1u << lanes) - 1);
            p[h] = _mm512_maskz_loadu_epi32(live, prime + first);
            a[h] = _mm512_maskz_loadu_epi32(live, root1 + first);
            b[h] = _mm512_maskz_loadu_epi32(live, root2 + first);
            if (delta) {
                __m512i d = _mm512_maskz_loadu_epi32(live, delta + first);
                if (!negative) d = _mm512_sub_epi32(p[h], d);
                a[h] = _mm512_add_epi32(a[h], d);
                b[h] = _mm512_add_epi32(b[h], d);
                a[h] = _mm512_min_epu32(a[h], _mm512_sub_epi32(a[h], p[h]));
                b[h] = _mm512_min_epu32(b[h], _mm512_sub_epi32(b[h], p[h]));
                _mm512_mask_storeu_epi32(root1 + first, live, a[h]);
                _mm512_mask_storeu_epi32(root2 + first, live, b[h]);
            }
            // lanes past End start beyond every block
            a[h] = _mm512_mask_mov_epi32(never, live, a[h]);
            b[h] = _mm512_mask_mov_epi32(never, live, b[h]);
            tag[h] = _mm512_slli_epi32(_mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(first)), laneIndex), 16);
        }
        const std::uint32_t smallest = prime[g];
        const std::uint32_t steps = (QsBlockSize + smallest - 1) / smallest;
        for (std::uint32_t block = 0; block < blocks; ++block) {
            const __m512i end = _mm512_set1_epi32(static_cast<int>((block + 1) << QsBlockBits));
            const __m512i blockStart = _mm512_set1_epi32(static_cast<int>(block << QsBlockBits));
            std::uint32_t* row = bucket + static_cast<std::size_t>(block) * room;
            std::uint32_t count = counts[block];
            // a lane inside has a - block BS as its offset: one addition makes the entry
            __m512i blockTag[Pair];
            for (std::uint32_t h = 0; h < Pair; ++h) blockTag[h] = _mm512_sub_epi32(tag[h], blockStart);
            // a fixed number of steps, no branch on the data: a step with no
            // lane inside stores 16 words of slack and counts none of them
            for (std::uint32_t step = 0; step < steps; ++step)
                for (std::uint32_t h = 0; h < Pair; ++h) {
                    const __mmask16 inA = _mm512_cmplt_epu32_mask(a[h], end);
                    const __mmask16 inB = _mm512_cmplt_epu32_mask(b[h], end);
                    const __m512i entryA = _mm512_add_epi32(a[h], blockTag[h]);
                    const __m512i entryB = _mm512_add_epi32(b[h], blockTag[h]);
                    // compress in a register and store all 16 words: the row's slack takes the rest
                    _mm512_storeu_si512(row + count, _mm512_maskz_compress_epi32(inA, entryA));
                    count += static_cast<std::uint32_t>(__builtin_popcount(inA));
                    _mm512_storeu_si512(row + count, _mm512_maskz_compress_epi32(inB, entryB));
                    count += static_cast<std::uint32_t>(__builtin_popcount(inB));
                    a[h] = _mm512_mask_add_epi32(a[h], inA, a[h], p[h]);
                    b[h] = _mm512_mask_add_epi32(b[h], inB, b[h], p[h]);
                }
            counts[block] = count;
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

/*
 * Scatters the sieve hits of a range of primes into one bucket row per polynomial and block. The
 * single-polynomial entry points wrap their request as a batch of one, so the two batch fills hold
 * all the real work. Each fill takes a pair of prime groups, moves its roots to each polynomial in
 * turn, walks the blocks in ascending order appending entries, and stores the roots back after the
 * last polynomial. Row counts are read and advanced, so successive calls append to the same rows
 * until the caller zeroes them.
 */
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

// Sums an upper bound over both roots of each prime, plus 16 words of slack for the full-width
// stores. A prime larger than a block adds 2, so 1000 such primes give 2016 words.
std::uint32_t QsBucketRoom(const std::uint32_t* prime, std::uint32_t begin, std::uint32_t end) {
    std::uint32_t room = 16;
    for (std::uint32_t i = begin; i < end; ++i) room += 2 * (QsBlockSize / prime[i] + 1);
    return room;
}

namespace {

// The result only points at the caller's one-element delta and negative arrays, so they must
// outlive the fill that uses it.
TQsBucketFillMany AsMany(const TQsBucketFill& f, const std::uint32_t* const* delta, const bool* negative) {
    return TQsBucketFillMany{f.Root1, f.Root2, delta, negative, 1, f.Prime, f.Begin, f.End,
                             f.Blocks, f.Bucket, f.Room, f.Count};
}

}  // namespace

void QsFillBucketsPortable(const TQsBucketFill& f) {
    const std::uint32_t* delta[1] = {f.Delta};
    const bool negative[1] = {f.Negative};
    QsFillBucketsManyPortable(AsMany(f, delta, negative));
}

void QsFillBucketsManyPortable(const TQsBucketFillMany& f) {
    constexpr std::uint32_t Lanes = 16;
    // root holds the residues carried from polynomial to polynomial; pos is the copy that walks
    // through the blocks and is then dropped.
    std::uint32_t root[Pair][2][Lanes], pos[Pair][2][Lanes], p[Pair][Lanes], lanes[Pair];
    bool moved = false;
    // With no move at all the roots end as they began, and the store back is skipped.
    for (std::uint32_t j = 0; j < f.Polys; ++j) moved |= f.Delta[j] != nullptr;
    for (std::uint32_t g = f.Begin; g < f.End; g += Pair * Lanes) {
        for (std::uint32_t h = 0; h < Pair; ++h) {
            const std::uint32_t first = g + h * Lanes;
            // The last pair may be short: with 20 primes left the groups get 16 and 4 lanes, with
            // 10 left they get 10 and 0.
            lanes[h] = first < f.End ? std::min(Lanes, f.End - first) : 0;
            for (std::uint32_t l = 0; l < lanes[h]; ++l) {
                p[h][l] = f.Prime[first + l];
                root[h][0][l] = f.Root1[first + l];
                root[h][1][l] = f.Root2[first + l];
            }
        }
        // a root of a prime from Prime[g] on steps at most this often in a block
        const std::uint32_t steps = (QsBlockSize + f.Prime[g] - 1) / f.Prime[g];
        for (std::uint32_t j = 0; j < f.Polys; ++j) {
            for (std::uint32_t h = 0; h < Pair; ++h)
                for (std::uint32_t l = 0; l < lanes[h]; ++l)
                    for (int r = 0; r < 2; ++r) {
                        std::uint32_t a = root[h][r][l];
                        if (f.Delta[j]) {
                            // Subtracting Delta is done by adding p - Delta, which keeps the value
                            // unsigned; a zero Delta adds p, and the reduction takes it off again.
                            const std::uint32_t d = f.Negative[j] ? f.Delta[j][g + h * Lanes + l] : p[h][l] - f.Delta[j][g + h * Lanes + l];
                            a += d;
                            // Reduces without a branch. With p = 101, a sum of 130 gives min(130,
                            // 29) = 29, while for 80 the difference wraps to a huge number and 80
                            // stays. The sum must not overflow, hence primes below 2^31.
                            a = std::min(a, a - p[h][l]);
                            // Kept for the next polynomial, so each Delta is relative to the
                            // polynomial before it, not to the roots passed in.
                            root[h][r][l] = a;
                        }
                        pos[h][r][l] = a;
                    }
            for (std::uint32_t block = 0; block < f.Blocks; ++block) {
                const std::uint32_t end = (block + 1) << QsBlockBits;
                const std::size_t rowIndex = static_cast<std::size_t>(j) * f.Blocks + block;
                std::uint32_t* row = f.Bucket + rowIndex * f.Room;
                std::uint32_t& count = f.Count[rowIndex];
                // Step, group, root, lane is the order in which the vector fill stores its
                // entries; reordering these loops would make the two write different rows.
                for (std::uint32_t step = 0; step < steps; ++step)
                    for (std::uint32_t h = 0; h < Pair; ++h)
                        for (int r = 0; r < 2; ++r)
                            for (std::uint32_t l = 0; l < lanes[h]; ++l) {
                                // A lane beyond this block keeps its position and waits for the
                                // block that contains it.
                                if (pos[h][r][l] >= end) continue;
                                row[count++] = QsEntry(pos[h][r][l] & (QsBlockSize - 1), g + h * Lanes + l);
                                pos[h][r][l] += p[h][l];
                            }
            }
        }
        if (moved)
            for (std::uint32_t h = 0; h < Pair; ++h)
                for (std::uint32_t l = 0; l < lanes[h]; ++l) {
                    f.Root1[g + h * Lanes + l] = root[h][0][l];
                    f.Root2[g + h * Lanes + l] = root[h][1][l];
                }
    }
}

#if defined(__x86_64__)

void QsFillBucketsAvx512(const TQsBucketFill& f) {
    const std::uint32_t* delta[1] = {f.Delta};
    const bool negative[1] = {f.Negative};
    QsFillBucketsManyAvx512(AsMany(f, delta, negative));
}

// Runs only on a processor with AVX-512F, so a direct caller must check QsBucketHasAvx512 first.
__attribute__((target("avx512f"))) void QsFillBucketsManyAvx512(const TQsBucketFillMany& f) {
    const __m512i laneIndex = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    // All ones is the largest unsigned value, so the comparison with a block's end never selects
    // such a lane.
    const __m512i never = _mm512_set1_epi32(-1);
    // the fields in locals, the arrays apart: else every store to the
    // roots or the buckets makes the compiler reload f's fields
    std::uint32_t* __restrict root1 = f.Root1;
    std::uint32_t* __restrict root2 = f.Root2;
    const std::uint32_t* __restrict prime = f.Prime;
    std::uint32_t* __restrict bucket = f.Bucket;
    std::uint32_t* __restrict counts = f.Count;
    const std::uint32_t fEnd = f.End, blocks = f.Blocks, room = f.Room, polys = f.Polys;
    // Polys must not exceed QsFillPolysMax, the size of these local copies.
    const std::uint32_t* delta[QsFillPolysMax];
    bool negative[QsFillPolysMax];
    bool moved = false;
    for (std::uint32_t j = 0; j < polys; ++j) {
        delta[j] = f.Delta[j];
        negative[j] = f.Negative[j];
        moved |= delta[j] != nullptr;
    }
    for (std::uint32_t g = f.Begin; g < fEnd; g += Pair * 16) {
        __m512i p[Pair], ra[Pair], rb[Pair], tag[Pair];
        __mmask16 live[Pair];
        for (std::uint32_t h = 0; h < Pair; ++h) {
            const std::uint32_t first = g + 16 * h;
            const std::uint32_t lanes = first < fEnd ? std::min<std::uint32_t>(16, fEnd - first) : 0;
            live[h] = static_cast<__mmask16>(lanes == 16 ? 0xffffu : (1u << lanes) - 1);
            // Masked loads do not touch memory past End; the lanes left out read as zero.
            p[h] = _mm512_maskz_loadu_epi32(live[h], prime + first);
            ra[h] = _mm512_maskz_loadu_epi32(live[h], root1 + first);
            rb[h] = _mm512_maskz_loadu_epi32(live[h], root2 + first);
            // The prime's index sits in the upper 16 bits of an entry, so it must be below 65536.
            // Index 3 at offset 5 becomes 3 * 65536 + 5 = 196613.
            tag[h] = _mm512_slli_epi32(_mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(first)), laneIndex), 16);
        }
        // The primes ascend, so the pair's first one needs the most steps: at 0.4 of a block it
        // takes ceil(2.5) = 3, enough for both groups.
        const std::uint32_t smallest = prime[g];
        const std::uint32_t steps = (QsBlockSize + smallest - 1) / smallest;
        for (std::uint32_t j = 0; j < polys; ++j) {
            __m512i a[Pair], b[Pair];
            for (std::uint32_t h = 0; h < Pair; ++h) {
                if (delta[j]) {
                    __m512i d = _mm512_maskz_loadu_epi32(live[h], delta[j] + g + 16 * h);
                    if (!negative[j]) d = _mm512_sub_epi32(p[h], d);
                    ra[h] = _mm512_add_epi32(ra[h], d);
                    rb[h] = _mm512_add_epi32(rb[h], d);
                    ra[h] = _mm512_min_epu32(ra[h], _mm512_sub_epi32(ra[h], p[h]));
                    rb[h] = _mm512_min_epu32(rb[h], _mm512_sub_epi32(rb[h], p[h]));
                }
                // lanes past End start beyond every block
                a[h] = _mm512_mask_mov_epi32(never, live[h], ra[h]);
                b[h] = _mm512_mask_mov_epi32(never, live[h], rb[h]);
            }
            for (std::uint32_t block = 0; block < blocks; ++block) {
                const __m512i end = _mm512_set1_epi32(static_cast<int>((block + 1) << QsBlockBits));
                const __m512i blockStart = _mm512_set1_epi32(static_cast<int>(block << QsBlockBits));
                const std::size_t rowIndex = static_cast<std::size_t>(j) * blocks + block;
                std::uint32_t* row = bucket + rowIndex * room;
                std::uint32_t count = counts[rowIndex];
                // a lane inside has a - block BS as its offset: one addition makes the entry
                __m512i blockTag[Pair];
                // For small indices this difference wraps below zero; adding a position inside the
                // block wraps it back to the right entry.
                for (std::uint32_t h = 0; h < Pair; ++h) blockTag[h] = _mm512_sub_epi32(tag[h], blockStart);
                // a fixed number of steps, no branch on the data: a step with no
                // lane inside stores 16 words of slack and counts none of them
                for (std::uint32_t step = 0; step < steps; ++step)
                    for (std::uint32_t h = 0; h < Pair; ++h) {
                        // No lower bound is tested, because the earlier blocks' steps have already
                        // carried each lane past them.
                        const __mmask16 inA = _mm512_cmplt_epu32_mask(a[h], end);
                        const __mmask16 inB = _mm512_cmplt_epu32_mask(b[h], end);
                        const __m512i entryA = _mm512_add_epi32(a[h], blockTag[h]);
                        const __m512i entryB = _mm512_add_epi32(b[h], blockTag[h]);
                        // compress in a register and store all 16 words: the row's slack takes the rest
                        _mm512_storeu_si512(row + count, _mm512_maskz_compress_epi32(inA, entryA));
                        // Only the real entries are counted, so the next store overwrites the
                        // unused tail of this one.
                        count += static_cast<std::uint32_t>(__builtin_popcount(inA));
                        _mm512_storeu_si512(row + count, _mm512_maskz_compress_epi32(inB, entryB));
                        count += static_cast<std::uint32_t>(__builtin_popcount(inB));
                        a[h] = _mm512_mask_add_epi32(a[h], inA, a[h], p[h]);
                        b[h] = _mm512_mask_add_epi32(b[h], inB, b[h], p[h]);
                    }
                counts[rowIndex] = count;
            }
        }
        if (moved)
            for (std::uint32_t h = 0; h < Pair; ++h) {
                // The mask leaves the roots past End untouched.
                _mm512_mask_storeu_epi32(root1 + g + 16 * h, live[h], ra[h]);
                _mm512_mask_storeu_epi32(root2 + g + 16 * h, live[h], rb[h]);
            }
    }
}

bool QsBucketHasAvx512() { return __builtin_cpu_supports("avx512f"); }

#else

void QsFillBucketsAvx512(const TQsBucketFill& f) { QsFillBucketsPortable(f); }
void QsFillBucketsManyAvx512(const TQsBucketFillMany& f) { QsFillBucketsManyPortable(f); }
bool QsBucketHasAvx512() { return false; }

#endif

void QsFillBucketsMany(const TQsBucketFillMany& f) {
    // The processor is asked once, but the forced-portable switch is read on each call and can
    // change between fills.
    static const bool avx512 = QsBucketHasAvx512();
    if (avx512 && !QsPortableKernelsForced()) QsFillBucketsManyAvx512(f);
    else QsFillBucketsManyPortable(f);
}

void QsFillBuckets(const TQsBucketFill& f) {
    const std::uint32_t* delta[1] = {f.Delta};
    const bool negative[1] = {f.Negative};
    QsFillBucketsMany(AsMany(f, delta, negative));
}

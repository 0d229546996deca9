// The bucket fill, both variants, against the plain definition: a prime p
// with root r hits the positions r, r + p, ... below the interval's end, each
// one an entry (offset in its block, prime index) in its block's bucket.
// Primes are taken around the sizes the fill's steps change at (a block, half
// a block, the interval), roots at 0 and p - 1, groups and pairs of groups
// cut short by End, with and without the move to the next polynomial.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "factor/PrimeWord.h"
#include "qs/QsBucket.h"
#include "qs/QsMatch.h"
#include "qs/QsParams.h"

namespace {

std::vector<std::uint32_t> PrimesNear(std::uint32_t centre, std::uint32_t count) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t p = centre | 1; out.size() < count; p += 2)
        if (IsPrimeWord(p)) out.push_back(p);
    for (std::uint32_t p = (centre - 2) | 1, k = 0; k < count && p > 2; p -= 2)
        if (IsPrimeWord(p)) {
            out.push_back(p);
            ++k;
        }
    return out;
}

// A fill's buckets against the plain definition's entries, block by block
// (sorted: the order within a block is the fill's own), and the entries in the
// order written against the first variant's (seen[0]): the variants write the
// same entries in the same order.
void ExpectRows(const std::vector<std::uint32_t>& bucket, const std::vector<std::uint32_t>& count, std::uint32_t room,
                const std::vector<std::vector<std::uint32_t>>& want, int variant,
                std::vector<std::vector<std::uint32_t>>& seen) {
    std::vector<std::uint32_t> all;
    for (std::size_t k = 0; k < want.size(); ++k) {
        ASSERT_LE(count[k] + 16, room);
        std::vector<std::uint32_t> row(bucket.begin() + k * room, bucket.begin() + k * room + count[k]);
        all.insert(all.end(), row.begin(), row.end());
        std::sort(row.begin(), row.end());
        ASSERT_EQ(row, want[k]) << "variant " << variant << " block " << k;
    }
    if (!seen.empty()) {
        ASSERT_EQ(all, seen[0]) << "variant " << variant;
    }
    seen.push_back(all);
}

}  // namespace

TEST(QsBucket, BothVariantsWriteEveryHitOnce) {
    std::mt19937 rng(21);
    std::vector<std::uint32_t> prime{2};
    for (std::uint32_t centre : {QsBlockSize / 2, QsBlockSize, 2 * QsBlockSize, 3 * QsBlockSize, 7 * QsBlockSize,
                                 1u << 20})
        for (std::uint32_t p : PrimesNear(centre, 12)) prime.push_back(p);
    for (int k = 0; k < 40; ++k) {   // and some anywhere in between
        std::uint32_t p = QsBlockSize / 2 + rng() % (1u << 20);
        while (!IsPrimeWord(p)) ++p;
        prime.push_back(p);
    }
    std::sort(prime.begin() + 1, prime.end());
    prime.erase(std::unique(prime.begin(), prime.end()), prime.end());
    const std::uint32_t size = static_cast<std::uint32_t>(prime.size());
    for (int round = 0; round < 60; ++round) {
        std::uint32_t blocks = 1 + round % 7;
        std::uint32_t begin = 1 + static_cast<std::uint32_t>(rng() % 20);
        // the fill takes primes in pairs of 16-lane groups: runs that end
        // inside the first group, at its end, just past it, inside or at the
        // end of the second
        constexpr std::uint32_t Edge[] = {1, 15, 16, 17, 31, 32, 33};
        std::uint32_t end = round % 3 == 0   ? size
                            : round % 3 == 1 ? std::min(size, begin + Edge[(round / 3) % 7])
                                             : begin + static_cast<std::uint32_t>(rng() % (size - begin + 1));
        std::vector<std::uint32_t> r1(size), r2(size), delta(size);
        for (std::uint32_t i = 1; i < size; ++i) {
            std::uint32_t p = prime[i];
            r1[i] = round % 4 == 0 ? 0 : round % 4 == 1 ? p - 1 : static_cast<std::uint32_t>(rng() % p);
            r2[i] = round % 5 == 0 ? p - 1 : static_cast<std::uint32_t>(rng() % p);
            delta[i] = round % 6 == 0 ? p - 1 : static_cast<std::uint32_t>(rng() % p);
        }
        bool move = round % 2 == 1, negative = round % 4 == 1;
        // the plain definition
        std::vector<std::uint32_t> want1 = r1, want2 = r2;
        std::vector<std::vector<std::uint32_t>> want(blocks);
        const std::uint64_t interval = static_cast<std::uint64_t>(blocks) * QsBlockSize;
        for (std::uint32_t i = begin; i < end; ++i) {
            std::uint64_t p = prime[i];
            if (move) {
                std::uint64_t d = negative ? delta[i] : p - delta[i];
                want1[i] = static_cast<std::uint32_t>((r1[i] + d) % p);
                want2[i] = static_cast<std::uint32_t>((r2[i] + d) % p);
            }
            for (std::uint64_t r : {want1[i], want2[i]})
                for (std::uint64_t x = r; x < interval; x += p)
                    want[x >> QsBlockBits].push_back(QsEntry(static_cast<std::uint32_t>(x & (QsBlockSize - 1)), i));
        }
        for (auto& row : want) std::sort(row.begin(), row.end());
        std::uint32_t room = QsBucketRoom(prime.data(), begin, end);
        std::vector<std::vector<std::uint32_t>> seen;
        for (int variant = 0; variant < 3; ++variant) {
            if (variant == 1 && !QsBucketHasAvx512()) continue;
            std::vector<std::uint32_t> a = r1, b = r2;
            std::vector<std::uint32_t> bucket(static_cast<std::size_t>(blocks) * room, 0xdeadbeefu), count(blocks, 0);
            TQsBucketFill f{a.data(), b.data(), move ? delta.data() : nullptr, negative, prime.data(), begin, end,
                            blocks, bucket.data(), room, count.data()};
            (variant == 0 ? QsFillBucketsPortable : variant == 1 ? QsFillBucketsAvx512 : QsFillBuckets)(f);
            ASSERT_EQ(a, want1) << "variant " << variant;
            ASSERT_EQ(b, want2) << "variant " << variant;
            SCOPED_TRACE(::testing::Message() << "round " << round);
            ExpectRows(bucket, count, room, want, variant, seen);
        }
    }
}

// Steps whose hits in a block are exactly t of a pair's 64 roots: on 32
// primes just above two blocks (each root hits the two-block interval at
// most once) the roots are placed so that the first block gets t of them,
// t on both sides of a register's 16 and at the ends of a group and of the
// pair, and the second block what is left; the pair also cut short (20
// primes). Both variants against the plain definition, in the same order.
TEST(QsBucket, ExactHitCountsInABlock) {
    std::mt19937 rng(75);
    std::vector<std::uint32_t> prime{2};
    for (std::uint32_t p = 2 * QsBlockSize + 1; prime.size() < 33; p += 2)
        if (IsPrimeWord(p)) prime.push_back(p);
    const std::uint32_t blocks = 2;
    for (std::uint32_t primes : {32u, 20u})
        for (std::uint32_t t : {0u, 1u, 2u, 15u, 16u, 17u, 31u, 32u, 33u, 40u, 63u, 64u}) {
            if (t > 2 * primes) continue;
            SCOPED_TRACE(::testing::Message() << primes << " primes, " << t << " roots in the first block");
            const std::uint32_t begin = 1, end = begin + primes;
            std::vector<std::uint32_t> slot(2 * primes);
            for (std::uint32_t k = 0; k < slot.size(); ++k) slot[k] = k;
            std::shuffle(slot.begin(), slot.end(), rng);
            std::vector<std::uint32_t> root[2] = {std::vector<std::uint32_t>(prime.size()),
                                                  std::vector<std::uint32_t>(prime.size())};
            for (std::uint32_t k = 0; k < slot.size(); ++k) {
                const std::uint32_t i = begin + slot[k] / 2, p = prime[i];
                // the first t slots in block 0, the rest in block 1 or past the interval
                root[slot[k] % 2][i] = k < t ? static_cast<std::uint32_t>(rng() % QsBlockSize)
                                             : QsBlockSize + static_cast<std::uint32_t>(rng() % (p - QsBlockSize));
            }
            std::vector<std::vector<std::uint32_t>> want(blocks);
            for (std::uint32_t i = begin; i < end; ++i)
                for (std::uint64_t r : {root[0][i], root[1][i]})
                    for (std::uint64_t x = r; x < blocks * QsBlockSize; x += prime[i])
                        want[x >> QsBlockBits].push_back(QsEntry(static_cast<std::uint32_t>(x & (QsBlockSize - 1)), i));
            ASSERT_EQ(want[0].size(), t);
            for (auto& row : want) std::sort(row.begin(), row.end());
            const std::uint32_t room = QsBucketRoom(prime.data(), begin, end);
            std::vector<std::vector<std::uint32_t>> seen;
            for (int variant = 0; variant < 2; ++variant) {
                if (variant == 1 && !QsBucketHasAvx512()) continue;
                std::vector<std::uint32_t> a = root[0], b = root[1];
                std::vector<std::uint32_t> bucket(blocks * room, 0xdeadbeefu), count(blocks, 0);
                TQsBucketFill f{a.data(), b.data(), nullptr, false, prime.data(), begin, end,
                                blocks, bucket.data(), room, count.data()};
                (variant == 0 ? QsFillBucketsPortable : QsFillBucketsAvx512)(f);
                ExpectRows(bucket, count, room, want, variant, seen);
            }
        }
}

// The fill of several polynomials in one pass against one fill per
// polynomial in turn: every row of polynomial j holds what the single fill
// of that polynomial writes, in the same order, and the roots end where the
// last single fill leaves them. One to QsFillPolysMax polynomials, the first
// one unmoved (a new A's first polynomial) or moved, signs mixed, primes
// around a block's size, half of it and the interval, runs cut short inside
// and at the end of a pair of groups; both variants.
TEST(QsBucket, ManyPolynomialsEqualOneFillEach) {
    std::mt19937 rng(4);
    std::vector<std::uint32_t> prime{2};
    for (std::uint32_t centre : {QsBlockSize / 2, QsBlockSize, 2 * QsBlockSize, 5 * QsBlockSize})
        for (std::uint32_t p : PrimesNear(centre, 10)) prime.push_back(p);
    std::sort(prime.begin() + 1, prime.end());
    prime.erase(std::unique(prime.begin(), prime.end()), prime.end());
    const std::uint32_t size = static_cast<std::uint32_t>(prime.size());
    for (int round = 0; round < 48; ++round) {
        const std::uint32_t polys = 1 + static_cast<std::uint32_t>(round) % QsFillPolysMax;
        const std::uint32_t blocks = 1 + static_cast<std::uint32_t>(round / 8) % 4;
        const std::uint32_t begin = 1 + static_cast<std::uint32_t>(rng() % 8);
        constexpr std::uint32_t Cut[] = {1, 16, 31, 32, 33};
        const std::uint32_t end = round % 3 == 0 ? size : std::min(size, begin + Cut[round % 5]);
        SCOPED_TRACE(::testing::Message() << "round " << round << ": " << polys << " polynomials, " << blocks
                                          << " blocks, primes " << begin << " to " << end);
        std::vector<std::uint32_t> r1(size), r2(size);
        std::vector<std::vector<std::uint32_t>> delta(polys, std::vector<std::uint32_t>(size));
        const std::uint32_t* deltaOf[QsFillPolysMax];
        bool negative[QsFillPolysMax];
        for (std::uint32_t i = 1; i < size; ++i) {
            r1[i] = static_cast<std::uint32_t>(rng() % prime[i]);
            r2[i] = round % 7 == 0 ? prime[i] - 1 : static_cast<std::uint32_t>(rng() % prime[i]);
            for (auto& d : delta) d[i] = static_cast<std::uint32_t>(rng() % prime[i]);
        }
        for (std::uint32_t j = 0; j < polys; ++j) {
            deltaOf[j] = j == 0 && round % 2 == 0 ? nullptr : delta[j].data();
            negative[j] = (rng() & 1) != 0;
        }
        const std::uint32_t room = QsBucketRoom(prime.data(), begin, end);
        // one fill per polynomial, the roots carried from one to the next
        std::vector<std::uint32_t> want1 = r1, want2 = r2;
        std::vector<std::vector<std::uint32_t>> wantRows;
        for (std::uint32_t j = 0; j < polys; ++j) {
            std::vector<std::uint32_t> bucket(blocks * room), count(blocks, 0);
            TQsBucketFill f{want1.data(), want2.data(), deltaOf[j], negative[j], prime.data(), begin, end,
                            blocks, bucket.data(), room, count.data()};
            QsFillBucketsPortable(f);
            for (std::uint32_t b = 0; b < blocks; ++b)
                wantRows.emplace_back(bucket.begin() + b * room, bucket.begin() + b * room + count[b]);
        }
        for (int variant = 0; variant < 3; ++variant) {
            if (variant == 1 && !QsBucketHasAvx512()) continue;
            std::vector<std::uint32_t> a = r1, b = r2;
            std::vector<std::uint32_t> bucket(static_cast<std::size_t>(polys) * blocks * room, 0xdeadbeefu);
            std::vector<std::uint32_t> count(static_cast<std::size_t>(polys) * blocks, 0);
            TQsBucketFillMany f{a.data(), b.data(), deltaOf, negative, polys, prime.data(), begin, end,
                                blocks, bucket.data(), room, count.data()};
            (variant == 0 ? QsFillBucketsManyPortable : variant == 1 ? QsFillBucketsManyAvx512 : QsFillBucketsMany)(f);
            ASSERT_EQ(a, want1) << "variant " << variant;
            ASSERT_EQ(b, want2) << "variant " << variant;
            for (std::uint32_t row = 0; row < polys * blocks; ++row) {
                ASSERT_LE(count[row] + 16, room);
                const std::vector<std::uint32_t> got(bucket.begin() + row * room, bucket.begin() + row * room + count[row]);
                ASSERT_EQ(got, wantRows[row]) << "variant " << variant << " row " << row;
            }
        }
    }
}

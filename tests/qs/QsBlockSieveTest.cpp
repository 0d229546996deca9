// The block sieve's bytes against a direct count of hits: for the first
// polynomials of an A, every block of a four-block interval equals the
// initial byte plus, for each root of each sieved and bucket prime, that
// prime's logarithm at every position the root steps on. The base reaches
// past 4096 (an eighth of a block), where the sieve's loop for primes that
// hit a block eight times or more (two roots stepped together, two hits
// each per turn) gives way to the one for fewer hits, and past the bucket
// bound, so all three ways of adding a prime are checked on both sides of
// their limits.
//
// The siever's polynomial steps, roots and block are private; the test
// steps them through the siever's test probe.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "qs/QsParams.h"
#include "qs/QsSieve.h"
#include "tests/qs/QsTestSupport.h"

// The siever's private steps, for this test alone (a friend of the siever).
struct TQsSieverProbe {
    static std::uint32_t FirstFewHits(const TQsSiever& s) { return s.FirstFewHits; }
    static void ChooseA(TQsSiever& s) { s.ChooseA(); }
    static void InitialiseA(TQsSiever& s) { s.InitialiseA(); }
    // polynomial index's start with its own fill, as a batch of one
    static void StartPolynomial(TQsSiever& s, std::uint32_t index) {
        s.FillBucketsFor(index, 1);
        s.Set = 0;
        if (index > 0) s.StepPolynomial(index);
    }
    static void SieveBlock(TQsSiever& s, std::uint32_t b) { s.SieveBlock(b); }
    static std::vector<std::uint32_t>& Root1(TQsSiever& s) { return s.Root1; }
    static std::vector<std::uint32_t>& Root2(TQsSiever& s) { return s.Root2; }
    static std::vector<std::uint32_t>& Next1(TQsSiever& s) { return s.Next1; }
    static std::vector<std::uint32_t>& Next2(TQsSiever& s) { return s.Next2; }
    static const std::vector<std::uint8_t>& Block(const TQsSiever& s) { return s.Block; }
    static bool& PreFilter(TQsSiever& s) { return s.PreFilter; }
    // at most the batch the siever was made with (its buckets' room)
    static void SetPolyBatch(TQsSiever& s, std::uint32_t batch) {
        ASSERT_LE(batch, s.PolyBatch);
        s.PolyBatch = batch;
    }
    static std::uint64_t Dropped(const TQsSiever& s) { return s.Dropped; }
};

namespace {

// The interval's bytes by a direct count of every root's hits.
std::vector<std::uint8_t> CountedBytes(const TQsContext& ctx, const std::vector<std::uint32_t>& root1,
                                       const std::vector<std::uint32_t>& root2) {
    std::vector<std::uint8_t> bytes(ctx.Interval, ctx.InitByte);
    const TQsFactorBase& fb = ctx.Fb;
    for (std::uint32_t i = fb.FirstSieved; i < fb.Prime.size(); ++i)
        for (const std::uint32_t r : {root1[i], root2[i]}) {
            if (r >= fb.Prime[i]) continue;   // an A prime's: no root
            for (std::uint64_t x = r; x < ctx.Interval; x += fb.Prime[i]) bytes[x] += fb.Log[i];
        }
    return bytes;
}

TEST(QsBlockSieve, EveryBlockEqualsTheCountOfItsHits) {
    gmp_randstate_t state;
    gmp_randinit_mt(state);
    gmp_randseed_ui(state, 60);
    Mpz p = RandomPrime(state, 30), q = RandomPrime(state, 30), n;
    mpz_mul(n.v, p.v, q.v);
    TQsParams params = QsParamsFor(60);
    params.Blocks = 4;   // roots carried from block to block
    TQsContext ctx;
    ASSERT_EQ(QsPrepare(ToBig(n.v), params, ctx), 0u);
    const TQsFactorBase& fb = ctx.Fb;

    TQsSiever siever(ctx, 7);
    const std::uint32_t fewHits = TQsSieverProbe::FirstFewHits(siever);
    // sieved primes on both sides of the two-hit loop's limit, bucket primes
    // past the sieved ones
    ASSERT_GT(fewHits, fb.FirstSieved);
    ASSERT_LT(fewHits, fb.FirstBucket);
    ASSERT_LT(fb.FirstBucket, fb.Prime.size());
    EXPECT_LT(fb.Prime[fewHits - 1], QsBlockSize / 8);
    EXPECT_GE(fb.Prime[fewHits], QsBlockSize / 8);

    TQsSieverProbe::ChooseA(siever);
    TQsSieverProbe::InitialiseA(siever);
    std::vector<std::uint32_t>& root1 = TQsSieverProbe::Root1(siever);
    std::vector<std::uint32_t>& root2 = TQsSieverProbe::Root2(siever);
    std::vector<std::uint32_t>& next1 = TQsSieverProbe::Next1(siever);
    std::vector<std::uint32_t>& next2 = TQsSieverProbe::Next2(siever);
    const std::vector<std::uint8_t>& block = TQsSieverProbe::Block(siever);
    const std::uint32_t polys = 1u << (ctx.APrimes - 1);
    for (std::uint32_t index = 0; index < polys && index < 6; ++index) {
        SCOPED_TRACE(::testing::Message() << "polynomial " << index);
        // the polynomial's start, as the siever takes it
        TQsSieverProbe::StartPolynomial(siever, index);
        for (std::uint32_t i = 1; i < fb.FirstBucket; ++i) {
            next1[i] = root1[i];
            next2[i] = root2[i];
        }
        const std::vector<std::uint8_t> want = CountedBytes(ctx, root1, root2);
        for (std::uint32_t b = 0; b < params.Blocks; ++b) {
            TQsSieverProbe::SieveBlock(siever, b);
            for (std::uint32_t x = 0; x < QsBlockSize; ++x)
                ASSERT_EQ(int(block[x]), int(want[b * QsBlockSize + x])) << "block " << b << " position " << x;
        }
    }
    gmp_randclear(state);
}

// The candidates' drop by their sieve byte against no drop: two sievers
// with the same seed (so the same A values) sieve the same polynomials, one
// with the drop and one without. Both examine the same candidates; every
// relation found with the drop is found without it, and each one found only
// without it is one the drop's comment allows it to lose: a bucket prime
// divides its value twice (the sieve added that prime's logarithm once).
// Sizes with one and with two blocks, two large primes kept, and enough A
// values that the drop removes candidates.
TEST(QsBlockSieve, CandidateDropLosesOnlyRepeatedBucketPrimes) {
    struct TCase {
        unsigned Digits;
        std::uint32_t Blocks;
        unsigned As;
    };
    for (const TCase& tc : {TCase{64, 1, 6}, TCase{64, 2, 3}, TCase{70, 2, 1}}) {
        SCOPED_TRACE(::testing::Message() << tc.Digits << " digits, " << tc.Blocks << " blocks");
        gmp_randstate_t state;
        gmp_randinit_mt(state);
        gmp_randseed_ui(state, tc.Digits);
        Mpz p = RandomPrime(state, tc.Digits / 2), q = RandomPrime(state, tc.Digits - tc.Digits / 2), n;
        mpz_mul(n.v, p.v, q.v);
        gmp_randclear(state);
        TQsParams params = QsParamsFor(tc.Digits);
        params.Blocks = tc.Blocks;
        ASSERT_TRUE(params.DoubleLarge);
        TQsContext ctx;
        ASSERT_EQ(QsPrepare(ToBig(n.v), params, ctx), 0u);
        const TQsFactorBase& fb = ctx.Fb;

        using TKey = std::pair<std::vector<std::uint32_t>, bool>;   // Y's digits, the sign of its value
        auto sieve = [&](bool drop, std::uint64_t& dropped, std::uint64_t& candidates) {
            TQsSiever siever(ctx, 13);
            TQsSieverProbe::PreFilter(siever) = drop;
            std::map<TKey, TQsRelation> found;
            std::atomic<bool> stop{false};
            for (unsigned a = 0; a < tc.As; ++a)
                siever.SieveOneA(stop, [&](std::vector<TQsRelation>& batch) {
                    for (TQsRelation& r : batch) {
                        EXPECT_TRUE(QsRelationHolds(fb, r));
                        TKey key{r.Y.Digits, r.Negative};
                        EXPECT_TRUE(found.emplace(key, std::move(r)).second) << "a relation found twice";
                    }
                });
            dropped = TQsSieverProbe::Dropped(siever);
            candidates = siever.Stats.CandidateCount;
            return found;
        };
        std::uint64_t droppedWith = 0, droppedWithout = 0, candidatesWith = 0, candidatesWithout = 0;
        const auto with = sieve(true, droppedWith, candidatesWith);
        const auto without = sieve(false, droppedWithout, candidatesWithout);
        // the same candidates, the same verdicts; a fair share of them dropped
        EXPECT_EQ(candidatesWith, candidatesWithout);
        EXPECT_EQ(droppedWith, droppedWithout);
        EXPECT_GT(droppedWith * 20, candidatesWith);
        EXPECT_GT(with.size(), 20u);
        std::size_t lost = 0;
        for (const auto& [key, r] : without) {
            auto it = with.find(key);
            if (it != with.end()) {
                EXPECT_EQ(it->second.Factors, r.Factors);
                EXPECT_EQ(it->second.Large, r.Large);
                EXPECT_EQ(it->second.Large2, r.Large2);
                continue;
            }
            ++lost;
            bool repeated = false;
            for (std::size_t k = 1; k < r.Factors.size(); ++k)
                repeated |= r.Factors[k] == r.Factors[k - 1] && r.Factors[k] >= fb.FirstBucket;
            EXPECT_TRUE(repeated) << "a relation without a repeated bucket prime dropped";
        }
        EXPECT_EQ(without.size(), with.size() + lost);   // nothing found with the drop alone
    }
}

// The bucket fill of several polynomials at once, their sieving one after
// the other: one A sieved with the fills one polynomial at a time, and in
// batches of two and of three (the last batch of an A then shorter), gives
// the same relations in the same order.
TEST(QsBlockSieve, BatchedFillsFindTheSameRelations) {
    gmp_randstate_t state;
    gmp_randinit_mt(state);
    gmp_randseed_ui(state, 66);
    Mpz p = RandomPrime(state, 33), q = RandomPrime(state, 33), n;
    mpz_mul(n.v, p.v, q.v);
    gmp_randclear(state);
    TQsParams params = QsParamsFor(66);
    TQsContext ctx;
    ASSERT_EQ(QsPrepare(ToBig(n.v), params, ctx), 0u);
    ASSERT_GT(params.Blocks, 1u);
    ASSERT_NE((1u << (ctx.APrimes - 1)) % 3, 0u);
    std::vector<std::vector<TQsRelation>> found;
    for (std::uint32_t batch : {1u, 2u, 3u}) {
        TQsSiever siever(ctx, 5);
        TQsSieverProbe::SetPolyBatch(siever, batch);
        std::vector<TQsRelation> all;
        std::atomic<bool> stop{false};
        for (int a = 0; a < 2; ++a)
            ASSERT_TRUE(siever.SieveOneA(stop, [&](std::vector<TQsRelation>& b) { all.insert(all.end(), b.begin(), b.end()); }));
        found.push_back(std::move(all));
    }
    ASSERT_GT(found[0].size(), 20u);
    for (std::size_t k = 1; k < found.size(); ++k) {
        ASSERT_EQ(found[k].size(), found[0].size()) << "batch " << k + 1;
        for (std::size_t i = 0; i < found[0].size(); ++i) {
            const TQsRelation &x = found[k][i], &y = found[0][i];
            ASSERT_TRUE(x.Y.Digits == y.Y.Digits && x.Factors == y.Factors && x.Large == y.Large &&
                        x.Large2 == y.Large2 && x.Negative == y.Negative)
                << "batch " << k + 1 << " relation " << i;
        }
    }
}

}  // namespace

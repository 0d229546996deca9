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
#include <vector>

#include "qs/QsParams.h"
#include "qs/QsSieve.h"
#include "tests/qs/QsTestSupport.h"

// The siever's private steps, for this test alone (a friend of the siever).
struct TQsSieverProbe {
    static std::uint32_t FirstFewHits(const TQsSiever& s) { return s.FirstFewHits; }
    static void ChooseA(TQsSiever& s) { s.ChooseA(); }
    static void InitialiseA(TQsSiever& s) { s.InitialiseA(); }
    static void NextPolynomial(TQsSiever& s, std::uint32_t index) { s.NextPolynomial(index); }
    static void FillBuckets(TQsSiever& s) { s.FillBuckets(nullptr, false); }
    static void SieveBlock(TQsSiever& s, std::uint32_t b) { s.SieveBlock(b); }
    static std::vector<std::uint32_t>& Root1(TQsSiever& s) { return s.Root1; }
    static std::vector<std::uint32_t>& Root2(TQsSiever& s) { return s.Root2; }
    static std::vector<std::uint32_t>& Next1(TQsSiever& s) { return s.Next1; }
    static std::vector<std::uint32_t>& Next2(TQsSiever& s) { return s.Next2; }
    static const std::vector<std::uint8_t>& Block(const TQsSiever& s) { return s.Block; }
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
        if (index > 0) TQsSieverProbe::NextPolynomial(siever, index);
        else TQsSieverProbe::FillBuckets(siever);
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

}  // namespace

// The factor base built with its roots shared among threads (slices taken
// from a counter by four threads, as the splitter's waiting workers take
// them) is the base built in turn: the same primes, roots and bounds, the
// same small prime when one divides n (early in the range, late in it, and
// past where the base is full, where neither looks), and a stop ends it.
// Label "threads".
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "factor/PrimeSieve.h"
#include "qs/QsFactorBase.h"
#include "qs/QsParams.h"
#include "tests/qs/QsTestSupport.h"
#include "tests/support/ThreadCount.h"

namespace {

// share: body over count slices on four threads (this one among them)
const TQsShare FourThreads = [](std::uint32_t count, const std::function<void(std::uint32_t)>& body) {
    std::atomic<std::uint32_t> next{0};
    auto take = [&] {
        for (std::uint32_t i; (i = next.fetch_add(1)) < count;) body(i);
    };
    std::vector<std::thread> helpers;
    for (int t = 0; t < 3; ++t) helpers.emplace_back(take);
    take();
    for (std::thread& h : helpers) h.join();
};

}  // namespace

TEST(QsFactorBaseShare, SharedBuildIsTheBuildInTurn) {
    const int before = testthreads::BaselineThreads();
    gmp_randstate_t st;
    gmp_randinit_mt(st);
    gmp_randseed_ui(st, 31);
    std::vector<std::uint32_t> primes;
    PrimesInRange(3, 2000000, primes);
    for (unsigned digits : {45u, 60u, 75u}) {
        Mpz p = RandomPrime(st, digits / 2), q = RandomPrime(st, digits - digits / 2), n;
        mpz_mul(n.v, p.v, q.v);
        const TQsParams params = QsParamsFor(digits);
        for (std::uint32_t k : {1u, 3u, 43u}) {
            TQsFactorBase one, shared;
            ASSERT_EQ(QsBuildFactorBase(ToBig(n.v), k, params, one), 0u);
            ASSERT_EQ(QsBuildFactorBase(ToBig(n.v), k, params, shared, nullptr, &FourThreads), 0u);
            EXPECT_EQ(shared.Prime, one.Prime) << digits << " " << k;
            EXPECT_EQ(shared.Sqrt, one.Sqrt) << digits << " " << k;
            EXPECT_EQ(shared.Log, one.Log);
            EXPECT_EQ(shared.LargePrimeBound, one.LargePrimeBound);
            EXPECT_EQ(shared.FirstSieved, one.FirstSieved);
            EXPECT_EQ(shared.FirstBucket, one.FirstBucket);
            // a small prime factor: the 5th, the 3000th, one near the base's
            // last prime and one far past it (never looked at)
            const std::uint32_t near = *std::upper_bound(primes.begin(), primes.end(), one.Prime.back());
            for (std::uint32_t small : {primes[4], primes[2999], near, primes.back()}) {
                Mpz m;
                mpz_mul_ui(m.v, n.v, small);
                TQsFactorBase a, b;
                const std::uint32_t inTurn = QsBuildFactorBase(ToBig(m.v), k, params, a);
                EXPECT_EQ(QsBuildFactorBase(ToBig(m.v), k, params, b, nullptr, &FourThreads), inTurn) << small;
                if (small == primes[4]) {
                    EXPECT_EQ(inTurn, small);
                }
                if (small == primes.back()) {
                    EXPECT_EQ(inTurn, 0u);
                }
                if (inTurn == 0) {
                    EXPECT_EQ(b.Prime, a.Prime);
                }
            }
        }
        std::atomic<bool> stop{true};
        TQsFactorBase fb;
        EXPECT_EQ(QsBuildFactorBase(ToBig(n.v), 1, params, fb, &stop, &FourThreads), 0u);
        EXPECT_LT(fb.Prime.size(), params.FactorBaseSize);
    }
    gmp_randclear(st);
    EXPECT_TRUE(testthreads::ThreadsBackTo(before));
}

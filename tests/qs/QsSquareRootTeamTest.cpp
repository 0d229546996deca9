// The square root with X's product and the exponent count shared by a team:
// on a real sieve round's dependencies it gives the one-thread Y and an X
// with the same square (a slice's product may carry the other sign), and
// congruent squares; it refuses what one thread refuses (a unit taken out
// of a dependency), agrees on a corrupted relation, and a stop from the
// caller's poll ends it with false, polled on the caller's thread only.
// Label "threads".
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "qs/QsSplit.h"
#include "qs/QsSquareRoot.h"
#include "qs/QsTeam.h"
#include "tests/qs/QsTestSupport.h"
#include "tests/support/ThreadCount.h"

namespace {

using TRows = std::vector<std::vector<std::uint32_t>>;

struct TRound {
    TQsContext Ctx;
    TQsGather Gather;
    TRows Units, Deps;
};

// The first round of the splitter on a fixed 40-digit semiprime.
void RunRound(TRound& round, Mpz& n) {
    gmp_randstate_t st;
    gmp_randinit_mt(st);
    gmp_randseed_ui(st, 4242);
    Mpz p = RandomPrime(st, 20), q = RandomPrime(st, 20);
    gmp_randclear(st);
    mpz_mul(n.v, p.v, q.v);
    TQuietHost host;
    TQsRequest request;
    request.Threads = 1;   // the one-thread square roots: this round does not depend on the shared ones
    TBigInt factor;
    bool seen = false;
    auto inspect = [&](const TQsContext& ctx, const TQsGather& g, const TRows& units, const TRows& deps) {
        if (seen) return;
        seen = true;
        round.Ctx = ctx;
        round.Gather = g;
        round.Units = units;
        round.Deps = deps;
    };
    ASSERT_EQ(QsSplit(ToBig(n.v), request, host, factor, nullptr, inspect), spFactor);
    ASSERT_TRUE(seen);
}

}  // namespace

TEST(QsSquareRootTeam, SharedProductGivesTheOneThreadCongruence) {
    const int before = testthreads::BaselineThreads();
    {
        TRound round;
        Mpz n;
        RunRound(round, n);
        ASSERT_GE(round.Deps.size(), 32u);
        const TQsFactorBase& fb = round.Ctx.Fb;
        TWorkerPool pool(6);
        for (std::uint32_t size : {2u, 5u, 7u}) {
            TTeam team(size, size == 5 ? nullptr : &pool);
            for (std::size_t d = 0; d < round.Deps.size(); d += 5) {
                const auto& dep = round.Deps[d];
                TBigInt x1, y1, x2, y2;
                ASSERT_TRUE(QsCongruence(round.Gather, fb, round.Units, dep, x1, y1));
                ASSERT_TRUE(QsCongruence(round.Gather, fb, round.Units, dep, x2, y2, team));
                EXPECT_EQ(BigCompareAbs(y1, y2), crEqual) << size << " " << d;
                EXPECT_TRUE(SquaresAgree(x1, x2, n)) << size << " " << d;
                EXPECT_TRUE(SquaresAgree(x2, y2, n)) << size << " " << d;
                // without its first unit the rest is no dependency: some
                // exponent is odd (or the count of negatives)
                if (dep.size() > 1) {
                    std::vector<std::uint32_t> part(dep.begin() + 1, dep.end());
                    const bool one = QsCongruence(round.Gather, fb, round.Units, part, x1, y1);
                    EXPECT_EQ(QsCongruence(round.Gather, fb, round.Units, part, x2, y2, team), one) << size << " " << d;
                }
            }
            // a wrong Y in one relation: both still give a pair, no longer congruent
            TQsGather corrupted = round.Gather;
            const auto& dep = round.Deps[0];
            std::uint32_t victim = round.Units[dep[0]][0];
            TBigInt one;
            BigFromDecimal("1", one);
            BigAdd(corrupted.Relations[victim].Y, one, corrupted.Relations[victim].Y);
            TBigInt x, y;
            ASSERT_TRUE(QsCongruence(corrupted, fb, round.Units, dep, x, y, team));
            EXPECT_FALSE(SquaresAgree(x, y, n));
            // a stop: polled by the caller's thread only, and the answer is false
            const std::thread::id caller = std::this_thread::get_id();
            std::atomic<int> polls{0}, foreign{0};
            auto stop = [&] {
                ++polls;
                if (std::this_thread::get_id() != caller) ++foreign;
                return true;
            };
            EXPECT_FALSE(QsCongruence(round.Gather, fb, round.Units, dep, x, y, team, stop));
            EXPECT_GT(polls.load(), 0);
            EXPECT_EQ(foreign.load(), 0);
        }
    }
    EXPECT_TRUE(testthreads::ThreadsBackTo(before));
}

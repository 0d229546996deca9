// The algebra's team, on threads of its own and on a pool's workers: every
// item of a job done once, errors brought back to the caller, the pool's
// workers handed back when the team goes; the elimination shared on a pool
// gives the one-thread dependencies; an abort or a host's exception at any
// checkpoint of the algebra (rows, elimination, square roots on the pool's
// workers) ends the call with no job left running. Label "threads".
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <stdexcept>
#include <thread>

#include "qs/QsMatrix.h"
#include "qs/QsSplit.h"
#include "qs/QsTeam.h"
#include "tests/qs/QsTestSupport.h"
#include "tests/support/ThreadCount.h"

namespace {

// Items 0 .. count - 1 taken from a shared counter, each counted where done.
void CountItems(TTeam& team, std::vector<std::atomic<int>>& done) {
    std::atomic<std::size_t> next{0};
    team.Run([&](bool) {
        for (std::size_t i; (i = next.fetch_add(1)) < done.size();) {
            if (i % 64 == 0) std::this_thread::yield();   // lets the helpers in
            ++done[i];
        }
    });
}

}  // namespace

TEST(QsTeam, EveryItemOnceOnOwnThreadsAndOnAPool) {
    TWorkerPool pool(4);
    for (bool onPool : {false, true}) {
        for (std::uint32_t size : {1u, 2u, 5u}) {
            TTeam team(size, onPool ? &pool : nullptr);
            EXPECT_EQ(team.Size(), size) << onPool;
            for (int job = 0; job < 20; ++job) {
                std::vector<std::atomic<int>> done(1000 + job);
                CountItems(team, done);
                for (std::size_t i = 0; i < done.size(); ++i) ASSERT_EQ(done[i].load(), 1) << i << " " << onPool;
            }
        }
    }
    // the team handed the workers back: the pool takes a batch of its own
    std::atomic<int> ran{0};
    pool.Run(4, [&](std::uint32_t) { ++ran; });
    pool.Wait();
    EXPECT_EQ(ran.load(), 4);
}

TEST(QsTeam, OnAPoolAtMostItsWorkersAndTheCaller) {
    TWorkerPool pool(2);
    TTeam team(8, &pool);
    EXPECT_EQ(team.Size(), 3u);
    std::vector<std::atomic<int>> done(5000);
    CountItems(team, done);
    for (std::size_t i = 0; i < done.size(); ++i) ASSERT_EQ(done[i].load(), 1) << i;
}

// A helper's exception comes back from Run; the caller's own leaves Run only
// once no helper is inside the job (which uses the caller's stack).
TEST(QsTeam, ExceptionsReachTheCallerWithNoHelperInside) {
    TWorkerPool pool(3);
    for (bool onPool : {false, true}) {
        TTeam team(4, onPool ? &pool : nullptr);
        std::atomic<int> inside{0};
        bool thrown = false;
        try {
            std::atomic<bool> helperThrew{false};
            team.Run([&](bool caller) {
                ++inside;
                if (caller) {
                    // until some helper is in, so the helper's throw is met
                    for (int i = 0; i < 2000 && !helperThrew; ++i) std::this_thread::sleep_for(std::chrono::microseconds(200));
                } else if (!helperThrew.exchange(true)) {
                    --inside;
                    throw std::runtime_error("helper");
                }
                --inside;
            });
        } catch (const std::runtime_error& e) {
            thrown = std::string(e.what()) == "helper";
        }
        EXPECT_TRUE(thrown) << onPool;
        EXPECT_EQ(inside.load(), 0);
        try {
            team.Run([&](bool caller) {
                ++inside;
                if (caller) throw std::logic_error("caller");
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                --inside;
            });
            ADD_FAILURE() << "no exception";
        } catch (const std::logic_error&) {
            EXPECT_EQ(inside.load(), 1) << onPool;   // only the caller's own count is left
        }
        // the team still works after both
        std::vector<std::atomic<int>> done(3000);
        CountItems(team, done);
        for (std::size_t i = 0; i < done.size(); ++i) ASSERT_EQ(done[i].load(), 1) << i;
    }
}

// Random sparse matrices of several sizes (the largest past the threshold
// where the row passes are shared), a few with repeated rows: the
// elimination on a pool's workers gives the one-thread dependencies, each
// one's rows summing to zero.
TEST(QsTeam, EliminationOnAPoolGivesTheOneThreadDependencies) {
    TWorkerPool pool(4);
    for (auto [columns, seed] : {std::pair{300u, 1u}, std::pair{2500u, 2u}, std::pair{4200u, 3u}, std::pair{5000u, 4u}}) {
        std::mt19937 rng(seed);
        const std::uint32_t n = columns + 70 + seed;
        std::vector<std::vector<std::uint32_t>> rows(n);
        for (auto& r : rows) {
            // heavy small columns, light large ones, as the sieve's rows
            for (int j = 0; j < 12; ++j) r.push_back(rng() % 60);
            for (int j = 0; j < 10; ++j) r.push_back(rng() % columns);
            std::sort(r.begin(), r.end());
            r.erase(std::unique(r.begin(), r.end()), r.end());
        }
        rows[5] = rows[2];
        rows[n - 1] = rows[n - 2];
        auto never = [] { return false; };
        bool aborted = false;
        auto one = QsFindDependencies(rows, columns, 64, never, aborted, 1);
        ASSERT_FALSE(aborted);
        TTeam team(5, &pool);
        TQsMatrixStats stats;
        auto shared = QsFindDependencies(rows, columns, 64, never, aborted, team, &stats, 1u << 16);
        ASSERT_FALSE(aborted);
        EXPECT_EQ(one.size(), 64u) << columns;
        EXPECT_EQ(shared, one) << columns;
        EXPECT_GT(stats.DenseRows, 0u);
        if (columns >= 4000) {   // the shared passes ran
            EXPECT_GT(stats.SharedPanels, 0u) << columns;
        }
        for (const auto& d : shared) {
            std::vector<std::uint8_t> sum(columns, 0);
            for (std::uint32_t r : d)
                for (std::uint32_t c : rows[r]) sum[c] ^= 1;
            EXPECT_EQ(std::count(sum.begin(), sum.end(), 1), 0) << columns;
            EXPECT_FALSE(d.empty());
        }
    }
}

namespace {

// Each algebra checkpoint takes longer than the checkpoint period, so every
// poll of the algebra reaches the host; the At-th one answers true or throws.
class TAlgebraHost : public TSplitHost {
public:
    TAlgebraHost(unsigned at, bool raise) : At(at), Raise(raise) {}
    bool Checkpoint(const TSplitProgress& p) override {
        if (p.Stage != TSplitProgress::stAlgebra) return false;
        if (++Calls == At) {
            if (Raise) throw std::runtime_error("host");
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(12));
        return false;
    }
    unsigned At, Calls = 0;
    bool Raise;
};

}  // namespace

TEST(QsTeam, AlgebraStopsAtAnyCheckpointOnThePool) {
    gmp_randstate_t st;
    gmp_randinit_mt(st);
    gmp_randseed_ui(st, 71);
    Mpz p = RandomPrime(st, 17), q = RandomPrime(st, 18), n;
    gmp_randclear(st);
    mpz_mul(n.v, p.v, q.v);
    const int before = testthreads::BaselineThreads();
    {
        TWorkerPool pool(4);
        auto run = [&](unsigned at, bool raise, unsigned& calls) {
            TAlgebraHost host(at, raise);
            TQsRequest request;
            request.Threads = 4;
            request.Pool = &pool;
            TBigInt factor;
            TSplitOutcome outcome = spNothing;
            bool threw = false;
            try {
                outcome = QsSplit(ToBig(n.v), request, host, factor);
            } catch (const std::runtime_error&) {
                threw = true;
            }
            calls = host.Calls;
            if (at == 0 || host.Calls < at) {   // the algebra ended before the At-th checkpoint
                EXPECT_EQ(outcome, spFactor) << at;
                EXPECT_FALSE(threw);
                Mpz f(factor);
                EXPECT_TRUE(mpz_cmp(f.v, p.v) == 0 || mpz_cmp(f.v, q.v) == 0);
            } else if (raise) {
                EXPECT_TRUE(threw) << at;
            } else {
                EXPECT_EQ(outcome, spAborted) << at;
            }
            // the pool is free again: a batch of its own runs
            std::atomic<int> ran{0};
            pool.Run(4, [&](std::uint32_t) { ++ran; });
            pool.Wait();
            EXPECT_EQ(ran.load(), 4) << at;
        };
        unsigned total = 0;
        run(0, false, total);   // how many checkpoints the algebra gives
        ASSERT_GT(total, 3u);
        // the first, the last (in the square roots) and a spread between
        for (unsigned at : {1u, 2u, total / 4, total / 2, 3 * total / 4, total - 1, total})
            for (bool raise : {false, true}) {
                unsigned calls = 0;
                run(std::max(at, 1u), raise, calls);
            }
    }
    EXPECT_TRUE(testthreads::ThreadsBackTo(before));
}

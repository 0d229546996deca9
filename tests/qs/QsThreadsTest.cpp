// Many workers: valid factors from any thread count, and an abort at any
// checkpoint (in the sieve or the linear algebra) returns at once with every
// worker joined. Run under ThreadSanitizer too (label "threads").
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "qs/QsMatrix.h"
#include "qs/QsTeam.h"
#include "qs/QsSplit.h"
#include "tests/qs/QsTestSupport.h"

namespace {

Mpz Semiprime(unsigned digits, unsigned long seed, Mpz& p, Mpz& q) {
    gmp_randstate_t st;
    gmp_randinit_mt(st);
    gmp_randseed_ui(st, seed);
    p = RandomPrime(st, digits / 2);
    q = RandomPrime(st, digits - digits / 2);
    Mpz n;
    mpz_mul(n.v, p.v, q.v);
    gmp_randclear(st);
    return n;
}

// Answers true from the given checkpoint on (counting from 1), from the
// first sieve checkpoint with the given share of the relations, or from the
// first checkpoint of the linear algebra.
class TAbortingHost : public TSplitHost {
public:
    TAbortingHost(std::uint64_t at, double share, bool inAlgebra) : At(at), Share(share), InAlgebra(inAlgebra) {}
    bool Checkpoint(const TSplitProgress& p) override {
        ++Calls;
        if (Answered) ADD_FAILURE() << "a checkpoint after the host asked to stop";
        if (InAlgebra) Answered = p.Stage == TSplitProgress::stAlgebra;
        else if (At) Answered = Calls >= At;
        // the share's checkpoint, or the first one after the sieve when the
        // relations passed the share between two checkpoints (a loaded
        // machine can hold the caller's thread back while the workers sieve)
        else Answered = p.Stage == TSplitProgress::stAlgebra ||
                        (p.Stage == TSplitProgress::stSieve && p.RelationsNeeded > 0 &&
                         p.Relations >= Share * p.RelationsNeeded);
        return Answered;
    }
    std::uint64_t At;
    double Share;
    bool InAlgebra;
    std::uint64_t Calls = 0;
    bool Answered = false;
};

}  // namespace

TEST(QsThreads, AnyThreadCountGivesAValidFactor) {
    for (std::uint32_t threads : {1u, 2u, 3u, 8u}) {
        for (unsigned long seed : {21ul}) {
            Mpz p, q;
            Mpz n = Semiprime(42, seed + threads * 100, p, q);
            TQuietHost host;
            TQsRequest request;
            request.Threads = threads;
            TBigInt factor;
            TQsReport report;
            ASSERT_EQ(QsSplit(ToBig(n.v), request, host, factor, &report, nullptr), spFactor) << n.str();
            Mpz f(factor);
            EXPECT_TRUE(mpz_cmp(f.v, p.v) == 0 || mpz_cmp(f.v, q.v) == 0) << n.str();
            EXPECT_EQ(report.Threads, threads);
        }
    }
}

// Large enough that the sieve outlasts several checkpoint periods even on
// all four threads of a fast machine: a call that ends before its second
// checkpoint would never meet the host's abort.
TEST(QsThreads, AbortAtAnyCheckpointStopsEveryWorker) {
    Mpz p, q;
    Mpz n = Semiprime(56, 31, p, q);
    for (std::uint32_t threads : {1u, 4u}) {
        for (auto [at, share] : {std::pair{1ull, 0.0}, std::pair{2ull, 0.0}, std::pair{0ull, 0.0},
                                 std::pair{0ull, 0.3}, std::pair{0ull, 0.6}}) {
            TAbortingHost host(at, share, false);
            TQsRequest request;
            request.Threads = threads;
            TBigInt factor;
            BigFromDecimal("77", factor);
            EXPECT_EQ(QsSplit(ToBig(n.v), request, host, factor), spAborted) << at << " " << share;
            std::string text;
            BigToDecimal(factor, text);
            EXPECT_EQ(text, "77");
        }
    }
}

// At 90 digits building the factor base takes long enough for checkpoints
// of its own; the second one comes while it is built.
TEST(QsThreads, AbortWhileTheFactorBaseIsBuilt) {
    Mpz p, q;
    Mpz n = Semiprime(90, 61, p, q);
    TAbortingHost host(2, 0, false);
    TQsRequest request;
    request.Threads = 2;
    TBigInt factor;
    EXPECT_EQ(QsSplit(ToBig(n.v), request, host, factor), spAborted);
    EXPECT_EQ(host.Calls, 2u);
}

TEST(QsThreads, AbortInTheLinearAlgebra) {
    Mpz p, q;
    Mpz n = Semiprime(40, 41, p, q);
    TAbortingHost host(0, 0, true);
    TQsRequest request;
    request.Threads = 3;
    TBigInt factor;
    EXPECT_EQ(QsSplit(ToBig(n.v), request, host, factor), spAborted);
}

TEST(QsThreads, ZeroMeansEveryCore) {
    Mpz p, q;
    Mpz n = Semiprime(38, 51, p, q);
    TQuietHost host;
    TQsRequest request;
    TBigInt factor;
    TQsReport report;
    ASSERT_EQ(QsSplit(ToBig(n.v), request, host, factor, &report, nullptr), spFactor);
    unsigned cores = std::thread::hardware_concurrency();
    EXPECT_EQ(report.Threads, cores ? cores : 1u);
}

// The elimination's row passes shared among threads (a matrix large enough
// for them to start, its first panels past the threshold): the same
// dependencies as on one thread, each valid.
TEST(QsThreads, SharedEliminationGivesValidDependencies) {
    std::mt19937 rng(14);
    const std::uint32_t columns = 4000, n = columns + 80;
    std::vector<std::vector<std::uint32_t>> rows(n);
    for (auto& r : rows) {
        for (int j = 0; j < 20; ++j) r.push_back(rng() % columns);
        std::sort(r.begin(), r.end());
        r.erase(std::unique(r.begin(), r.end()), r.end());
    }
    // repeated rows early on: a panel bit with no pivot, where the pivot
    // search must reach every row
    rows[7] = rows[3];
    rows[40] = rows[3];
    rows[100] = rows[99];
    auto never = [] { return false; };
    bool aborted = false;
    auto one = QsFindDependencies(rows, columns, 64, never, aborted, 1);
    TTeam team(5);
    auto many = QsFindDependencies(rows, columns, 64, never, aborted, team, nullptr, 1u << 16);
    EXPECT_FALSE(aborted);
    EXPECT_EQ(one.size(), 64u);
    EXPECT_EQ(many, one);   // the same arithmetic, only split
    for (const auto& d : many) {
        std::vector<std::uint8_t> sum(columns, 0);
        for (std::uint32_t r : d)
            for (std::uint32_t c : rows[r]) sum[c] ^= 1;
        EXPECT_EQ(std::count(sum.begin(), sum.end(), 1), 0);
        EXPECT_FALSE(d.empty());
    }
}

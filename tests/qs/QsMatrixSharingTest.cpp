// The dense elimination shares its row passes with the team only on large
// matrices: on small ones every panel stays with the caller (a helper off
// its core would hold the panel up for too little work), on large ones the
// panels are shared; both give the one-thread dependencies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "qs/QsMatrix.h"
#include "qs/QsTeam.h"
#include "run/WorkerPool.h"

namespace {

// Heavy small columns and light large ones, as the sieve's rows.
std::vector<std::vector<std::uint32_t>> SieveLikeRows(std::uint32_t columns, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::vector<std::uint32_t>> rows(columns + 70);
    for (auto& r : rows) {
        for (int j = 0; j < 12; ++j) r.push_back(rng() % 60);
        for (int j = 0; j < 10; ++j) r.push_back(rng() % columns);
        std::sort(r.begin(), r.end());
        r.erase(std::unique(r.begin(), r.end()), r.end());
    }
    return rows;
}

TEST(QsMatrixSharing, SmallMatricesStayWithTheCallerLargeOnesAreShared) {
    TWorkerPool pool(4);
    struct TCase {
        std::uint32_t columns;
        bool shared;
    };
    for (const TCase c : {TCase{120, false}, TCase{400, false}, TCase{1000, false}, TCase{5000, true}}) {
        SCOPED_TRACE(::testing::Message() << c.columns << " columns");
        const auto rows = SieveLikeRows(c.columns, c.columns);
        auto never = [] { return false; };
        bool aborted = false;
        const auto one = QsFindDependencies(rows, c.columns, 64, never, aborted, 1);
        ASSERT_FALSE(aborted);
        TTeam team(5, &pool);
        ASSERT_EQ(team.Size(), 5u);
        TQsMatrixStats stats;
        // A bound of 2^18 word updates a panel, so that a test-sized matrix
        // lies on either side of it (the sieve's own bound, QsMatrixShareFrom, is
        // reached only by the panels of the largest sizes).
        const auto onTeam = QsFindDependencies(rows, c.columns, 64, never, aborted, team, &stats, 1u << 18);
        ASSERT_FALSE(aborted);
        EXPECT_GT(stats.DenseRows, 0u);   // the dense elimination ran
        if (c.shared)
            EXPECT_GT(stats.SharedPanels, 0u);
        else
            EXPECT_EQ(stats.SharedPanels, 0u);
        EXPECT_EQ(onTeam, one);
        EXPECT_EQ(one.size(), 64u);
    }
}

}  // namespace

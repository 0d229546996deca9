// The elimination on a team, on matrices shaped like the sieve's (a few
// hundred columns met by more rows than the merges take on, the rest light)
// and large enough for the merges along columns of many rows, the heavy
// columns' bit sets and the shared panel passes: the dependencies are those
// of one thread, each sums to zero, and they are independent; a stop at any
// poll of a shared search ends it with nothing and leaves no thread behind.
// Label "threads".
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "qs/QsMatrix.h"
#include "qs/QsTeam.h"
#include "tests/support/ThreadCount.h"

namespace {

using TRows = std::vector<std::vector<std::uint32_t>>;

// panels of these matrices are shared from this many word updates (the
// sieve's own bound shares none below 70 digits)
constexpr std::uint64_t SharedInTests = 1u << 16;

// Column c met with odds about 1/(c + 2) (the sieve's 2/p for the c-th
// prime), so the first columns are heavy and most are light; a few rows
// repeated (dependencies of two rows) and a few with a column of their own.
TRows SieveLikeRows(std::uint32_t columns, std::uint32_t rows, std::uint32_t seed) {
    std::mt19937 rng(seed);
    TRows m(rows);
    for (auto& r : m) {
        for (std::uint32_t c = 0; c < columns; ++c)
            if (rng() % (c + 2) == 0) r.push_back(c);
        for (int j = 0; j < 6; ++j) r.push_back(200 + rng() % (columns - 200));
        std::sort(r.begin(), r.end());
        r.erase(std::unique(r.begin(), r.end()), r.end());
    }
    m[11] = m[3];
    m[rows - 1] = m[rows / 2];
    return m;
}

bool SumsToZero(const TRows& rows, const std::vector<std::uint32_t>& dep, std::uint32_t columns) {
    std::vector<std::uint8_t> sum(columns, 0);
    for (std::uint32_t r : dep)
        for (std::uint32_t c : rows[r]) sum[c] ^= 1;
    return !dep.empty() && std::count(sum.begin(), sum.end(), 1) == 0;
}

// The rank over GF(2) of the dependencies as sets of rows.
std::size_t Rank(const std::vector<std::vector<std::uint32_t>>& deps, std::uint32_t rows) {
    std::vector<std::vector<std::uint64_t>> v;
    for (const auto& d : deps) {
        std::vector<std::uint64_t> bits((rows + 63) / 64, 0);
        for (std::uint32_t r : d) bits[r / 64] ^= 1ull << (r % 64);
        v.push_back(bits);
    }
    std::size_t rank = 0;
    for (std::uint32_t bit = 0; bit < rows && rank < v.size(); ++bit) {
        std::size_t p = rank;
        while (p < v.size() && !(v[p][bit / 64] >> (bit % 64) & 1)) ++p;
        if (p == v.size()) continue;
        std::swap(v[p], v[rank]);
        for (std::size_t i = 0; i < v.size(); ++i)
            if (i != rank && (v[i][bit / 64] >> (bit % 64) & 1))
                for (std::size_t k = 0; k < v[i].size(); ++k) v[i][k] ^= v[rank][k];
        ++rank;
    }
    return rank;
}

}  // namespace

TEST(QsMatrixTeam, SharedSearchGivesTheOneThreadIndependentDependencies) {
    TWorkerPool pool(6);
    for (auto [columns, extra, seed] : {std::tuple{3500u, 70u, 1u}, std::tuple{6000u, 100u, 2u}}) {
        const TRows rows = SieveLikeRows(columns, columns + extra, seed);
        auto never = [] { return false; };
        bool aborted = true;
        TQsMatrixStats one;
        auto single = QsFindDependencies(rows, columns, 64, never, aborted, 1, &one);
        ASSERT_FALSE(aborted);
        EXPECT_GT(one.HeavyColumns, 0u);
        EXPECT_LT(one.DenseColumns, columns);   // the merges took columns away
        ASSERT_EQ(single.size(), 64u) << columns;
        EXPECT_EQ(Rank(single, static_cast<std::uint32_t>(rows.size())), 64u) << columns;
        for (const auto& d : single) ASSERT_TRUE(SumsToZero(rows, d, columns)) << columns;
        for (std::uint32_t size : {2u, 7u}) {
            TTeam team(size, &pool);
            TQsMatrixStats st;
            auto shared = QsFindDependencies(rows, columns, 64, never, aborted, team, &st, SharedInTests);
            ASSERT_FALSE(aborted);
            EXPECT_GT(st.SharedPanels, 0u) << columns << " " << size;
            EXPECT_EQ(st.DenseRows, one.DenseRows);
            EXPECT_EQ(shared, single) << columns << " " << size;   // the same arithmetic, only split
        }
    }
}

// Polls come from the caller's thread only (between its own items of the
// shared passes too); a stop at the k-th of them, for k spread over a whole
// search, ends the search with nothing (a search that ends first gives the
// dependencies), and the team still serves after.
TEST(QsMatrixTeam, StopAtAnyPollOfASharedSearch) {
    const int before = testthreads::BaselineThreads();
    {
        const std::uint32_t columns = 4000;
        const TRows rows = SieveLikeRows(columns, columns + 80, 5);
        TTeam team(5);
        unsigned calls = 0, stopAt = 0;
        auto poll = [&] { return ++calls == stopAt; };
        bool aborted = true;
        auto all = QsFindDependencies(rows, columns, 64, poll, aborted, team, nullptr, SharedInTests);
        ASSERT_FALSE(aborted);
        ASSERT_EQ(all.size(), 64u);
        // the fewest polls of a few searches (the count varies with the
        // items the caller takes itself, more when the helpers are slow)
        unsigned total = calls;
        for (int again = 0; again < 3; ++again) {
            calls = 0;
            QsFindDependencies(rows, columns, 64, poll, aborted, team, nullptr, SharedInTests);
            total = std::min(total, calls);
        }
        ASSERT_GT(total, 20u);
        // a stop past the end of a search is not met
        unsigned met = 0;
        for (unsigned k = 1; k <= 12; ++k) {
            calls = 0;
            stopAt = std::max(1u, k * total / 12);
            auto deps = QsFindDependencies(rows, columns, 64, poll, aborted, team, nullptr, SharedInTests);
            if (calls < stopAt) {
                EXPECT_FALSE(aborted) << stopAt;
                EXPECT_EQ(deps, all) << stopAt;
                continue;
            }
            ++met;
            EXPECT_TRUE(aborted) << stopAt << " of " << total;
            EXPECT_TRUE(deps.empty()) << stopAt;
            EXPECT_EQ(calls, stopAt) << "polled again after the stop";
        }
        EXPECT_GE(met, 6u);
        calls = 0;
        stopAt = 0;
        EXPECT_EQ(QsFindDependencies(rows, columns, 64, poll, aborted, team, nullptr, SharedInTests), all);
        EXPECT_FALSE(aborted);
    }
    EXPECT_TRUE(testthreads::ThreadsBackTo(before));
}

// The back substitution on a team goes by groups of eight words of the dense
// part, from the last; dense parts from two groups to many, their last group
// short or full, give the one-thread dependencies (the same arithmetic in
// another order), each summing to zero.
TEST(QsMatrixTeam, BackSubstitutionByGroupsGivesTheOneThreadDependencies) {
    TWorkerPool pool(8);
    auto never = [] { return false; };
    for (auto [columns, extra, seed] : {std::tuple{1300u, 70u, 11u}, std::tuple{2900u, 64u, 12u}, std::tuple{5000u, 90u, 13u}}) {
        const TRows rows = SieveLikeRows(columns, columns + extra, seed);
        bool aborted = true;
        TQsMatrixStats one;
        auto single = QsFindDependencies(rows, columns, 64, never, aborted, 1, &one);
        ASSERT_FALSE(aborted);
        ASSERT_EQ(single.size(), 64u) << columns;
        EXPECT_GE(one.DenseRows, 16u * 64u) << columns;   // at least two groups
        for (const auto& d : single) ASSERT_TRUE(SumsToZero(rows, d, columns)) << columns;
        for (std::uint32_t size : {2u, 9u}) {
            TTeam team(size, &pool);
            auto shared = QsFindDependencies(rows, columns, 64, never, aborted, team, nullptr, SharedInTests);
            ASSERT_FALSE(aborted);
            EXPECT_EQ(shared, single) << columns << " " << size;
        }
    }
}

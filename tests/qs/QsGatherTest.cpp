// The gathering of relations: duplicates dropped and distinct relations kept
// whatever the key does (the real key, keys that collide often, one key for
// everything), and the large-prime graph's cycles counted as a plain
// union-find over a std::map counts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "qs/QsGather.h"

namespace {

std::uint64_t TwoKeys(const TBigInt& y) { return y.Digits[1] & 1; }
std::uint64_t OneKey(const TBigInt&) { return 7; }

TBigInt RandomY(std::mt19937_64& rng) {
    TBigInt y;
    std::uint32_t n = 2 + static_cast<std::uint32_t>(rng() % 3);
    y.Digits.assign(n + 1, 0);
    y.Digits[0] = n;
    for (std::uint32_t i = 1; i <= n; ++i) y.Digits[i] = static_cast<std::uint32_t>(rng()) & 0x7fffffffu;
    y.Digits[n] |= 1;   // normalised: a nonzero top digit
    return y;
}

}  // namespace

TEST(QsGather, DuplicatesDroppedAndDistinctRelationsKeptWhateverTheKey) {
    struct TCase {
        const char* Name;
        std::uint64_t (*Key)(const TBigInt&);
        int Count;
    };
    const TCase cases[] = {{"relation key", QsRelationKey, 5000}, {"two keys", TwoKeys, 1500}, {"one key", OneKey, 600}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::mt19937_64 rng(3);
        TQsGather g;
        g.Key = c.Key;
        std::vector<TQsRelation> made;
        // reference: the large-prime graph's union-find over a std::map
        std::map<std::uint32_t, std::uint32_t> parent;
        auto find = [&](std::uint32_t v) {
            parent.try_emplace(v, v);
            while (parent[v] != v) v = parent[v];
            return v;
        };
        std::uint64_t cycles = 0, fulls = 0, duplicates = 0;
        for (int i = 0; i < c.Count; ++i) {
            TQsRelation r;
            if (!made.empty() && rng() % 4 == 0) {   // a relation met before, the same Y
                r = made[rng() % made.size()];
                ++duplicates;
            } else {
                r.Y = RandomY(rng);
                std::uint32_t kind = static_cast<std::uint32_t>(rng() % 3);
                if (kind > 0) r.Large = 10007 + 2 * static_cast<std::uint32_t>(rng() % 200);
                if (kind > 1) r.Large2 = 20011 + 2 * static_cast<std::uint32_t>(rng() % 200);
                r.Factors = {static_cast<std::uint32_t>(i % 50)};
                made.push_back(r);
                if (kind == 0) {
                    ++fulls;
                } else {
                    std::uint32_t a = find(r.Large), b = find(r.Large2);
                    if (a == b) ++cycles;
                    else parent[a] = b;
                }
            }
            g.Add(std::move(r));
        }
        ASSERT_EQ(g.Relations.size(), made.size());
        EXPECT_EQ(g.Duplicates, duplicates);
        EXPECT_EQ(g.Fulls, fulls);
        EXPECT_EQ(g.Combined, cycles);
        for (std::size_t i = 0; i < made.size(); ++i) {
            ASSERT_EQ(BigCompareAbs(g.Relations[i].Y, made[i].Y), crEqual) << i;
            ASSERT_EQ(g.Relations[i].Large, made[i].Large) << i;
        }
        // every large prime has its own vertex, 1 included once partials came
        std::map<std::uint32_t, std::uint32_t> vertexOf;
        for (const TQsRelation& r : made)
            for (std::uint32_t p : {r.Large, r.Large2})
                if (r.Large != 1) {
                    std::uint32_t v = g.VertexIndex(p);
                    ASSERT_NE(v, TQsKeyTable::Empty) << p;
                    auto [it, fresh] = vertexOf.try_emplace(p, v);
                    ASSERT_EQ(it->second, v) << p;
                }
        EXPECT_EQ(g.Parent.size(), vertexOf.size());
        EXPECT_EQ(g.VertexIndex(3), TQsKeyTable::Empty);
        // the units are the full relations and one per independent cycle
        EXPECT_EQ(QsUnits(g).size(), fulls + cycles);
    }
}

// A unit's odd columns against a count of every column's exponent: units of
// one to forty relations, factors repeated, negative relations in pairs and
// alone, columns up to 70000 (past any base) so the scratch grows mid-call.
TEST(QsGather, OddColumnsAreTheColumnsWithOddExponents) {
    std::mt19937_64 rng(11);
    TQsGather g;
    for (int i = 0; i < 400; ++i) {
        TQsRelation r;
        r.Y = RandomY(rng);
        r.Negative = rng() % 2;
        std::uint32_t spread = i < 200 ? 60 : 70000;
        for (std::uint32_t k = static_cast<std::uint32_t>(rng() % 30); k-- > 0;)
            r.Factors.push_back(static_cast<std::uint32_t>(rng() % spread));
        std::sort(r.Factors.begin(), r.Factors.end());
        g.Add(std::move(r));
    }
    for (int trial = 0; trial < 500; ++trial) {
        std::vector<std::uint32_t> unit;
        for (std::uint32_t k = 1 + static_cast<std::uint32_t>(rng() % 40); k-- > 0;)
            unit.push_back(static_cast<std::uint32_t>(rng() % g.Relations.size()));
        std::map<std::uint32_t, std::uint32_t> exponent;
        std::uint32_t negatives = 0;
        for (std::uint32_t ri : unit) {
            negatives += g.Relations[ri].Negative;
            for (std::uint32_t f : g.Relations[ri].Factors) ++exponent[f + 1];
        }
        std::vector<std::uint32_t> want;
        if (negatives % 2) want.push_back(0);
        for (auto [c, e] : exponent)
            if (e % 2) want.push_back(c);
        ASSERT_EQ(QsOddColumns(g, unit), want) << trial;
    }
}

// The cycles of a large graph with a poll: polled along the way (the graph
// is too large for one checkpoint period at the largest sizes), the same
// units while the poll answers false, none once it answers true, at the
// first call and at a later one.
TEST(QsGather, UnitsPolledAlongTheWayAndStoppedByThePoll) {
    std::mt19937_64 rng(11);
    TQsGather g;
    for (int i = 0; i < 30000; ++i) {
        TQsRelation r;
        r.Y = RandomY(rng);
        r.Large = 10007 + 2 * static_cast<std::uint32_t>(rng() % 6000);
        if (rng() % 2) r.Large2 = 30011 + 2 * static_cast<std::uint32_t>(rng() % 6000);
        r.Factors = {static_cast<std::uint32_t>(i % 50)};
        g.Add(std::move(r));
    }
    ASSERT_GT(g.Partial.size(), 3 * 4096u);
    const std::vector<std::vector<std::uint32_t>> plain = QsUnits(g);
    ASSERT_EQ(plain.size(), g.Fulls + g.Combined);
    int calls = 0;
    EXPECT_EQ(QsUnits(g, [&] { return ++calls, false; }), plain);
    EXPECT_GE(calls, 3);
    for (int stopAt : {1, 2, calls}) {
        SCOPED_TRACE(stopAt);
        int n = 0;
        EXPECT_TRUE(QsUnits(g, [&] { return ++n == stopAt; }).empty());
        EXPECT_EQ(n, stopAt);
    }
}

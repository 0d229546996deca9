// Singleton filtering, merging of the rows of weight-two columns, then
// Gaussian elimination on the transposed matrix:
// one bit row per surviving column, one bit per surviving relation row. Its
// reduced row-echelon form gives the null space directly: each non-pivot
// relation f together with the pivot relations of the rows that have bit f.
// Rows below the current rank are zero left of the current pivot, so each
// elimination starts at the pivot's word.
#include "qs/QsMatrix.h"

#include <algorithm>
#include <iterator>

std::vector<std::vector<std::uint32_t>> QsFindDependencies(const std::vector<std::vector<std::uint32_t>>& rows,
                                                           std::uint32_t columns, std::uint32_t want,
                                                           const std::function<bool()>& poll, bool& aborted) {
    aborted = false;
    std::vector<std::vector<std::uint32_t>> deps;
    std::uint32_t nRows = static_cast<std::uint32_t>(rows.size());
    std::vector<char> alive(nRows, 1);
    std::vector<std::uint32_t> weight(columns, 0);
    for (const auto& r : rows)
        for (std::uint32_t c : r) ++weight[c];
    for (bool changed = true; changed;) {
        changed = false;
        for (std::uint32_t i = 0; i < nRows; ++i) {
            if (!alive[i]) continue;
            bool single = false;
            for (std::uint32_t c : rows[i]) single |= weight[c] == 1;
            if (!single) continue;
            alive[i] = 0;
            changed = true;
            for (std::uint32_t c : rows[i]) --weight[c];
        }
    }
    // Merge the two rows of each column of weight two (the sum of the two
    // replaces the first, the second goes): one row and one column fewer,
    // the excess of rows over columns kept. Rows are sorted column lists;
    // each remembers the original rows it sums (disjoint between rows).
    std::vector<std::vector<std::uint32_t>> work, origin;
    for (std::uint32_t i = 0; i < nRows; ++i)
        if (alive[i]) {
            work.push_back(rows[i]);
            origin.push_back({i});
        }
    std::uint32_t nWork = static_cast<std::uint32_t>(work.size());
    std::vector<char> live(nWork, 1), touched(nWork, 0);
    std::vector<std::uint32_t> first(columns), second(columns), merged;
    constexpr std::size_t MaxMergedWeight = 40;   // keeps the rows sparse
    for (int pass = 0; pass < 20; ++pass) {
        if (poll()) {
            aborted = true;
            return {};
        }
        std::fill(weight.begin(), weight.end(), 0);
        for (std::uint32_t r = 0; r < nWork; ++r) {
            if (!live[r]) continue;
            for (std::uint32_t c : work[r]) {
                if (weight[c] == 0) first[c] = r;
                else if (weight[c] == 1) second[c] = r;
                ++weight[c];
            }
        }
        std::fill(touched.begin(), touched.end(), 0);
        std::uint32_t merges = 0;
        for (std::uint32_t c = 0; c < columns; ++c) {
            if (weight[c] != 2) continue;
            std::uint32_t a = first[c], b = second[c];
            if (touched[a] || touched[b]) continue;
            if (work[a].size() + work[b].size() > MaxMergedWeight + 2) continue;
            merged.clear();
            std::set_symmetric_difference(work[a].begin(), work[a].end(), work[b].begin(), work[b].end(),
                                          std::back_inserter(merged));
            work[a].swap(merged);
            origin[a].insert(origin[a].end(), origin[b].begin(), origin[b].end());
            std::vector<std::uint32_t>().swap(work[b]);
            std::vector<std::uint32_t>().swap(origin[b]);
            live[b] = 0;
            touched[a] = touched[b] = 1;
            ++merges;
        }
        // a merged row may leave a column with one row: drop such rows
        for (bool changed = true; changed;) {
            changed = false;
            std::fill(weight.begin(), weight.end(), 0);
            for (std::uint32_t r = 0; r < nWork; ++r)
                if (live[r])
                    for (std::uint32_t c : work[r]) ++weight[c];
            for (std::uint32_t r = 0; r < nWork; ++r) {
                if (!live[r]) continue;
                bool single = false;
                for (std::uint32_t c : work[r]) single |= weight[c] == 1;
                if (!single) continue;
                live[r] = 0;
                changed = true;
            }
        }
        if (merges == 0) break;
    }
    std::vector<std::uint32_t> colIndex(columns, 0xffffffffu);
    std::uint32_t nCols = 0;
    for (std::uint32_t c = 0; c < columns; ++c)
        if (weight[c] > 0) colIndex[c] = nCols++;
    std::vector<std::uint32_t> kept;
    for (std::uint32_t r = 0; r < nWork; ++r)
        if (live[r]) kept.push_back(r);
    // More rows than columns plus a margin only make the elimination longer.
    std::size_t limit = static_cast<std::size_t>(nCols) + want + 64;
    if (kept.size() > limit) kept.resize(limit);
    std::uint32_t nKept = static_cast<std::uint32_t>(kept.size());
    if (nKept == 0) return deps;
    std::uint32_t words = (nKept + 63) / 64;
    std::vector<std::uint64_t> m(static_cast<std::size_t>(nCols) * words, 0);
    for (std::uint32_t k = 0; k < nKept; ++k)
        for (std::uint32_t c : work[kept[k]])
            m[static_cast<std::size_t>(colIndex[c]) * words + k / 64] ^= 1ull << (k % 64);
    std::vector<std::uint32_t> pivotOf;   // pivot relation of each echelon row
    std::vector<char> isPivot(nKept, 0);
    std::uint32_t rank = 0;
    for (std::uint32_t j = 0; j < nKept && rank < nCols; ++j) {
        if ((j & 7) == 0 && poll()) {
            aborted = true;
            return {};
        }
        std::uint32_t w = j / 64;
        std::uint64_t bit = 1ull << (j % 64);
        std::uint32_t r = rank;
        while (r < nCols && !(m[static_cast<std::size_t>(r) * words + w] & bit)) ++r;
        if (r == nCols) continue;
        std::uint64_t* pr = &m[static_cast<std::size_t>(r) * words];
        std::uint64_t* prank = &m[static_cast<std::size_t>(rank) * words];
        if (r != rank) std::swap_ranges(prank + w, prank + words, pr + w);
        for (std::uint32_t o = 0; o < nCols; ++o) {
            if (o == rank) continue;
            std::uint64_t* po = &m[static_cast<std::size_t>(o) * words];
            if (!(po[w] & bit)) continue;
            for (std::uint32_t k = w; k < words; ++k) po[k] ^= prank[k];
        }
        pivotOf.push_back(j);
        isPivot[j] = 1;
        ++rank;
    }
    for (std::uint32_t f = 0; f < nKept && deps.size() < want; ++f) {
        if (isPivot[f]) continue;
        std::vector<std::uint32_t> dep = origin[kept[f]];
        for (std::uint32_t r = 0; r < rank; ++r)
            if (m[static_cast<std::size_t>(r) * words + f / 64] & (1ull << (f % 64))) {
                const std::vector<std::uint32_t>& o = origin[kept[pivotOf[r]]];
                dep.insert(dep.end(), o.begin(), o.end());
            }
        std::sort(dep.begin(), dep.end());
        deps.push_back(std::move(dep));
    }
    return deps;
}

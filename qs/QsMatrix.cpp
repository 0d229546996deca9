// Singleton filtering, merging of the rows of weight-two columns, then
// Gaussian elimination on the transposed matrix: one bit row per surviving
// column, one bit per surviving relation row. Its row echelon form gives the
// null space by back substitution: each free relation with the pivot
// relations that cancel its column sums. Rows below the rank are zero left
// of the current panel, so all work starts at the panel's word.
#include "qs/QsMatrix.h"

#include <algorithm>
#include <iterator>
#include <thread>

std::vector<std::vector<std::uint32_t>> QsFindDependencies(const std::vector<std::vector<std::uint32_t>>& rows,
                                                           std::uint32_t columns, std::uint32_t want,
                                                           const std::function<bool()>& poll, bool& aborted,
                                                           std::uint32_t threads) {
    aborted = false;
    std::vector<std::vector<std::uint32_t>> deps;
    std::uint32_t nRows = static_cast<std::uint32_t>(rows.size());
    std::vector<char> alive(nRows, 1);
    std::vector<std::uint32_t> weight(columns, 0);
    for (const auto& r : rows)
        for (std::uint32_t c : r) ++weight[c];
    for (bool changed = true; changed;) {
        if (poll()) {
            aborted = true;
            return {};
        }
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
            if (poll()) {
                aborted = true;
                return {};
            }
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
    // Row echelon form, 64 columns (one word w) at a time. Within a panel
    // the pivots are found on a copy of word w of the rows still below the
    // rank (contiguous, reduced eagerly), and each row notes which of the
    // panel's pivots it took; then the pivot rows' tails are completed in
    // order and one pass applies the noted pivots to the tails of the rows
    // below (split among threads), so the big matrix is streamed once per
    // panel instead of once per pivot.
    std::vector<std::uint32_t> pivotCol;   // pivot column of each echelon row
    std::vector<char> isPivot(nKept, 0);
    std::vector<std::uint64_t> panel(nCols), take(nCols);
    std::uint32_t rank = 0;
    auto row = [&](std::uint32_t r) { return &m[static_cast<std::size_t>(r) * words]; };
    for (std::uint32_t w = 0; w < words && rank < nCols; ++w) {
        if (poll()) {
            aborted = true;
            return {};
        }
        std::uint32_t first = rank;
        for (std::uint32_t o = first; o < nCols; ++o) {
            panel[o] = row(o)[w];
            take[o] = 0;
        }
        for (std::uint32_t b = 0; b < 64 && 64 * w + b < nKept && rank < nCols; ++b) {
            std::uint64_t bit = 1ull << b;
            std::uint32_t r = rank;
            while (r < nCols && !(panel[r] & bit)) ++r;
            if (r == nCols) continue;
            if (r != rank) {
                std::swap_ranges(row(rank) + w + 1, row(rank) + words, row(r) + w + 1);
                std::swap(panel[r], panel[rank]);
                std::swap(take[r], take[rank]);
            }
            std::uint64_t pw = panel[rank], mark = 1ull << (rank - first);
            for (std::uint32_t o = rank + 1; o < nCols; ++o)
                if (panel[o] & bit) {
                    panel[o] ^= pw;
                    take[o] |= mark;
                }
            pivotCol.push_back(64 * w + b);
            isPivot[64 * w + b] = 1;
            ++rank;
        }
        for (std::uint32_t o = first; o < nCols; ++o) row(o)[w] = panel[o];
        if (rank == first || w + 1 == words) continue;
        // the panel's pivot rows take their earlier panel pivots, in order
        for (std::uint32_t i = first; i < rank; ++i)
            for (std::uint64_t t = take[i]; t; t &= t - 1) {
                const std::uint64_t* src = row(first + static_cast<std::uint32_t>(__builtin_ctzll(t)));
                std::uint64_t* dst = row(i);
                for (std::uint32_t k = w + 1; k < words; ++k) dst[k] ^= src[k];
            }
        auto apply = [&](std::uint32_t from, std::uint32_t to) {
            for (std::uint32_t o = from; o < to; ++o)
                for (std::uint64_t t = take[o]; t; t &= t - 1) {
                    const std::uint64_t* src = row(first + static_cast<std::uint32_t>(__builtin_ctzll(t)));
                    std::uint64_t* dst = row(o);
                    for (std::uint32_t k = w + 1; k < words; ++k) dst[k] ^= src[k];
                }
        };
        std::uint32_t below = nCols - rank;
        std::uint64_t work = static_cast<std::uint64_t>(below) * (words - w) * (rank - first);
        std::uint32_t helpers = threads > 1 && work > (1u << 22) ? threads - 1 : 0;
        if (helpers == 0) {   // in slices, so the caller's checkpoints keep coming
            for (std::uint32_t o = rank; o < nCols; o += 1024) {
                apply(o, std::min(nCols, o + 1024));
                if (poll()) {
                    aborted = true;
                    return {};
                }
            }
        } else {
            std::vector<std::thread> pool;
            std::uint32_t share = (below + helpers) / (helpers + 1);
            for (std::uint32_t h = 1; h <= helpers; ++h) {
                std::uint32_t from = std::min(nCols, rank + h * share), to = std::min(nCols, rank + (h + 1) * share);
                if (from < to) pool.emplace_back(apply, from, to);
            }
            apply(rank, std::min(nCols, rank + share));
            for (std::thread& t : pool) t.join();
        }
    }
    // Back substitution for the null space, many vectors at once: bit t of
    // x[c] is relation c's share in dependency t; the t-th free relation is
    // 1 in the t-th vector, the other free ones 0, and each pivot relation is
    // the sum of its row's later entries.
    std::vector<std::uint64_t> x(nKept, 0);
    std::vector<std::uint32_t> freeCols;
    for (std::uint32_t f = 0; f < nKept && freeCols.size() < std::min<std::uint32_t>(want, 64); ++f)
        if (!isPivot[f]) {
            x[f] = 1ull << freeCols.size();
            freeCols.push_back(f);
        }
    for (std::uint32_t r = rank; r-- > 0;) {
        if (r % 512 == 0 && poll()) {
            aborted = true;
            return {};
        }
        std::uint32_t pc = pivotCol[r];
        const std::uint64_t* pr = row(r);
        std::uint64_t acc = 0;
        for (std::uint32_t k = pc / 64; k < words; ++k) {
            std::uint64_t bits = pr[k];
            if (k == pc / 64) bits &= ~((2ull << (pc % 64)) - 1);   // entries after the pivot only
            for (; bits; bits &= bits - 1) acc ^= x[64 * k + static_cast<std::uint32_t>(__builtin_ctzll(bits))];
        }
        x[pc] = acc;
    }
    for (std::size_t t = 0; t < freeCols.size(); ++t) {
        std::vector<std::uint32_t> dep;
        for (std::uint32_t c = 0; c < nKept; ++c)
            if (x[c] >> t & 1) dep.insert(dep.end(), origin[kept[c]].begin(), origin[kept[c]].end());
        std::sort(dep.begin(), dep.end());
        deps.push_back(std::move(dep));
    }
    return deps;
}

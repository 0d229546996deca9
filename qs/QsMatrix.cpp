// Singleton filtering, merging along light columns, then
// Gaussian elimination on the transposed matrix: one bit row per surviving
// column, one bit per surviving relation row. Its row echelon form gives the
// null space by back substitution: each free relation with the pivot
// relations that cancel its column sums. Rows below the rank are zero left
// of the current panel, so all work starts at the panel's word.
#include "qs/QsMatrix.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>

#include "qs/QsTeam.h"

namespace {

// The elimination's settings, by measurement on the benchmark numbers'
// matrices at 50-75 digits (bench/qs/qs_matrix). Merging along columns of
// up to 16 rows rather than 8 left a dense part a quarter smaller at 65-75
// digits (a third of the dense time) for a few milliseconds more of merges;
// 32 merged too long.
constexpr std::uint32_t HeavyWeight = 64;          // columns met by more rows are never merged along
constexpr std::uint32_t MaxMerge = 16;             // columns met by at most this many rows are merged along
constexpr std::size_t MaxMergedWeight = 300;       // a merge leaves no row with more light columns
constexpr std::uint32_t SmallMatrix = 3000;        // below this many rows, merges of two rows only
constexpr std::uint32_t BackGroup = 8;             // words per step of a team's back substitution

}  // namespace

std::vector<std::vector<std::uint32_t>> QsFindDependencies(const std::vector<std::vector<std::uint32_t>>& rows,
                                                           std::uint32_t columns, std::uint32_t want,
                                                           const std::function<bool()>& poll, bool& aborted,
                                                           std::uint32_t threads, TQsMatrixStats* stats) {
    TTeam team(threads);
    return QsFindDependencies(rows, columns, want, poll, aborted, team, stats);
}

std::vector<std::vector<std::uint32_t>> QsFindDependencies(const std::vector<std::vector<std::uint32_t>>& rows,
                                                           std::uint32_t columns, std::uint32_t want,
                                                           const std::function<bool()>& poll, bool& aborted,
                                                           TTeam& team, TQsMatrixStats* stats,
                                                           std::uint64_t shareFrom) {
    using TClock = std::chrono::steady_clock;
    TQsMatrixStats local;
    TQsMatrixStats& st = stats ? *stats : local;
    st = TQsMatrixStats{};
    TClock::time_point mark = TClock::now();
    auto lap = [&mark](double& into) {
        TClock::time_point now = TClock::now();
        into += std::chrono::duration<double>(now - mark).count();
        mark = now;
    };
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
    // Merge along the light columns (structured elimination): a column met
    // by k <= MaxMerge rows, the lightest of them added to the other k - 1
    // and then dropped, goes with that row, so the excess of rows over
    // columns stays. The columns of the smallest primes (and the sign) are
    // met by hundreds or thousands of rows: they are never merged along and
    // go to the dense elimination as they are, kept beside each row as a bit
    // set, so adding rows costs a few words for them and the merges' row
    // lists hold the light columns only. The dense elimination's cost does
    // not depend on how heavy the rows get, only the merges do, hence the
    // cap on a row's light weight. Light parts are sorted column lists; the
    // merges are logged (the dropped row, then the rows it was added to) so
    // that the dependencies found among the merged rows are turned back into
    // original rows at the end, 64 at a time.
    lap(st.Filter);
    std::vector<std::vector<std::uint32_t>> work;
    std::vector<std::uint32_t> workRow, mergeLog, mergeStart;
    for (std::uint32_t i = 0; i < nRows; ++i)
        if (alive[i]) {
            work.push_back(rows[i]);
            workRow.push_back(i);
        }
    std::uint32_t nWork = static_cast<std::uint32_t>(work.size());
    std::vector<char> live(nWork, 1);
    std::vector<std::uint32_t> merged, list;
    // weight, from here on: the rows that have a light column (heavy columns
    // are not counted)
    std::fill(weight.begin(), weight.end(), 0);
    for (std::uint32_t r = 0; r < nWork; ++r)
        for (std::uint32_t c : work[r]) ++weight[c];
    constexpr std::uint32_t None = 0xffffffffu;
    std::vector<std::uint32_t> heavyBit(columns, None);
    std::uint32_t nHeavy = 0;
    for (std::uint32_t c = 0; c < columns; ++c)
        if (weight[c] > HeavyWeight) heavyBit[c] = nHeavy++;
    const std::uint32_t heavyWords = (nHeavy + 63) / 64;
    std::vector<std::uint64_t> heavy(static_cast<std::size_t>(nWork) * heavyWords, 0);
    for (std::uint32_t r = 0; r < nWork; ++r) {
        std::vector<std::uint32_t>& row = work[r];
        std::uint64_t* bits = heavy.data() + static_cast<std::size_t>(r) * heavyWords;
        std::size_t keep = 0;
        for (std::uint32_t c : row) {
            if (heavyBit[c] == None) {
                row[keep++] = c;
                continue;
            }
            bits[heavyBit[c] / 64] |= 1ull << (heavyBit[c] % 64);
            weight[c] = 0;
        }
        row.resize(keep);
    }
    // The rows of each light column, kept loosely, and no list is touched
    // by a merge: a row that gains column c from row a (added into it along
    // another column) is found through a, which had c and was dropped by
    // that merge and keeps its row, and which names the rows it was added to
    // (its merge's entries in the log). So the rows that have c now are
    // reached from c's list through dropped rows that had c; the list may
    // also name rows that lost c since. Walking it (each row once) gives the
    // rows that have c, exactly weight[c] of them, and they become the
    // list. A merge thus costs no scattered writes into column lists, only
    // the weights' updates.
    std::vector<std::vector<std::uint32_t>> rowsOf(columns);
    for (std::uint32_t c = 0; c < columns; ++c) rowsOf[c].reserve(weight[c]);
    for (std::uint32_t r = 0; r < nWork; ++r)
        for (std::uint32_t c : work[r]) rowsOf[c].push_back(r);
    std::vector<std::uint32_t> mergeOf(nWork, None);   // the merge that dropped a row, if one did
    std::vector<std::uint32_t> stamp(nWork, 0), walk;   // stamp: met in the current walk
    std::uint32_t stampNow = 0;
    // the rows that have column c now, ascending, in list (weight[c] of them)
    auto rowsNow = [&](std::uint32_t c) {
        ++stampNow;
        list.clear();
        walk.assign(rowsOf[c].begin(), rowsOf[c].end());
        while (!walk.empty()) {
            const std::uint32_t r = walk.back();
            walk.pop_back();
            if (stamp[r] == stampNow) continue;
            stamp[r] = stampNow;
            if (!std::binary_search(work[r].begin(), work[r].end(), c)) continue;
            if (live[r]) {
                list.push_back(r);
                continue;
            }
            const std::uint32_t j = mergeOf[r];
            if (j == None) continue;
            const std::uint32_t end = j + 1 < mergeStart.size() ? mergeStart[j + 1] : static_cast<std::uint32_t>(mergeLog.size());
            walk.insert(walk.end(), mergeLog.begin() + mergeStart[j] + 1, mergeLog.begin() + end);
        }
        std::sort(list.begin(), list.end());
        rowsOf[c].assign(list.begin(), list.end());
    };
    // a row dropped by a merge keeps its entries (rowsNow looks through it);
    // one dropped for a singleton column gives them up
    auto drop = [&](std::uint32_t r) {
        live[r] = 0;
        for (std::uint32_t c : work[r]) --weight[c];
        if (mergeOf[r] == None) std::vector<std::uint32_t>().swap(work[r]);
    };
    // b += a, and the weights follow
    // Without a branch on the order of the two lists' entries (a coin toss):
    // each step writes the smaller entry and advances past it (an entry in
    // both is overwritten by the next and both advance), and notes it as
    // gained or cancelled.
    std::vector<std::uint32_t> gained, cancelled;
    auto addInto = [&](std::uint32_t b, std::uint32_t a) {
        const std::vector<std::uint32_t>& from = work[a];
        std::vector<std::uint32_t>& into = work[b];
        const std::size_t n = into.size(), m = from.size();
        merged.resize(n + m);
        gained.resize(m);
        cancelled.resize(m);
        std::size_t i = 0, j = 0, k = 0, g = 0, c = 0;
        while (i < n && j < m) {
            const std::uint32_t x = into[i], y = from[j];
            merged[k] = x < y ? x : y;
            gained[g] = y;
            cancelled[c] = x;
            k += x != y;
            g += y < x;
            c += x == y;
            i += x <= y;
            j += y <= x;
        }
        for (; i < n; ++i) merged[k++] = into[i];
        for (; j < m; ++j) merged[k++] = gained[g++] = from[j];
        for (std::size_t t = 0; t < g; ++t) ++weight[gained[t]];
        for (std::size_t t = 0; t < c; ++t) --weight[cancelled[t]];
        // copied back rather than swapped, the row's room grown by half when
        // short: a merged row is usually longer, so a swap would allocate anew
        // for nearly every merge
        if (into.capacity() < k) into.reserve(k + k / 2 + 8);
        into.assign(merged.begin(), merged.begin() + static_cast<std::ptrdiff_t>(k));
        const std::uint64_t* src = heavy.data() + static_cast<std::size_t>(a) * heavyWords;
        std::uint64_t* dst = heavy.data() + static_cast<std::size_t>(b) * heavyWords;
        for (std::uint32_t k = 0; k < heavyWords; ++k) dst[k] ^= src[k];
    };
    // below a few thousand rows the dense elimination costs less than merging
    // beyond weight two would
    const std::uint32_t maxMerge = nWork < SmallMatrix ? 2 : MaxMerge;
    for (int sweep = 0; sweep < 40; ++sweep) {
        std::uint32_t merges = 0, drops = 0;
        for (std::uint32_t k = 1; k <= maxMerge; ++k)
            for (std::uint32_t c = 0; c < columns; ++c) {
                // a sweep over 40000 columns of the largest sizes outlasts a
                // checkpoint period
                if (c % 4096 == 0 && poll()) {
                    aborted = true;
                    return {};
                }
                if (weight[c] != k) continue;
                rowsNow(c);   // exactly k rows: the weights are exact
                if (k == 1) {   // a singleton column: its row is in no dependency
                    drop(list[0]);
                    ++drops;
                    continue;
                }
                std::uint32_t a = list[0];
                for (std::uint32_t r : list)
                    if (work[r].size() < work[a].size()) a = r;
                bool light = true;
                for (std::uint32_t r : list) light &= work[r].size() + work[a].size() <= MaxMergedWeight + 2;
                if (!light) continue;
                mergeOf[a] = static_cast<std::uint32_t>(mergeStart.size());
                mergeStart.push_back(static_cast<std::uint32_t>(mergeLog.size()));
                mergeLog.push_back(a);
                for (std::uint32_t b : list) {
                    if (b == a) continue;
                    addInto(b, a);
                    mergeLog.push_back(b);
                }
                drop(a);   // column c goes with it: its weight is 0 now
                ++merges;
            }
        // what is left is not worth another sweep
        if (drops == 0 && merges <= nWork / 256) break;
    }
    // the last merges may have left a column with one row: drop such rows
    for (bool changed = true; changed;) {
        changed = false;
        if (poll()) {   // each pass is a sweep over every column
            aborted = true;
            return {};
        }
        for (std::uint32_t c = 0; c < columns; ++c)
            if (weight[c] == 1) {
                rowsNow(c);
                if (list.size() != 1) continue;
                drop(list[0]);
                changed = true;
            }
    }
    lap(st.Merge);
    // the dense columns: the heavy ones first (all of them: one that lost
    // its rows is a zero row of the transposed matrix, which takes no
    // pivot), then the light ones still met
    std::vector<std::uint32_t> colIndex(columns, None);
    std::uint32_t nCols = nHeavy;
    for (std::uint32_t c = 0; c < columns; ++c)
        if (heavyBit[c] == None && weight[c] > 0) colIndex[c] = nCols++;
    std::vector<std::uint32_t> kept;
    for (std::uint32_t r = 0; r < nWork; ++r)
        if (live[r]) kept.push_back(r);
    // More rows than columns plus a margin only make the elimination longer.
    std::size_t limit = static_cast<std::size_t>(nCols) + want + 64;
    if (kept.size() > limit) kept.resize(limit);
    std::uint32_t nKept = static_cast<std::uint32_t>(kept.size());
    st.DenseRows = nKept;
    st.DenseColumns = nCols;
    st.HeavyColumns = nHeavy;
    if (nKept == 0) return deps;
    std::uint32_t words = (nKept + 63) / 64;
    // the dense matrix is tens of megabytes from about 80 digits: its build
    // outlasts a checkpoint period
    if (poll()) {
        aborted = true;
        return {};
    }
    std::vector<std::uint64_t> m(static_cast<std::size_t>(nCols) * words, 0);
    for (std::uint32_t k = 0; k < nKept; ++k) {
        if (k % 2048 == 0 && poll()) {
            aborted = true;
            return {};
        }
        const std::uint64_t bit = 1ull << (k % 64);
        for (std::uint32_t c : work[kept[k]]) m[static_cast<std::size_t>(colIndex[c]) * words + k / 64] ^= bit;
        const std::uint64_t* bits = heavy.data() + static_cast<std::size_t>(kept[k]) * heavyWords;
        for (std::uint32_t hw = 0; hw < heavyWords; ++hw)
            for (std::uint64_t t = bits[hw]; t; t &= t - 1)
                m[static_cast<std::size_t>(64 * hw + static_cast<std::uint32_t>(__builtin_ctzll(t))) * words + k / 64] ^= bit;
    }
    // Row echelon form, 64 columns (one word w) at a time. Within a panel
    // the pivots are found on a copy of word w of the rows still below the
    // rank (contiguous, reduced eagerly); then the panel's pivot rows are
    // reduced among themselves (Gauss-Jordan on the panel), so each row
    // below takes the pivots its own word w names, their tails are
    // completed, and one pass applies the pivots to the tails of the rows
    // below (split among threads), so the big matrix is streamed once per
    // panel instead of once per pivot.
    std::vector<std::uint32_t> pivotCol;   // pivot column of each echelon row
    std::vector<char> isPivot(nKept, 0);
    // panel: word w of a row as reduced so far; orig: as it was before the panel
    std::vector<std::uint64_t> panel(nCols), take(nCols), orig(nCols);
    std::uint64_t back[64];
    std::uint64_t gatherTable[8][256];
    std::uint32_t rank = 0;
    std::vector<std::uint64_t> table, panelPivotWord;
    std::vector<std::uint8_t> panelPivotBit;
    auto row = [&](std::uint32_t r) { return &m[static_cast<std::size_t>(r) * words]; };
    for (std::uint32_t w = 0; w < words && rank < nCols; ++w) {
        if (poll()) {
            aborted = true;
            return {};
        }
        // The pivots are searched in a window of rows reduced eagerly; a row
        // past the window is reduced by the panel's pivots (in order) only
        // when the window has no row with the next bit, or else in the pass
        // below that updates its tail, shared among the threads.
        std::uint32_t first = rank, end = rank;
        std::vector<std::uint64_t>& pivotWord = panelPivotWord;
        std::vector<std::uint8_t>& pivotBit = panelPivotBit;
        pivotWord.clear();
        pivotBit.clear();
        auto reduce = [&](std::uint32_t o) {   // row o's word w by the pivots so far
            std::uint64_t p = row(o)[w], t = 0;
            orig[o] = p;
            for (std::size_t i = 0; i < pivotWord.size(); ++i) {
                std::uint64_t has = 0 - (p >> pivotBit[i] & 1);
                p ^= pivotWord[i] & has;
                t |= (1ull << i) & has;
            }
            panel[o] = p;
            take[o] = t;
        };
        for (std::uint32_t b = 0; b < 64 && 64 * w + b < nKept && rank < nCols; ++b) {
            std::uint64_t bit = 1ull << b;
            std::uint32_t r = rank;
            for (;;) {
                while (r < end && !(panel[r] & bit)) ++r;
                if (r < end || end == nCols) break;
                std::uint32_t more = std::min(nCols, end + 256);
                for (std::uint32_t o = end; o < more; ++o) reduce(o);
                end = more;
            }
            if (r == end) continue;
            if (r != rank) {
                std::swap_ranges(row(rank) + w + 1, row(rank) + words, row(r) + w + 1);
                std::swap(panel[r], panel[rank]);
                std::swap(take[r], take[rank]);
                std::swap(orig[r], orig[rank]);
            }
            std::uint64_t pw = panel[rank], mark = 1ull << (rank - first);
            // without a branch: whether a row has the bit is a coin toss
            for (std::uint32_t o = rank + 1; o < end; ++o) {
                std::uint64_t has = 0 - (panel[o] >> b & 1);
                panel[o] ^= pw & has;
                take[o] |= mark & has;
            }
            pivotWord.push_back(pw);
            pivotBit.push_back(static_cast<std::uint8_t>(b));
            pivotCol.push_back(64 * w + b);
            isPivot[64 * w + b] = 1;
            ++rank;
        }
        for (std::uint32_t o = first; o < end; ++o) row(o)[w] = panel[o];
        if (rank == first) continue;
        if (w + 1 == words) {
            for (std::uint32_t o = end; o < nCols; ++o) {
                reduce(o);
                row(o)[w] = panel[o];
            }
            continue;
        }
        // Gauss-Jordan within the panel: each pivot row's word w is cleared
        // at the later pivots' bits too (back[i]: the later pivot rows row i
        // takes; its tail follows in the stripes below). Then a row below
        // takes exactly the pivots whose bits its word w had before the
        // panel: its take is a gather of those bits (by byte tables), not a
        // chain of steps through the pivots.
        std::uint32_t pivots = rank - first, below = nCols - rank, tail = words - w - 1;
        std::fill(back, back + pivots, 0);
        for (std::uint32_t j = pivots; j-- > 1;) {
            const std::uint64_t pj = panel[first + j];
            for (std::uint32_t i = 0; i < j; ++i) {
                std::uint64_t has = 0 - (panel[first + i] >> pivotBit[j] & 1);
                panel[first + i] ^= pj & has;
                back[i] |= (1ull << j) & has;
            }
        }
        for (std::uint32_t i = 0; i < pivots; ++i) row(first + i)[w] = panel[first + i];
        {
            std::uint64_t pivotOf[64] = {};
            for (std::uint32_t i = 0; i < pivots; ++i) pivotOf[pivotBit[i]] = 1ull << i;
            for (std::uint32_t q = 0; q < 8; ++q) {
                gatherTable[q][0] = 0;
                for (std::uint32_t v = 1; v < 256; ++v)
                    gatherTable[q][v] = gatherTable[q][v & (v - 1)] | pivotOf[8 * q + static_cast<std::uint32_t>(__builtin_ctz(v))];
            }
        }
        auto gather = [&](std::uint64_t v) {
            std::uint64_t t = 0;
            for (std::uint32_t q = 0; q < 8; ++q) t |= gatherTable[q][(v >> (8 * q)) & 255];
            return t;
        };
        // the window's other rows (their word w is zero now)
        for (std::uint32_t o = rank; o < end; ++o) {
            take[o] = gather(orig[o]);
            row(o)[w] = 0;
        }
        // The rest of the panel, in two steps whose items are independent:
        // first the rows past the window gather their takes, and, stripe by
        // stripe of the tail (the words from w + 1), the panel's pivot rows
        // take their earlier panel pivots in order, then the later ones
        // (Gauss-Jordan, latest first), and then, Four Russians, the pivot
        // rows in groups of eight have each group's 256 sums in a table. Then
        // every row below takes one table row per group (all groups in one
        // pass over its tail) instead of one pivot row per set bit.
        std::uint32_t groups = (pivots + 7) / 8;
        bool tables = below >= 256;
        if (tables) table.resize(static_cast<std::size_t>(groups) * 256 * tail);
        auto reduceRows = [&](std::uint32_t from, std::uint32_t to) {
            for (std::uint32_t o = std::max(from, end); o < to; ++o) {
                take[o] = gather(row(o)[w]);
                row(o)[w] = 0;
            }
        };
        // words k0 .. k1 - 1 of the tail (counted from word w + 1)
        auto stripe = [&](std::uint32_t k0, std::uint32_t k1) {
            for (std::uint32_t i = first; i < rank; ++i)
                for (std::uint64_t t = take[i]; t; t &= t - 1) {
                    const std::uint64_t* src = row(first + static_cast<std::uint32_t>(__builtin_ctzll(t))) + w + 1;
                    std::uint64_t* dst = row(i) + w + 1;
                    for (std::uint32_t k = k0; k < k1; ++k) dst[k] ^= src[k];
                }
            for (std::uint32_t i = pivots; i-- > 0;)
                for (std::uint64_t t = back[i]; t; t &= t - 1) {
                    const std::uint64_t* src = row(first + static_cast<std::uint32_t>(__builtin_ctzll(t))) + w + 1;
                    std::uint64_t* dst = row(first + i) + w + 1;
                    for (std::uint32_t k = k0; k < k1; ++k) dst[k] ^= src[k];
                }
            if (!tables) return;
            for (std::uint32_t g = 0; g < groups; ++g) {
                std::uint64_t* base = &table[static_cast<std::size_t>(g) * 256 * tail];
                std::fill(base + k0, base + k1, 0);
                std::uint32_t count = std::min<std::uint32_t>(8, pivots - 8 * g);
                for (std::uint32_t m = 1; m < (1u << count); ++m) {
                    const std::uint64_t* prev = base + static_cast<std::size_t>(m & (m - 1)) * tail;
                    const std::uint64_t* src = row(first + 8 * g + static_cast<std::uint32_t>(__builtin_ctz(m))) + w + 1;
                    std::uint64_t* dst = base + static_cast<std::size_t>(m) * tail;
                    for (std::uint32_t k = k0; k < k1; ++k) dst[k] = prev[k] ^ src[k];
                }
            }
        };
        auto apply = [&](std::uint32_t from, std::uint32_t to) {
            for (std::uint32_t o = from; o < to; ++o) {
                std::uint64_t* dst = row(o) + w + 1;
                if (!tables) {
                    for (std::uint64_t t = take[o]; t; t &= t - 1) {
                        const std::uint64_t* src = row(first + static_cast<std::uint32_t>(__builtin_ctzll(t))) + w + 1;
                        for (std::uint32_t k = 0; k < tail; ++k) dst[k] ^= src[k];
                    }
                    continue;
                }
                // the groups' table rows (row 0 of a table is zero), four at a
                // time, so the row's tail is read and written twice, not eight times
                const std::uint64_t* src[8];
                for (std::uint32_t g = 0; g < 8; ++g) {
                    std::uint32_t m = g < groups ? static_cast<std::uint32_t>(take[o] >> (8 * g)) & 255 : 0;
                    src[g] = &table[(static_cast<std::size_t>(g < groups ? g : 0) * 256 + m) * tail];
                }
                for (std::uint32_t k = 0; k < tail; ++k) dst[k] ^= src[0][k] ^ src[1][k] ^ src[2][k] ^ src[3][k];
                if (groups > 4)
                    for (std::uint32_t k = 0; k < tail; ++k) dst[k] ^= src[4][k] ^ src[5][k] ^ src[6][k] ^ src[7][k];
            }
        };
        std::uint64_t effort = static_cast<std::uint64_t>(below) * tail * groups;
        if (team.Size() == 1 || effort < shareFrom) {   // in slices, so the caller's checkpoints keep coming
            reduceRows(end, nCols);
            stripe(0, tail);
            for (std::uint32_t o = rank; o < nCols; o += 1024) {
                apply(o, std::min(nCols, o + 1024));
                if (poll()) {
                    aborted = true;
                    return {};
                }
            }
        } else {
            ++st.SharedPanels;
            // items dealt out in turn (rows past the window, then stripes,
            // then the rows below); the caller polls between its own
            constexpr std::uint32_t RowSlice = 256;
            const std::uint32_t width = std::max<std::uint32_t>(8, (tail + 2 * team.Size() - 1) / (2 * team.Size()));
            const std::uint32_t reduceItems = (nCols - end + RowSlice - 1) / RowSlice;
            const std::uint32_t items = reduceItems + (tail + width - 1) / width;
            std::atomic<bool> stop{false};
            std::atomic<std::uint32_t> next{0};
            team.Run([&](bool caller) {
                while (!stop.load(std::memory_order_relaxed)) {
                    std::uint32_t i = next.fetch_add(1, std::memory_order_relaxed);
                    if (i >= items) return;
                    if (i < reduceItems) reduceRows(end + i * RowSlice, std::min(nCols, end + (i + 1) * RowSlice));
                    else stripe((i - reduceItems) * width, std::min(tail, (i - reduceItems + 1) * width));
                    if (caller && poll()) stop = true;
                }
            });
            std::atomic<std::uint32_t> nextSlice{rank};
            if (!stop)
                team.Run([&](bool caller) {
                    while (!stop.load(std::memory_order_relaxed)) {
                        std::uint32_t o = nextSlice.fetch_add(128, std::memory_order_relaxed);
                        if (o >= nCols) return;
                        apply(o, std::min(nCols, o + 128));
                        if (caller && poll()) stop = true;
                    }
                });
            if (stop) {
                aborted = true;
                return {};
            }
        }
    }
    lap(st.Dense);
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
    // Rows are met with falling pivot columns, so once a row's pivot lies
    // below word k every x of word k is final: then its 8 byte groups'
    // 256 sums each go into a table, and a later row takes one entry per
    // byte of its word k instead of one x per set bit (half the bits are set).
    std::vector<std::uint64_t> sums(static_cast<std::size_t>(words) * 8 * 256);
    std::uint32_t tabled = words;   // words from here on have their tables
    auto tabulate = [&](std::uint32_t k) {
        for (std::uint32_t g = 0; g < 8; ++g) {
            std::uint64_t* t = &sums[(static_cast<std::size_t>(k) * 8 + g) * 256];
            t[0] = 0;
            for (std::uint32_t m = 1; m < 256; ++m) {
                std::uint32_t c = 64 * k + 8 * g + static_cast<std::uint32_t>(__builtin_ctz(m));
                t[m] = t[m & (m - 1)] ^ (c < nKept ? x[c] : 0);
            }
        }
    };
    // words k0 .. k1 - 1 of row r through their tables
    auto tableSum = [&](std::uint32_t r, std::uint32_t k0, std::uint32_t k1) {
        const std::uint64_t* pr = row(r);
        std::uint64_t acc = 0;
        for (std::uint32_t k = k0; k < k1; ++k) {
            const std::uint64_t* t = &sums[static_cast<std::size_t>(k) * 8 * 256];
            for (std::uint64_t bits = pr[k]; bits; bits >>= 8, t += 256) acc ^= t[bits & 255];
        }
        return acc;
    };
    // row r's x from its pivot word's later entries, its words up to k1
    // (tabled as needed) and what the words from k1 on gave (acc)
    auto solve = [&](std::uint32_t r, std::uint32_t k1, std::uint64_t acc) {
        std::uint32_t pc = pivotCol[r], kw = pc / 64;
        while (tabled > kw + 1) tabulate(--tabled);
        const std::uint64_t* pr = row(r);
        // entries after the pivot only
        for (std::uint64_t bits = pr[kw] & ~((2ull << (pc % 64)) - 1); bits; bits &= bits - 1)
            acc ^= x[64 * kw + static_cast<std::uint32_t>(__builtin_ctzll(bits))];
        x[pc] = acc ^ tableSum(r, kw + 1, k1);
    };
    // A team's step costs a wake of its helpers (tens of microseconds on a
    // busy machine) and the group's part in turn stays: on 9 threads the
    // steps paid from about 4096 rows of 64 words (70 digits), not at 60-65;
    // the bound follows the panels' sharing bound (tests share smaller ones).
    const bool backOnTeam = team.Size() > 1 && words >= 2 * BackGroup &&
                            static_cast<std::uint64_t>(rank) * words >= shareFrom / 16;
    if (!backOnTeam) {
        for (std::uint32_t r = rank; r-- > 0;) {
            if (r % 512 == 0 && poll()) {
                aborted = true;
                return {};
            }
            solve(r, words, 0);
        }
    } else {
        // On a team, by groups of BackGroup words from the last: the rows
        // whose pivots lie in the group are solved in turn (their later
        // groups' share already in acc), then every earlier row adds the
        // group's share (one cache line of its row per group), the rows
        // split among the threads. The same lookups as in turn, but all
        // of them except those within a group shared.
        std::vector<std::uint64_t> acc(rank, 0);
        auto firstRow = [&](std::uint32_t k) {   // the first echelon row with its pivot in word k or later
            return static_cast<std::uint32_t>(std::lower_bound(pivotCol.begin(), pivotCol.end(), 64 * k) - pivotCol.begin());
        };
        for (std::uint32_t k1 = words; k1 > 0;) {
            const std::uint32_t k0 = k1 > BackGroup ? k1 - BackGroup : 0;
            const std::uint32_t lo = firstRow(k0), hi = firstRow(k1);
            for (std::uint32_t r = hi; r-- > lo;) {
                if (r % 512 == 0 && poll()) {
                    aborted = true;
                    return {};
                }
                solve(r, k1, acc[r]);
            }
            while (tabled > k0) tabulate(--tabled);
            std::atomic<std::uint32_t> next{0};
            std::atomic<bool> stop{false};
            if (lo > 0)
                team.Run([&](bool caller) {
                    while (!stop.load(std::memory_order_relaxed)) {
                        const std::uint32_t from = next.fetch_add(512, std::memory_order_relaxed);
                        if (from >= lo) return;
                        for (std::uint32_t r = from; r < std::min(lo, from + 512); ++r) acc[r] ^= tableSum(r, k0, k1);
                        if (caller && poll()) stop = true;
                    }
                });
            if (stop) {
                aborted = true;
                return {};
            }
            k1 = k0;
        }
    }
    // undo the merges, latest first: a dropped row is in a dependency as
    // often as the rows it was added to are
    std::vector<std::uint64_t> share(nWork, 0);
    for (std::uint32_t c = 0; c < nKept; ++c) share[kept[c]] = x[c];
    mergeStart.push_back(static_cast<std::uint32_t>(mergeLog.size()));
    for (std::size_t j = mergeStart.size() - 1; j-- > 0;) {
        std::uint64_t acc = 0;
        for (std::uint32_t i = mergeStart[j] + 1; i < mergeStart[j + 1]; ++i) acc ^= share[mergeLog[i]];
        share[mergeLog[mergeStart[j]]] ^= acc;
    }
    // one pass over the rows, each row to the dependencies of its set bits
    // (workRow ascends, so each dependency's rows do too)
    // (on a team each thread makes whole dependencies, one pass over the
    // shares for each); each dependency's room counted first, so the
    // thousands of appends to 64 lists never reallocate
    deps.resize(freeCols.size());
    const std::uint32_t nDeps = static_cast<std::uint32_t>(deps.size());
    // (on a team from about 16384 rows, 75 digits, as measured on 9 threads)
    const bool depsOnTeam = team.Size() > 1 && static_cast<std::uint64_t>(nWork) * 64 >= shareFrom / 4;
    if (!depsOnTeam) {
        std::uint32_t count[64] = {};
        for (std::uint32_t r = 0; r < nWork; ++r)
            for (std::uint64_t bits = share[r]; bits; bits &= bits - 1) ++count[__builtin_ctzll(bits)];
        for (std::uint32_t t = 0; t < nDeps; ++t) deps[t].reserve(count[t]);
        for (std::uint32_t r = 0; r < nWork; ++r)
            for (std::uint64_t bits = share[r]; bits; bits &= bits - 1)
                deps[static_cast<std::size_t>(__builtin_ctzll(bits))].push_back(workRow[r]);
    } else {
        std::atomic<std::uint32_t> next{0};
        team.Run([&](bool) {
            for (std::uint32_t t; (t = next.fetch_add(1, std::memory_order_relaxed)) < nDeps;) {
                std::size_t count = 0;
                for (std::uint32_t r = 0; r < nWork; ++r) count += share[r] >> t & 1;
                deps[t].reserve(count);
                for (std::uint32_t r = 0; r < nWork; ++r)
                    if (share[r] >> t & 1) deps[t].push_back(workRow[r]);
            }
        });
    }
    lap(st.Back);
    return deps;
}

// The linear algebra alone, on the matrix of a real sieve run: sieves one
// benchmark number once (or reads the rows a run before saved), then times
// the dependency search on the given thread counts, phase by phase, and
// checks every dependency sums to zero.
//
//   qs_matrix DIGITS INDEX ROWSFILE [REPS [THREADS...]]
// ROWSFILE is written when missing, read otherwise.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/qs/QsBenchSupport.h"
#include "qs/QsSplit.h"

namespace {

using TRows = std::vector<std::vector<std::uint32_t>>;

// Reads back what Save wrote: 32-bit words in the machine's own byte order, first the column
// count, then the row count, then for each row its length and its column indexes. A row with
// columns 0, 3 and 7 is stored as 3, 0, 3, 7. A missing file gives false, which sends main to the
// sieve.
bool Load(const char* path, TRows& rows, std::uint32_t& columns) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::uint32_t count = 0;
    bool ok = std::fread(&columns, 4, 1, f) == 1 && std::fread(&count, 4, 1, f) == 1;
    rows.assign(count, {});
    for (auto& r : rows) {
        std::uint32_t w = 0;
        ok = ok && std::fread(&w, 4, 1, f) == 1;
        r.resize(w);
        ok = ok && std::fread(r.data(), 4, w, f) == w;
    }
    std::fclose(f);
    return ok;
}

// The order and width of the fields must match Load. A path that can't be opened is passed over
// silently, since the rows in memory still serve this run.
void Save(const char* path, const TRows& rows, std::uint32_t columns) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return;
    std::uint32_t count = static_cast<std::uint32_t>(rows.size());
    std::fwrite(&columns, 4, 1, f);
    std::fwrite(&count, 4, 1, f);
    for (const auto& r : rows) {
        std::uint32_t w = static_cast<std::uint32_t>(r.size());
        std::fwrite(&w, 4, 1, f);
        std::fwrite(r.data(), 4, w, f);
    }
    std::fclose(f);
}

// Takes a copy, so sorting leaves the caller's order alone. An even count gives the upper of the
// two middle values: of 1, 2, 3, 4 it returns 3.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: qs_matrix DIGITS INDEX ROWSFILE [REPS [THREADS...]]\n");
        return 64;
    }
    unsigned digits = static_cast<unsigned>(std::atoi(argv[1]));
    unsigned index = static_cast<unsigned>(std::atoi(argv[2]));
    unsigned reps = argc > 4 ? static_cast<unsigned>(std::atoi(argv[4])) : 5;
    std::vector<std::uint32_t> threads;
    for (int a = 5; a < argc; ++a) threads.push_back(static_cast<std::uint32_t>(std::atoi(argv[a])));
    if (threads.empty()) threads.push_back(1);
    TRows rows;
    std::uint32_t columns = 0;
    // Once the file loads, its rows alone decide what is measured; DIGITS and INDEX then only
    // label the output, so another number needs another file name.
    if (!Load(argv[3], rows, columns)) {
        TBigInt n = BenchSemiprime(digits, index), factor;
        TQsRequest request;
        // The sieve runs on the last thread count listed: with 1 2 8 it uses 8.
        request.Threads = threads.back();
        TQsBenchHost host;
        QsSplit(n, request, host, factor, nullptr,
                [&](const TQsContext& ctx, const TQsGather& gather, const TRows& units, const TRows&) {
                    // Keeps the rows of the first call that delivers some.
                    if (!rows.empty()) return;
                    columns = static_cast<std::uint32_t>(ctx.Fb.Prime.size()) + 1;
                    for (const auto& u : units) rows.push_back(QsOddColumns(gather, u));
                });
        Save(argv[3], rows, columns);
    }
    std::printf("%u#%u: %zu rows, %u columns\n", digits, index, rows.size(), columns);
    std::printf("%3s %7s %7s %7s %7s %7s %11s %4s\n", "thr", "total", "filter", "merge", "dense", "back", "dense size", "deps");
    auto never = [] { return false; };
    for (std::uint32_t t : threads) {
        std::vector<double> total, filter, merge, dense, back;
        TQsMatrixStats st;
        std::size_t found = 0;
        for (unsigned r = 0; r < reps; ++r) {
            bool aborted = false;
            auto t0 = std::chrono::steady_clock::now();
            auto deps = QsFindDependencies(rows, columns, 64, never, aborted, t, &st);
            total.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            filter.push_back(st.Filter);
            merge.push_back(st.Merge);
            dense.push_back(st.Dense);
            back.push_back(st.Back);
            found = deps.size();
            // The check runs after the clock has been read, so it adds nothing to the times.
            std::vector<char> parity(columns);
            for (const auto& d : deps) {
                std::fill(parity.begin(), parity.end(), 0);
                // Each column flips once per row holding it, so even counts cancel: rows {0,3},
                // {3,5} and {0,5} leave every parity at 0.
                for (std::uint32_t i : d)
                    for (std::uint32_t c : rows[i]) parity[c] ^= 1;
                // An empty dependency would pass the parity test trivially, so it is rejected
                // separately.
                if (std::count(parity.begin(), parity.end(), 1) || d.empty()) {
                    std::fprintf(stderr, "a dependency does not sum to zero\n");
                    return 1;
                }
            }
        }
        // Each phase has its own median, possibly from different repetitions, so the phases need
        // not add up to the total. The sizes and counts come from the last repetition.
        std::printf("%3u %7.4f %7.4f %7.4f %7.4f %7.4f %5ux%-5u %4zu heavy %u shared %u\n", t, Median(total), Median(filter),
                    Median(merge), Median(dense), Median(back), st.DenseRows, st.DenseColumns, found, st.HeavyColumns, st.SharedPanels);
    }
    return 0;
}

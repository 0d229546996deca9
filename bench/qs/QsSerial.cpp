// The part of a sieve call that no worker shares, measured phase by phase:
// the context's build, the tail (from enough relations until every worker
// has returned), the matrix rows, the singleton filter, the structured and
// the dense elimination, the back substitution and the square roots. Each
// phase is the median wall time over the repetitions; "serial" is the sum of
// the phases outside the sieving, "sieve" the wall time of the sieving alone.
//
//   qs_serial DIGITS [INDEX [THREADS [REPS]]]   (INDEX -1: both numbers)
//
// QS_SERIAL_POOL=1: every call on one pool kept for all of them, as the
// calls of a run share the run's pool (its threads started by the first
// call, so the median over three or more repetitions leaves that out).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/qs/QsBenchSupport.h"
#include "qs/QsSplit.h"
#include "run/WorkerPool.h"

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: qs_serial DIGITS [INDEX [THREADS [REPS]]]\n");
        return 64;
    }
    unsigned digits = static_cast<unsigned>(std::atoi(argv[1]));
    int only = argc > 2 ? std::atoi(argv[2]) : -1;
    std::uint32_t threads = argc > 3 ? static_cast<std::uint32_t>(std::atoi(argv[3])) : 1;
    unsigned reps = argc > 4 ? static_cast<unsigned>(std::atoi(argv[4])) : 3;
    std::printf("%-6s %3s %7s %7s %7s %7s %7s %7s %7s %7s %7s %7s %7s %11s %7s %5s\n", "n", "thr", "total", "sieve", "serial",
                "prep", "tail", "units", "filter", "merge", "dense", "back", "sqrt", "dense size", "polys", "dups");
    // polys: polynomials sieved over all threads; dups: duplicate relations
    std::unique_ptr<TWorkerPool> pool;
    if (const char* kept = std::getenv("QS_SERIAL_POOL"); kept && std::atoi(kept) != 0)
        pool = std::make_unique<TWorkerPool>(threads);
    for (unsigned index = 0; index < 2; ++index) {
        if (only >= 0 && index != static_cast<unsigned>(only)) continue;
        TBigInt n = BenchSemiprime(digits, index);
        std::vector<double> total, sieve, serial, prep, tail, units, filter, merge, dense, back, root;
        TQsReport rep;
        for (unsigned r = 0; r < reps; ++r) {
            TQsRequest request;
            request.Threads = threads;
            request.Pool = pool.get();
            TQsBenchHost host;
            TBigInt factor;
            auto t0 = std::chrono::steady_clock::now();
            TSplitOutcome outcome = QsSplit(n, request, host, factor, &rep, nullptr);
            double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (outcome != spFactor) {
                std::fprintf(stderr, "%u#%u: no factor\n", digits, index);
                return 1;
            }
            total.push_back(t);
            sieve.push_back(rep.SieveSeconds - rep.TailSeconds);
            prep.push_back(rep.PrepareSeconds);
            tail.push_back(rep.TailSeconds);
            units.push_back(rep.UnitsSeconds);
            filter.push_back(rep.Matrix.Filter);
            merge.push_back(rep.Matrix.Merge);
            dense.push_back(rep.Matrix.Dense);
            back.push_back(rep.Matrix.Back);
            root.push_back(rep.SquareRootSeconds);
            serial.push_back(rep.PrepareSeconds + rep.TailSeconds + rep.AlgebraSeconds);
        }
        std::printf("%2u#%-3u %3u %7.4f %7.4f %7.4f %7.4f %7.4f %7.4f %7.4f %7.4f %7.4f %7.4f %7.4f %5ux%-5u %7llu %5llu\n", digits,
                    index, threads, Median(total), Median(sieve), Median(serial), Median(prep), Median(tail),
                    Median(units), Median(filter), Median(merge), Median(dense), Median(back), Median(root),
                    rep.Matrix.DenseRows, rep.Matrix.DenseColumns, static_cast<unsigned long long>(rep.Work.Polynomials),
                    static_cast<unsigned long long>(rep.Duplicates));
    }
    return 0;
}

// Parameter tuning by measurement: factors fixed-seed balanced semiprimes of
// one size with a table row given on the command line (or the table's own)
// and prints the time and the sieve's own accounting for each.
//
//   qs_tune DIGITS [COUNT [FB BLOCKS LPFACTOR SMALL SLACK [THREADS [DOUBLE]]]]
// Environment: QS_TUNE_BUCKET=P moves the bucket bound to P, QS_TUNE_DLPEXP=E
// splits two-large-prime cofactors only below the bound to the power E. The
// time is given as wall and as processor time (all threads of the process):
// on a shared machine the processor time compares settings more fairly.
#include <gmp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "qs/QsSplit.h"
#include "bench/qs/QsBenchSupport.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: qs_tune DIGITS [COUNT [FB BLOCKS LPFACTOR SMALL SLACK [THREADS]]]\n");
        return 64;
    }
    unsigned digits = static_cast<unsigned>(std::atoi(argv[1]));
    unsigned count = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 2;
    TQsRequest req;
    req.Threads = 1;
    if (argc > 7) {
        req.Params = QsParamsFor(digits);
        req.Params.FactorBaseSize = static_cast<std::uint32_t>(std::atoi(argv[3]));
        req.Params.Blocks = static_cast<std::uint32_t>(std::atoi(argv[4]));
        req.Params.LargePrimeFactor = static_cast<std::uint32_t>(std::atoi(argv[5]));
        req.Params.SmallPrimeLimit = static_cast<std::uint32_t>(std::atoi(argv[6]));
        req.Params.ThresholdSlack = std::atof(argv[7]);
    }
    if (const char* b = std::getenv("QS_TUNE_BUCKET")) {
        if (!req.Params.Digits) req.Params = QsParamsFor(digits);
        req.Params.BucketPrimeMin = static_cast<std::uint32_t>(std::atoi(b));
    }
    if (const char* e = std::getenv("QS_TUNE_DLPEXP")) {
        if (!req.Params.Digits) req.Params = QsParamsFor(digits);
        req.Params.DoubleLargeExponent = std::atof(e);
    }
    if (const char* a = std::getenv("QS_TUNE_APRIMES")) {
        if (!req.Params.Digits) req.Params = QsParamsFor(digits);
        req.Params.APrimes = static_cast<std::uint32_t>(std::atoi(a));
    }
    if (argc > 9) req.Params.DoubleLarge = std::atoi(argv[9]) != 0;
    if (argc > 8) req.Threads = static_cast<std::uint32_t>(std::atoi(argv[8]));
    double total = 0, totalCpu = 0;
    for (unsigned i = 0; i < count; ++i) {
        TBigInt n = BenchSemiprime(digits, i);
        TBigInt f;
        // the longest stretch the caller's thread went without a checkpoint
        class TGapHost : public TSplitHost {
        public:
            bool Checkpoint(const TSplitProgress& p) override {
                auto now = std::chrono::steady_clock::now();
                double gap = std::chrono::duration<double>(now - Last).count();
                if (Seen && gap > MaxGap) {
                    MaxGap = gap;
                    GapEnd = std::chrono::duration<double>(now - Start).count();
                    GapFrom = LastStage;
                    GapTo = p.Stage;
                }
                if (Seen && LastStage == p.Stage && p.Stage < 8) StageGap[p.Stage] = std::max(StageGap[p.Stage], gap);
                Seen = true;
                Last = now;
                LastStage = p.Stage;
                return false;
            }
            int LastStage = 0, GapFrom = 0, GapTo = 0;
            std::chrono::steady_clock::time_point Last, Start = std::chrono::steady_clock::now();
            double GapEnd = 0;   // seconds into the run
            double StageGap[8] = {};   // the longest gap within each stage
            bool Seen = false;
            double MaxGap = 0;
        } host;
        TQsReport rep;
        auto t0 = std::chrono::steady_clock::now();
        std::clock_t c0 = std::clock();
        TSplitOutcome o = QsSplit(n, req, host, f, &rep, nullptr);
        double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        double cpu = static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
        total += t;
        totalCpu += cpu;
        std::printf("%u#%u %s %.3fs cpu %.3fs k=%u fb=%u M=%u rel=%llu full=%llu part=%llu dbl=%llu polys=%llu cand=%llu "
                    "roots+buckets %.3f sieve %.3f cand %.3f algebra %.4f (matrix %.4f) rows=%u longest checkpoint gap %.1f ms (stage %d to %d, ending %.2f s into the run, the algebra from %.2f s; longest within the sieve %.1f ms, the algebra %.1f ms)\n",
                    digits, i, o == spFactor ? "ok" : "FAIL", t, cpu, rep.Multiplier, rep.Params.FactorBaseSize,
                    rep.Params.Blocks, (unsigned long long)rep.Relations, (unsigned long long)rep.Fulls,
                    (unsigned long long)rep.Partials, (unsigned long long)rep.Doubles, (unsigned long long)rep.Work.Polynomials,
                    (unsigned long long)rep.Work.CandidateCount, rep.Work.RootsAndBuckets, rep.Work.Sieve,
                    rep.Work.Candidates, rep.AlgebraSeconds, rep.MatrixSeconds, rep.MatrixRows, 1000 * host.MaxGap, host.GapFrom, host.GapTo, host.GapEnd, t - rep.AlgebraSeconds,
                    1000 * host.StageGap[TSplitProgress::stSieve], 1000 * host.StageGap[TSplitProgress::stAlgebra]);
    }
    std::printf("mean %.3fs cpu %.3fs\n", total / count, totalCpu / count);
    return 0;
}

// The sieve's own work at a fixed amount: one siever on one thread sieves a
// given number of A values (each with all its polynomials) for a benchmark
// number and prints the processor time and what it found. The same seed gives
// the same A values, so two builds do the same work; runs of a few seconds
// alternated between builds (bench/qs/qs_abab.py) compare them on a machine
// whose load drifts over minutes, where whole factorisations take too long to
// alternate often.
//
//   qs_sieve_time DIGITS [INDEX [AS]]
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "bench/qs/QsBenchSupport.h"
#include "qs/QsSieve.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: qs_sieve_time DIGITS [INDEX [AS]]\n");
        return 64;
    }
    const unsigned digits = static_cast<unsigned>(std::atoi(argv[1]));
    const unsigned index = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 0;
    const unsigned as = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 20;
    TQsContext ctx;
    if (QsPrepare(BenchSemiprime(digits, index), QsParamsFor(digits), ctx) != 0) return 1;
    TQsSiever siever(ctx, 1);
    std::atomic<bool> stop{false};
    std::uint64_t relations = 0, partials = 0;
    timespec t0{}, t1{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t0);
    for (unsigned a = 0; a < as; ++a)
        siever.SieveOneA(stop, [&](std::vector<TQsRelation>& batch) {
            for (const TQsRelation& r : batch) (r.Large == 1 ? relations : partials) += 1;
        });
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t1);
    const double cpu = static_cast<double>(t1.tv_sec - t0.tv_sec) + 1e-9 * static_cast<double>(t1.tv_nsec - t0.tv_nsec);
    std::printf("%ud/%u as=%u cpu %.4fs full=%llu partial=%llu polys=%llu cand=%llu roots+buckets %.3f sieve %.3f cand %.3f\n",
                digits, index, as, cpu, (unsigned long long)relations, (unsigned long long)partials,
                (unsigned long long)siever.Stats.Polynomials, (unsigned long long)siever.Stats.CandidateCount,
                siever.Stats.RootsAndBuckets, siever.Stats.Sieve, siever.Stats.Candidates);
    return 0;
}

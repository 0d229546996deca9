// The sieve at the sizes where its start-up counts (30-50 digits), beside
// PARI's factorint(N, 4) and, for the fast mode's plan, beside the project's
// own curves. Each size takes several balanced semiprimes
// (bench/qs/QsBenchSupport.h), each factored several times on one thread;
// the table gives, per size, the median processor time of a call over all
// numbers and repetitions, and the ratios.
//
//   bench_qs_small [--benchmark_filter=...]
//   bench_qs_small --profile DIGITS CALLS   (the sieve only, for perf record)
// Environment: QS_SMALL_DIGITS="35,40" the sizes (default 30,35,40,45,50),
// QS_SMALL_COUNT the semiprimes per size (default 6), QS_SMALL_REPS the
// repetitions (default 3), QS_SMALL_ECM=1 adds the curves (one thread, run
// until they split the number) to the table.
#include <benchmark/benchmark.h>
#include <pari/pari.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/qs/QsBenchSupport.h"
#include "ecm/EcmSplit.h"
#include "qs/QsSplit.h"

namespace {

constexpr long kSkipRho = 4;

double ProcessCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + 1e-6 * (u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// (digits, engine) -> processor seconds of every call
std::map<std::pair<unsigned, std::string>, std::vector<double>> Cpu;
// (digits) -> the sieve's context build and algebra, wall seconds of every call
std::map<unsigned, std::vector<double>> Prepare, Algebra;

// One call of the sieve on one thread; returns its processor seconds.
double QsOnce(const TBigInt& n, TQsReport* report = nullptr) {
    TQsRequest request;
    request.Threads = 1;
    TBigInt factor;
    TQsBenchHost host;
    TQsReport local;
    double c0 = ProcessCpu();
    TSplitOutcome outcome = QsSplit(n, request, host, factor, report ? report : &local, nullptr);
    double t = ProcessCpu() - c0;
    if (outcome != spFactor) std::fprintf(stderr, "the sieve found no factor\n");
    return t;
}

void RunQs(benchmark::State& state, unsigned digits, unsigned count) {
    std::vector<TBigInt> numbers;
    for (unsigned i = 0; i < count; ++i) numbers.push_back(BenchSemiprime(digits, i));
    for (auto _ : state) {
        double total = 0;
        for (const TBigInt& n : numbers) {
            TQsReport report;
            double t = QsOnce(n, &report);
            Cpu[{digits, "qs"}].push_back(t);
            Prepare[digits].push_back(report.PrepareSeconds);
            Algebra[digits].push_back(report.AlgebraSeconds);
            total += t;
        }
        state.SetIterationTime(total / count);
    }
}

void RunPari(benchmark::State& state, unsigned digits, unsigned count) {
    std::vector<std::string> numbers;
    for (unsigned i = 0; i < count; ++i) {
        numbers.emplace_back();
        BigToDecimal(BenchSemiprime(digits, i), numbers.back());
    }
    for (auto _ : state) {
        double total = 0;
        for (const std::string& text : numbers) {
            pari_sp top = avma;
            double c0 = ProcessCpu();
            GEN f = factorint(strtoi(text.c_str()), kSkipRho);
            double t = ProcessCpu() - c0;
            if (lg(gel(f, 1)) != 3) state.SkipWithError("not two primes");
            set_avma(top);
            Cpu[{digits, "pari"}].push_back(t);
            total += t;
        }
        state.SetIterationTime(total / count);
    }
}

// The curves on one thread, run until they split the number: the schedule
// for factors of up to half the digits, its levels repeated with fresh
// curves until one finds the factor.
void RunEcm(benchmark::State& state, unsigned digits, unsigned count) {
    std::vector<TBigInt> numbers;
    for (unsigned i = 0; i < count; ++i) numbers.push_back(BenchSemiprime(digits, i));
    std::uint64_t seed = 1;
    for (auto _ : state) {
        double total = 0;
        for (const TBigInt& n : numbers) {
            double c0 = ProcessCpu();
            TBigInt factor;
            TQsBenchHost host;
            for (;;) {
                TEcmRequest request = EcmRequestDigits((digits + 1) / 2, 0, 1);
                request.Seed = seed++;
                if (EcmSplit(n, request, host, factor) == spFactor) break;
            }
            double t = ProcessCpu() - c0;
            Cpu[{digits, "ecm"}].push_back(t);
            total += t;
        }
        state.SetIterationTime(total / count);
    }
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

unsigned EnvOr(const char* name, unsigned fallback) {
    const char* v = std::getenv(name);
    return v ? static_cast<unsigned>(std::atoi(v)) : fallback;
}

// Calls the sieve `calls` times over the semiprimes of one size.
int Profile(unsigned digits, unsigned calls) {
    std::vector<TBigInt> numbers;
    for (unsigned i = 0; i < 8; ++i) numbers.push_back(BenchSemiprime(digits, i));
    double total = 0;
    for (unsigned c = 0; c < calls; ++c) total += QsOnce(numbers[c % numbers.size()]);
    std::printf("%u calls at %u digits: %.4f s of processor time per call\n", calls, digits, total / calls);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--profile")
        return Profile(static_cast<unsigned>(std::atoi(argv[2])), static_cast<unsigned>(std::atoi(argv[3])));
    pari_init_opts(std::size_t{64} << 20, 1ul << 20, INIT_DFTm | INIT_noINTGMPm);
    std::vector<unsigned> sizes = {30, 35, 40, 45, 50};
    if (const char* only = std::getenv("QS_SMALL_DIGITS")) {
        sizes.clear();
        std::stringstream in(only);
        for (std::string item; std::getline(in, item, ',');) sizes.push_back(static_cast<unsigned>(std::stoul(item)));
    }
    const unsigned count = EnvOr("QS_SMALL_COUNT", 6), reps = EnvOr("QS_SMALL_REPS", 3);
    const bool ecm = EnvOr("QS_SMALL_ECM", 0) != 0;
    for (unsigned d : sizes) {
        std::string tag = std::to_string(d) + "d";
        benchmark::RegisterBenchmark(("qs_small_1thread/" + tag).c_str(), RunQs, d, count)
            ->Iterations(1)->Repetitions(reps)->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("pari_small/" + tag).c_str(), RunPari, d, count)
            ->Iterations(1)->Repetitions(reps)->UseManualTime()->Unit(benchmark::kMillisecond);
        if (ecm)
            benchmark::RegisterBenchmark(("ecm_small_1thread/" + tag).c_str(), RunEcm, d, count)
                ->Iterations(1)->Repetitions(reps)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%u semiprimes per size, %u repetitions; medians of every call's processor time, milliseconds;\n"
                "ratio = ours / PARI; prepare and algebra: the sieve's context build and linear algebra (wall)\n",
                count, reps);
    std::printf("%6s %9s %9s %7s %9s %9s %9s %9s\n", "digits", "PARI", "qs", "ratio", "prepare", "algebra", "ecm",
                "ecm/qs");
    for (unsigned d : sizes) {
        double pari = Median(Cpu[{d, "pari"}]), qs = Median(Cpu[{d, "qs"}]), curves = Median(Cpu[{d, "ecm"}]);
        std::printf("%6u %9.2f %9.2f %7.3f %9.2f %9.2f %9.2f %9.2f\n", d, 1000 * pari, 1000 * qs,
                    pari > 0 ? qs / pari : 0.0, 1000 * Median(Prepare[d]), 1000 * Median(Algebra[d]), 1000 * curves,
                    qs > 0 ? curves / qs : 0.0);
    }
    pari_close();
    return 0;
}

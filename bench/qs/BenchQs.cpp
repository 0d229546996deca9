// The quadratic sieve beside PARI's factorint(N, 4) (its MPQS after the
// curves, rho skipped) on balanced semiprimes of 45..80 digits, two of each,
// made from a fixed seed (bench/qs/QsBenchSupport.h). Each semiprime is
// factored on one thread, on every core, and by PARI; after the runs a table
// gives the medians and the ratios (sieve time / PARI time, one-thread time /
// every-core time).
//
//   bench_qs [--benchmark_filter=...] [--benchmark_repetitions=3]
// Environment: QS_BENCH_DIGITS="45,50" limits the sizes, QS_BENCH_REPS the
// repetitions (default 3).
#include <benchmark/benchmark.h>
#include <pari/pari.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/qs/QsBenchSupport.h"
#include "qs/QsSplit.h"

namespace {

constexpr long kSkipRho = 4;

// (digits, index, engine) -> wall seconds of each repetition, and the
// process's processor seconds (all threads) of each: on a shared machine the
// processor time compares one-thread runs fairly, the wall time the rest.
std::map<std::tuple<unsigned, unsigned, std::string>, std::vector<double>> Times, CpuTimes, SerialTimes;

double ProcessCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + 1e-6 * (u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}
std::map<unsigned, long> PeakRssKb;   // by digits, after the sieve's runs of that size

double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void RunQs(benchmark::State& state, unsigned digits, unsigned index, std::uint32_t threads, const std::string& engine) {
    TBigInt n = BenchSemiprime(digits, index);
    TQsRequest request;
    request.Threads = threads;
    for (auto _ : state) {
        TBigInt factor;
        TQsBenchHost host;
        TQsReport report;
        auto t0 = std::chrono::steady_clock::now();
        double c0 = ProcessCpu();
        TSplitOutcome outcome = QsSplit(n, request, host, factor, &report, nullptr);
        double t = Seconds(t0);
        CpuTimes[{digits, index, engine}].push_back(ProcessCpu() - c0);
        // what no worker shares: the context's build, the tail and the algebra
        SerialTimes[{digits, index, engine}].push_back(report.PrepareSeconds + report.TailSeconds + report.AlgebraSeconds);
        if (outcome != spFactor) state.SkipWithError("no factor");
        Times[{digits, index, engine}].push_back(t);
        state.SetIterationTime(t);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    PeakRssKb[digits] = std::max(PeakRssKb[digits], usage.ru_maxrss);
}

void RunPari(benchmark::State& state, unsigned digits, unsigned index) {
    TBigInt n = BenchSemiprime(digits, index);
    std::string text;
    BigToDecimal(n, text);
    for (auto _ : state) {
        pari_sp top = avma;
        auto t0 = std::chrono::steady_clock::now();
        double c0 = ProcessCpu();
        GEN f = factorint(strtoi(text.c_str()), kSkipRho);
        double t = Seconds(t0);
        CpuTimes[{digits, index, "pari"}].push_back(ProcessCpu() - c0);
        if (lg(gel(f, 1)) != 3) state.SkipWithError("not two primes");
        set_avma(top);
        Times[{digits, index, "pari"}].push_back(t);
        state.SetIterationTime(t);
    }
}

// How many cores the machine gives this process now: the same spinning
// work on one thread and on every core. On a shared or virtual machine the
// every-core speedup can be no better than this.
double EffectiveCores(std::uint32_t cores) {
    auto spin = [] {
        volatile std::uint64_t x = 0;
        for (std::uint64_t i = 0; i < 100000000ull; ++i) x = x + i;
    };
    auto t0 = std::chrono::steady_clock::now();
    spin();
    double one = Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> team;
    for (std::uint32_t t = 0; t < cores; ++t) team.emplace_back(spin);
    for (std::thread& t : team) t.join();
    return cores * one / Seconds(t0);
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    pari_init_opts(std::size_t{64} << 20, 1ul << 20, INIT_DFTm | INIT_noINTGMPm);
    paristack_setsize(std::size_t{64} << 20, std::size_t{1} << 31);
    std::vector<unsigned> sizes = {45, 50, 55, 60, 65, 70, 75, 80};
    if (const char* only = std::getenv("QS_BENCH_DIGITS")) {
        sizes.clear();
        std::stringstream in(only);
        for (std::string item; std::getline(in, item, ',');) sizes.push_back(static_cast<unsigned>(std::stoul(item)));
    }
    int reps = 3;
    if (const char* r = std::getenv("QS_BENCH_REPS")) reps = std::atoi(r);
    std::uint32_t cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned d : sizes)
        for (unsigned i = 0; i < 2; ++i) {
            std::string tag = std::to_string(d) + "d/" + std::to_string(i);
            benchmark::RegisterBenchmark(("qs_1thread/" + tag).c_str(), RunQs, d, i, 1u, std::string("qs1"))
                ->Iterations(1)->Repetitions(reps)->UseManualTime()->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("qs_allcores/" + tag).c_str(), RunQs, d, i, cores, std::string("qsall"))
                ->Iterations(1)->Repetitions(reps)->UseManualTime()->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("pari_factorint4/" + tag).c_str(), RunPari, d, i)
                ->Iterations(1)->Repetitions(reps)->UseManualTime()->Unit(benchmark::kMillisecond);
        }
    benchmark::Initialize(&argc, argv);
    double before = EffectiveCores(cores);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    double after = EffectiveCores(cores);

    std::printf("\n%u cores (effective cores by a spinning loop: %.1f before the runs, %.1f after). Medians in\n"
                "seconds, wall (processor time of the process in brackets); ratio = one-thread sieve / PARI by\n"
                "processor time; speedup = one thread / every core by wall time; serial = the every-core run's\n"
                "context build, tail (enough relations to every worker returned) and algebra (wall)\n",
                cores, before, after);
    std::printf("%-7s %20s %20s %7s %20s %8s %8s %8s\n", "number", "PARI", "qs 1 thread", "ratio", "qs every core",
                "speedup", "serial", "RSS MB");
    for (unsigned d : sizes)
        for (unsigned i = 0; i < 2; ++i) {
            double pari = Median(Times[{d, i, "pari"}]), pariCpu = Median(CpuTimes[{d, i, "pari"}]);
            double one = Median(Times[{d, i, "qs1"}]), oneCpu = Median(CpuTimes[{d, i, "qs1"}]);
            double all = Median(Times[{d, i, "qsall"}]), allCpu = Median(CpuTimes[{d, i, "qsall"}]);
            double serial = Median(SerialTimes[{d, i, "qsall"}]);
            std::printf("%3ud/%u %9.3f (%8.3f) %9.3f (%8.3f) %7.3f %9.3f (%8.3f) %8.2f %8.3f %8.1f\n", d, i, pari, pariCpu,
                        one, oneCpu, pariCpu > 0 ? oneCpu / pariCpu : 0.0, all, allCpu, all > 0 ? one / all : 0.0, serial,
                        PeakRssKb[d] / 1024.0);
        }
    pari_close();
    return 0;
}

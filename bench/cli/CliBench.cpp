// A whole run of 276 with 100 terms through the terminal front end: in
// process through its window operations (with the time of the slowest term),
// and as the built program. Then the built program on longer runs of 276,
// the engine's own cofactor stage beside --fast where the engine's
// run finishes in reasonable time; beyond term 480 only --fast does (term 489
// alone takes the engine's search hours). Target: --fast 276 570 in 10 s.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/ConsoleWindow.h"
#include "control/RunControl.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The console window with a clock on every term line.
struct TTimedConsoleWindow : TConsoleWindow {
    using TConsoleWindow::TConsoleWindow;
    Clock::time_point last = Clock::now();
    double slowestSeconds = 0;
    int slowestTerm = 0;
    int lines = 0;

    void AppendLine(const std::string& line) override {
        TConsoleWindow::AppendLine(line);
        const Clock::time_point now = Clock::now();
        ++lines;
        const double seconds = std::chrono::duration<double>(now - last).count();
        if (lines > 1 && seconds > slowestSeconds) {
            slowestSeconds = seconds;
            slowestTerm = lines;
        }
        last = now;
    }
};

void BM_Cli276Terms100(benchmark::State& state) {
    TCliOptions options;
    options.startText = "276";
    options.countText = "100";
    std::FILE* sink = std::fopen("/dev/null", "w");
    volatile std::sig_atomic_t noInterrupt = 0;
    double slowestSum = 0;
    int slowestTerm = 0;
    for (auto _ : state) {
        TTimedConsoleWindow window(options, sink, sink, noInterrupt);
        FormCreate();
        DeliverButton1Click(window);
        if (window.lines != 100 || window.errorReported) state.SkipWithError("run did not give 100 lines");
        slowestSum += window.slowestSeconds;
        slowestTerm = window.slowestTerm;
    }
    std::fclose(sink);
    // The slowest term of a run, averaged over the runs; and which term it
    // was in the last run (the random probe bases may shift it).
    state.counters["slowest_term_ms"] = benchmark::Counter(slowestSum * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["slowest_term_no"] = slowestTerm;
}
BENCHMARK(BM_Cli276Terms100)->Unit(benchmark::kMillisecond);

// One run of the built program with the given arguments, output discarded,
// timed on the wall clock.
void BM_CliProgramRun(benchmark::State& state, std::vector<std::string> args) {
    std::vector<std::string> argv0{ALIQUOT_CLI};
    argv0.insert(argv0.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv0) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("spawn failed");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("aliquot-cli failed");
    }
    posix_spawn_file_actions_destroy(&actions);
}
// The child's time is not the parent's CPU time: these measure the wall clock.
BENCHMARK_CAPTURE(BM_CliProgramRun, own_276_100, std::vector<std::string>{"276", "100"})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_CliProgramRun, own_276_300, std::vector<std::string>{"276", "300"})
    ->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_CliProgramRun, fast_276_300, std::vector<std::string>{"--fast", "276", "300"})
    ->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_CliProgramRun, own_276_400, std::vector<std::string>{"276", "400"})
    ->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_CliProgramRun, fast_276_400, std::vector<std::string>{"--fast", "276", "400"})
    ->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_CliProgramRun, fast_276_520, std::vector<std::string>{"--fast", "276", "520"})
    ->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_CliProgramRun, fast_276_570, std::vector<std::string>{"--fast", "276", "570"})
    ->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_CliProgramRun, fast_elf_276_570, std::vector<std::string>{"--fast", "--elf", "276", "570"})
    ->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

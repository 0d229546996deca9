// A whole run of 276 with 100 terms through the terminal front end: in
// process through its window operations (with the time of the slowest term),
// and as the built program.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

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

void BM_CliProgram276Terms100(benchmark::State& state) {
    char program[] = ALIQUOT_CLI;
    char start[] = "276";
    char count[] = "100";
    char* argv[] = {program, start, count, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, program, &actions, nullptr, argv, environ) != 0) {
            state.SkipWithError("spawn failed");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("aliquot-cli failed");
    }
    posix_spawn_file_actions_destroy(&actions);
}
// The child's time is not the parent's CPU time: measure the wall clock.
BENCHMARK(BM_CliProgram276Terms100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// aliquot-cli: the window's run on a terminal. See CliUsage for the command line.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CliArguments.h"
#include "cli/ConsoleWindow.h"
#include "cli/ElfRun.h"
#include "aliquot/FactorPlan.h"
#include "cli/ProgressLine.h"

namespace {

// The number of a signal not yet taken by a pump.
volatile std::sig_atomic_t InterruptPending = 0;

// The first Ctrl-C or SIGTERM is a click for the next pump to deliver. A
// second one before any pump took the first (the run is deep in a trial
// division) ends the program the ordinary way.
extern "C" void OnInterrupt(int signal) {
    if (InterruptPending != 0) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    InterruptPending = signal;
}

}  // namespace

int main(int argc, char* argv[]) {
    const TCliOptions options = ParseCliArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (options.help || options.version) {
        std::fputs(options.help ? CliUsage : CliVersion, stdout);
        return std::fflush(stdout) == 0 ? 0 : ReportWriteError(stderr, errno);
    }
    if (!options.usageError.empty()) {
        std::fprintf(stderr, "aliquot-cli: %s\n%s", options.usageError.c_str(), CliUsage);
        return CliExitUsage;
    }
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    TCofactorStage stage = CompleteCofactor;
    if (options.fast) {
        TPlanOptions plan;
        plan.Threads = options.threads;
        stage = FastPlanStage(plan);
    }
    return options.elf || options.info ? RunElf(options, stdout, stderr, InterruptPending, stage)
                                       : RunConsole(options, stdout, stderr, InterruptPending, stage);
}

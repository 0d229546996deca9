// aliquot-cli: the window's run on a terminal. See CliUsage for the command line.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CliArguments.h"
#include "cli/ConsoleWindow.h"

namespace {

volatile std::sig_atomic_t InterruptPending = 0;

// The first Ctrl-C is a click for the next pump to deliver. A second one
// before any pump took the first (the run is deep in a trial division) ends
// the program the ordinary way.
extern "C" void OnInterrupt(int) {
    if (InterruptPending) {
        std::signal(SIGINT, SIG_DFL);
        std::raise(SIGINT);
        return;
    }
    InterruptPending = 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    const TCliOptions options = ParseCliArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (options.help) {
        std::fputs(CliUsage, stdout);
        return 0;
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
    return RunConsole(options, stdout, stderr, InterruptPending);
}

// aliquot-cli: the window's run on a terminal. See CliUsage for the command line.
#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cli/CliArguments.h"
#include "cli/ConsoleWindow.h"
#include "cli/ElfRun.h"
#include "cli/FastStage.h"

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

// FLINT's quadratic sieve keeps its relations in a file in the working
// directory. With --fast the program works in a scratch directory of its own,
// so that parallel runs never meet, a read-only directory does no harm and a
// sieve abandoned by an abort leaves nothing behind. Every path the run uses
// (the resumed file, the standard streams) is opened before the move.
class TScratchDirectory {
public:
    TScratchDirectory() {
        const char* base = std::getenv("TMPDIR");
        path_ = std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/aliquot-cli-XXXXXX";
        if (mkdtemp(path_.data()) == nullptr || chdir(path_.c_str()) != 0) path_.clear();
    }
    TScratchDirectory(const TScratchDirectory&) = delete;
    TScratchDirectory& operator=(const TScratchDirectory&) = delete;
    // Also called before a quick exit: removes whatever the sieve left.
    void Remove() {
        if (path_.empty()) return;
        if (DIR* dir = opendir(path_.c_str())) {
            while (const dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") unlink((path_ + "/" + name).c_str());
            }
            closedir(dir);
        }
        if (chdir("/") == 0) rmdir(path_.c_str());
        path_.clear();
    }
    ~TScratchDirectory() { Remove(); }

private:
    std::string path_;
};

}  // namespace

int main(int argc, char* argv[]) {
    const TCliOptions options = ParseCliArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (options.help) {
        std::fputs(CliUsage, stdout);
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
    // The resumed file is opened by RunElf, so the move waits until it is.
    std::unique_ptr<TScratchDirectory> scratch;
    if (options.fast) {
        // A broken pipe must not kill the program before the scratch
        // directory is gone: the write reports EPIPE instead, and the write
        // error's report removes the directory and then ends the program by
        // SIGPIPE all the same.
        static std::unique_ptr<TScratchDirectory>* scratchToRemove = &scratch;
        BeforeBrokenPipe = [] {
            if (*scratchToRemove) (*scratchToRemove)->Remove();
        };
        std::signal(SIGPIPE, SIG_IGN);
        TFastStage fast;
        if (options.progress)
            fast.status = [](const std::string& text) {
                std::fprintf(stderr, "%s\n", text.c_str());
                std::fflush(stderr);
            };
        stage = [fast, &scratch](TSequenceRun& run, TEngineHost& host) {
            if (!scratch) scratch = std::make_unique<TScratchDirectory>();
            return fast(run, host);
        };
    }
    const int status = options.elf ? RunElf(options, stdout, stderr, InterruptPending, stage)
                                   : RunConsole(options, stdout, stderr, InterruptPending, stage);
    // A factorisation abandoned by an abort may still be running inside
    // FLINT: end without the exit handlers that would tear down under it.
    if (FastWorkAbandoned()) {
        std::fflush(nullptr);
        if (scratch) scratch->Remove();
        std::_Exit(status);
    }
    return status;
}

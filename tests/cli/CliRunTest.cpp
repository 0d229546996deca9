// The built aliquot-cli, run as a child process and compared with what the
// same texts give in the recording window.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "tests/support/RecordingWindow.h"
#include "control/Latin1Text.h"
#include "control/RunControl.h"

extern char** environ;

namespace {

struct TCliResult {
    int exitStatus = -1;  // -1: did not exit normally
    std::string out, err;
};

// Runs the program with args; onErr sees the standard error gathered so far
// after every read and may signal the child.
TCliResult RunCli(const std::vector<std::string>& args,
                  const std::function<void(pid_t, const std::string&)>& onErr = nullptr) {
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<std::string> argv0{ALIQUOT_CLI};
    argv0.insert(argv0.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv0) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, ALIQUOT_CLI, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned != 0) throw std::runtime_error("spawn");

    TCliResult result;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        poll(fds, 2, -1);
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
                continue;
            }
            sinks[i]->append(buffer, static_cast<std::size_t>(n));
            if (i == 1 && onErr) onErr(pid, result.err);
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    return result;
}

// What the window would show for the same command line, rendered as the
// terminal front end must print it.
TCliResult FromRecordingWindow(const std::string& start, const std::string& count, bool divisors) {
    RecordingWindow window;
    window.edit1 = Latin1FromUtf8(start);
    window.edit2 = Latin1FromUtf8(count);
    window.checked = divisors;
    FormCreate();
    DeliverButton1Click(window);
    TCliResult expected;
    for (const auto& line : window.memo) expected.out += Utf8FromLatin1(line) + "\n";
    for (const auto& error : window.errors) expected.err += Utf8FromLatin1(error);
    expected.exitStatus = window.errors.empty() ? 0 : 2;
    return expected;
}

TEST(CliRun, PrintsWhatTheMemoShows) {
    const struct {
        std::vector<std::string> args;
        std::string start, count;
        bool divisors;
    } cases[] = {
        {{"--divisors", "276", "30"}, "276", "30", true},
        {{"1248", "40"}, "1248", "40", false},
        {{"--", "-17", "-3"}, "-17", "-3", false},
        {{"--", " 0276", "+4"}, " 0276", "+4", false},
        {{"220", "9", "--divisors"}, "220", "9", true},
        {{"276", "abc"}, "276", "abc", false},
        {{"276", ""}, "276", "", false},
        {{"1x20000", "5"}, "1x20000", "5", false},
        {{"27\u00e46", "5"}, "27\u00e46", "5", false},
        {{"1\u20ac2", "5"}, "1\u20ac2", "5", false},
    };
    for (const auto& c : cases) {
        const TCliResult got = RunCli(c.args);
        const TCliResult want = FromRecordingWindow(c.start, c.count, c.divisors);
        EXPECT_EQ(got.exitStatus, want.exitStatus) << c.start << " / " << c.count;
        EXPECT_EQ(got.out, want.out) << c.start << " / " << c.count;
        if (want.exitStatus == 0) {
            EXPECT_EQ(got.err, "") << c.start;
        } else {
            EXPECT_EQ(got.err, "aliquot-cli: " + want.err + "\n") << c.start;
        }
    }
}

TEST(CliRun, AgreesWithTheReferenceSequence) {
    std::ifstream reference(std::string(ALIQUOT_DATA_DIR) + "/aliquot-276.tsv");
    ASSERT_TRUE(reference) << ALIQUOT_DATA_DIR;
    std::string expected, line;
    for (int i = 0; i < 100 && std::getline(reference, line); ++i) expected += line + "\n";
    const TCliResult got = RunCli({"276", "100"});
    EXPECT_EQ(got.exitStatus, 0);
    EXPECT_EQ(got.out, expected);
}

TEST(CliRun, CountErrorPrintsNothingAndExitsWithTwo) {
    const TCliResult got = RunCli({"276", "5 "});
    EXPECT_EQ(got.exitStatus, 2);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "aliquot-cli: '5 ' is not a valid integer value\n");
}

TEST(CliRun, UnusableCommandLines) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"-17", "3"}, {"276"}, {"--", " 0276", "+4", "--divisors"}}) {
        const TCliResult got = RunCli(args);
        EXPECT_EQ(got.exitStatus, 64);
        EXPECT_EQ(got.out, "");
        EXPECT_NE(got.err.find("usage: aliquot-cli"), std::string::npos);
    }
    const TCliResult help = RunCli({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.out.rfind("usage: aliquot-cli", 0), 0u);
}

TEST(CliRun, InterruptEndsTheRunAtTheNextCheckpoint) {
    // Two 15-digit primes: the factor search runs for thousands of batches.
    const std::string hard = "30000000000018200000000002759";
    bool sent = false;
    const TCliResult got = RunCli({"--progress", hard, "5"}, [&](pid_t pid, const std::string& err) {
        if (!sent && err.find("Iterationen 8\n") != std::string::npos) {
            kill(pid, SIGINT);
            sent = true;
        }
    });
    ASSERT_TRUE(sent);
    EXPECT_EQ(got.exitStatus, 0);
    EXPECT_EQ(got.out, "1\t" + hard + "\nAbbruch\nRestzahl = " + hard + "\n");
}

}  // namespace

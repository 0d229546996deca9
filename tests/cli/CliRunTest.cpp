// The built aliquot-cli, run as a child process and compared with what the
// same texts give in the recording window.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/cli/CliProcess.h"
#include "tests/support/RecordingWindow.h"
#include "control/Latin1Text.h"
#include "control/RunControl.h"

namespace {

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
            EXPECT_EQ(WithoutEndLines(got.err), "") << c.start;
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

// --version prints the name and the version the package carries, and runs
// nothing, wherever it stands.
TEST(CliRun, VersionNamesTheProgramAndItsVersion) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"}, {"276", "5", "--version"}, {"--resume", "x.elf", "--version"}}) {
        const TCliResult got = RunCli(args);
        EXPECT_EQ(got.exitStatus, 0);
        EXPECT_EQ(got.out, std::string("aliquot-cli ") + ALIQUOT_VERSION + "\n");
        EXPECT_EQ(got.err, "");
    }
    // After --, a start text as the window reads it.
    EXPECT_EQ(RunCli({"--", "--version", "3"}).out, FromRecordingWindow("--version", "3", false).out);
}

// Ctrl-C and SIGTERM are both the abort button: the abort lines, then the
// exit status 128 + the signal, so a script can tell the run was cut short.
TEST(CliRun, SignalsEndTheRunAtTheNextCheckpointWithTheirStatus) {
    // Two 15-digit primes: the factor search runs for thousands of batches.
    const std::string hard = "30000000000018200000000002759";
    for (const int signal : {SIGINT, SIGTERM}) {
        bool sent = false;
        const TCliResult got = RunCli({"--progress", hard, "5"}, [&](pid_t pid, const std::string& err) {
            if (!sent && err.find("term 1, 29 digits: rho batch 8, ") != std::string::npos) {
                kill(pid, signal);
                sent = true;
            }
        });
        ASSERT_TRUE(sent);
        EXPECT_EQ(got.exitStatus, 128 + signal);
        EXPECT_EQ(got.out, "1\t" + hard + "\nAbbruch\nRestzahl = " + hard + "\n");
    }
}

// A lost write is an error, as with the standard tools; a closed pipe keeps
// its ordinary effect and ends the program at its next line.
TEST(CliRun, WriteErrorsExitWithOneAndAClosedPipeEndsTheRun) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"276", "10"},
                                                 {"--elf", "276", "10"},
                                                 {"--fast", "--divisors", "276", "10"},
                                                 {"--help"}}) {
        const TCliResult got = RunCli(args, nullptr, "/dev/full");
        EXPECT_EQ(got.exitStatus, 1) << args[0];
        // --help is no run: it has no end line.
        EXPECT_EQ(args[0] == "--help" ? got.err : WithoutEndLines(got.err),
                  "aliquot-cli: write error: No space left on device\n")
            << args[0];
    }

    // A closed pipe ends the run at once, with or without the fast stage's
    // worker, and leaves nothing in TMPDIR.
    char tmpTemplate[] = "/tmp/aliquot-pipe-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpTemplate), nullptr);
    const std::string tmp = tmpTemplate;
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "--fast" : "own engine");
        int outPipe[2];
        ASSERT_EQ(pipe(outPipe), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
        posix_spawn_file_actions_addclose(&actions, outPipe[0]);
        posix_spawn_file_actions_addclose(&actions, outPipe[1]);
        posix_spawnattr_t attributes;
        InitDefaultSignalAttributes(attributes);
        char program[] = ALIQUOT_CLI, fastOption[] = "--fast", start[] = "276", count[] = "100000";
        char* plain[] = {program, start, count, nullptr};
        char* withFast[] = {program, fastOption, start, count, nullptr};
        std::vector<std::string> environment{"TMPDIR=" + tmp};
        for (char** e = environ; *e != nullptr; ++e)
            if (std::string(*e).rfind("TMPDIR=", 0) != 0) environment.emplace_back(*e);
        std::vector<char*> envp;
        for (std::string& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, program, &actions, &attributes, fast ? withFast : plain, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        close(outPipe[1]);
        // Read three lines, as head -3 does, and close the pipe.
        std::string seen;
        char c = 0;
        while (std::count(seen.begin(), seen.end(), '\n') < 3 && read(outPipe[0], &c, 1) == 1) seen += c;
        close(outPipe[0]);
        EXPECT_EQ(seen, "1\t276\n2\t396\n3\t696\n");
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);  // without SIGPIPE this would run for hours
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
    }
    // rmdir succeeds only on an empty directory: nothing was left in TMPDIR.
    EXPECT_EQ(rmdir(tmp.c_str()), 0) << "the run left files in " << tmp;
}

}  // namespace

// The hostile-input table through the terminal front end, as a user runs it:
// aliquot-cli -- START COUNT, standard output compared line by line, the
// error on standard error and the exit status.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/hostile/HostileCases.h"
#include "tests/support/EndLine.h"
#include "tests/support/TextFiles.h"

namespace {

struct TProcessResult {
    int exitStatus = -1;
    std::string out;
    std::string err;
};

// Runs the program with the arguments, its output going to files so that a
// long output cannot block on a full pipe.
TProcessResult RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
    char dirTemplate[] = "/tmp/hostile-cli-XXXXXX";
    const std::string dir = mkdtemp(dirTemplate);
    const std::string outPath = dir + "/out", errPath = dir + "/err";

    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    TProcessResult result;
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    unlink(outPath.c_str());
    unlink(errPath.c_str());
    rmdir(dir.c_str());
    return result;
}

std::string CliPath() {
    const char* path = std::getenv("ALIQUOT_CLI");
    return path ? path : "";
}

class HostileCli : public ::testing::TestWithParam<THostileCase> {};

TEST_P(HostileCli, GivesANumberOrTheConversionError) {
    const THostileCase& c = GetParam();
    ASSERT_FALSE(CliPath().empty()) << "ALIQUOT_CLI names the program under test";
    // "--" lets a text that begins with '-' through as a text.
    const TProcessResult r = RunProgram(CliPath(), {"--", c.startText, c.countText});

    EXPECT_EQ(Lines(r.out), c.lines);
    if (c.error.empty()) {
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_EQ(WithoutEndLines(r.err), "");
    } else {
        EXPECT_EQ(r.exitStatus, 2);
        EXPECT_EQ(r.err, "aliquot-cli: " + c.error + "\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HostileCli, ::testing::ValuesIn(HostileCases()),
                         [](const ::testing::TestParamInfo<THostileCase>& info) { return info.param.name; });

}  // namespace

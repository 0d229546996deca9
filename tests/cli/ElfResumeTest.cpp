// --resume against the files a user may hand it: the forms other tools
// write, broken files (each refused with its line, column and reason and left
// byte for byte as it was), what is not a file at all, and a long check ended
// by a signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/ElfFile.h"
#include "tests/cli/CliProcess.h"
#include "tests/cli/ElfLineValue.h"
#include "tests/support/TempDirTest.h"
#include "tests/support/TextFiles.h"

namespace {

std::string Join(const std::vector<std::string>& lines, const char* end = "\n") {
    std::string text;
    for (const auto& l : lines) text += l + end;
    return text;
}

class ElfResume : public TTempDirTest {
protected:
    ElfResume() : TTempDirTest("cli-resume-test") {}
};

// The terms of a checked text, each in this program's own form.
std::vector<std::string> Terms(const std::string& text) {
    const TElfCheck check = CheckElfText(text);
    EXPECT_TRUE(check.ok) << check.badLine << ":" << check.badColumn << ": " << check.reason;
    std::vector<std::string> terms;
    for (const TElfTerm& term : check.terms) terms.push_back(FormatElfLine(term));
    return terms;
}

// Files in the forms of other tools resume to the same terms as a run from
// scratch; what the file held stays as it was, the new lines follow it.
TEST_F(ElfResume, ForeignFormsContinueAsARunFromScratch) {
    const std::vector<std::string> scratch = Lines(RunCli({"--elf", "276", "45"}).out);
    ASSERT_EQ(scratch.size(), 45u);
    const std::vector<std::string> first(scratch.begin(), scratch.begin() + 40);
    auto respaced = [&](const std::string& afterDot, const char* end) {
        std::vector<std::string> lines;
        for (std::string l : first) lines.push_back(l.replace(l.find(" . "), 3, " ." + afterDot));
        return Join(lines, end);
    };
    std::string unterminated = Join(first);
    unterminated.pop_back();
    const struct {
        const char* what;
        std::string text;
        std::size_t firstIndex;
    } cases[] = {
        {"the database's spacing", respaced("   ", "\n"), 0},
        {"a tab after the dot", respaced("\t ", "\n"), 0},
        {"CRLF line ends", Join(first, "\r\n"), 0},
        {"no newline after the last line", unterminated, 0},
        {"a file from index 17 on", Join(std::vector<std::string>(first.begin() + 17, first.end())), 17},
        {"blanks everywhere", respaced("\t", "  \n"), 0},
    };
    for (const auto& c : cases) {
        const std::string file = dir + "/276.elf";
        WriteFile(file, c.text);
        const TCliResult got = RunCli({"--resume", file, "5"});
        ASSERT_EQ(got.exitStatus, 0) << c.what << ": " << got.err;
        const std::string after = ReadFile(file);
        EXPECT_EQ(after.compare(0, c.text.size(), c.text), 0) << c.what;  // not rewritten
        EXPECT_EQ(Terms(after), std::vector<std::string>(scratch.begin() + static_cast<std::ptrdiff_t>(c.firstIndex),
                                                         scratch.end()))
            << c.what;
    }
}

// A last line that stops short, in each form other tools leave it: the
// resume writes it again complete, in this program's spacing and the file's
// line ends, in its place, then adds COUNT lines; the lines before it are
// untouched, and the terms are those of a run from scratch.
TEST_F(ElfResume, AnIncompleteLastLineIsCompletedInPlace) {
    const std::vector<std::string> scratch = Lines(RunCli({"--elf", "276", "45"}).out);
    ASSERT_EQ(scratch[36], "36 . 1470806764 = 2^2 * 7 * 3301 * 15913");
    const std::vector<std::string> before(scratch.begin(), scratch.begin() + 36);
    const struct {
        const char* what;
        const char* last;
        const char* end;  // line ends of the whole file
    } cases[] = {
        {"a composite cofactor", "36 . 1470806764 = 2^2 * 7 * 52528813", "\n"},
        {"a placeholder", "36 .   1470806764 = 2^2 * 7 * C8", "\n"},
        {"nothing after =", "36 . 1470806764 =", "\n"},
        {"nothing after = and no newline", "36 . 1470806764 =", ""},
        {"a placeholder in a CRLF file", "36 .\t1470806764 = 2^2 * 7 * C8", "\r\n"},
        {"the whole value as a composite", "36 . 1470806764 = 1470806764", "\n"},
    };
    for (const auto& c : cases) {
        const std::string eol = *c.end ? c.end : "\n";
        const std::string head = Join(before, eol.c_str());
        const std::string file = dir + "/276.elf";
        WriteFile(file, head + c.last + c.end);
        const TCliResult got = RunCli({"--resume", file, "5"});
        ASSERT_EQ(got.exitStatus, 0) << c.what << ": " << got.err;
        // The end line counts the file's terms too.
        EXPECT_EQ(got.err, "aliquot-cli: end: count reached: 42 terms, the last of 10 digits\n"
                           "aliquot-cli: " + file + ": 37 lines checked, the last completed, 5 lines added\n")
            << c.what;
        std::string want = head;
        for (std::size_t i = 36; i < 42; ++i) want += scratch[i] + eol;
        EXPECT_EQ(ReadFile(file), want) << c.what;
    }
    // COUNT 0 only checks: the incomplete line stays as it is.
    const std::string file = dir + "/276.elf";
    const std::string text = Join(before) + "36 . 1470806764 = C10\n";
    WriteFile(file, text);
    const TCliResult check = RunCli({"--resume", file, "0"});
    EXPECT_EQ(check.exitStatus, 0);
    EXPECT_EQ(ReadFile(file), text);
    // A lone incomplete line is a start.
    WriteFile(file, "0 . 276 =");
    ASSERT_EQ(RunCli({"--resume", file, "2"}).exitStatus, 0);
    EXPECT_EQ(ReadFile(file), Join(std::vector<std::string>(scratch.begin(), scratch.begin() + 3)));
}

// The end line of each kind of end, in the memo's numbering and the .elf
// lines', and after a resume.
TEST_F(ElfResume, TheEndLineNamesHowTheRunEnded) {
    const struct {
        const char* start;
        const char* count;
        std::string memo, elf;
    } cases[] = {
        {"1", "10", "terminated at 0 (s(1) = 0)", "terminated at 0 (s(1) = 0)"},
        {"6", "10", "perfect: s(6) = 6", "perfect: s(6) = 6"},
        {"220", "10", "amicable: 220 and 284", "amicable: 220 and 284"},
        {"12496", "10", "sociable of length 5: 12496 returns at term 6", "sociable of length 5: 12496 returns at index 5"},
        {"95", "120", "entered a cycle of length 1 at term 3 (the perfect number 6)",
         "entered a cycle of length 1 at index 2 (the perfect number 6)"},
        {"562", "120", "entered a cycle of length 2 at term 2 (the amicable pair 284 and 220)",
         "entered a cycle of length 2 at index 1 (the amicable pair 284 and 220)"},
        // Term 100 of 276 is 21374326697892540932.
        {"276", "100", "count reached: 100 terms, the last of 20 digits", "count reached: 100 terms, the last of 20 digits"},
        {"138", "200", "terminated at 1 after the prime 59", "terminated at 1 after the prime 59"},
    };
    for (const auto& c : cases) {
        TCliResult got = RunCli({c.start, c.count});
        EXPECT_EQ(got.exitStatus, 0);
        EXPECT_EQ(got.err, "aliquot-cli: end: " + c.memo + "\n") << c.start;
        got = RunCli({"--elf", c.start, c.count});
        EXPECT_EQ(got.err, "aliquot-cli: end: " + c.elf + "\n") << c.start;
    }
    // 95 runs its count out on 6, 6, 6, ...: 118 lines of 6, and the end
    // line says what they are.
    EXPECT_EQ(Lines(RunCli({"95", "120"}).out).size(), 120u);

    // A resumed file: its own lines count, so a file that ended stays ended.
    const std::string file = dir + "/220.elf";
    ASSERT_EQ(RunCli({"--resume", file, "220", "1"}).exitStatus, 0);
    TCliResult got = RunCli({"--resume", file, "5"});  // 284, then 220 again ends it
    EXPECT_EQ(got.err, "aliquot-cli: end: amicable: 220 and 284\naliquot-cli: " + file + ": 1 line checked, 2 lines added\n");
    got = RunCli({"--resume", file, "5"});
    EXPECT_EQ(got.err, "aliquot-cli: end: amicable: 220 and 284\naliquot-cli: " + file + ": 3 lines checked, 0 lines added\n");
}

// Ctrl-C and a write error end the run with their own end lines.
TEST_F(ElfResume, AbortAndWriteErrorHaveTheirEndLines) {
    bool sent = false;
    const TCliResult got = RunCli({"--progress", "--elf", "276", "2000"}, [&](pid_t pid, const std::string& err) {
        if (!sent && err.find(": rho batch ") != std::string::npos) {
            kill(pid, SIGINT);
            sent = true;
        }
    });
    ASSERT_TRUE(sent);
    EXPECT_EQ(got.exitStatus, 130);
    const std::size_t at = got.err.rfind("aliquot-cli: end: aborted after index ");
    ASSERT_NE(at, std::string::npos) << got.err;
    const std::vector<std::string> out = Lines(got.out);
    EXPECT_EQ(got.err.substr(at), "aliquot-cli: end: aborted after index " + std::to_string(out.size() - 1) +
                                      " (the last term of " + std::to_string(ValueOf(out.back()).size()) + " digits)\n");
    const TCliResult full = RunCli({"--elf", "276", "10"}, nullptr, "/dev/full");
    EXPECT_EQ(full.exitStatus, 1);
    EXPECT_EQ(full.err, "aliquot-cli: write error: No space left on device\naliquot-cli: end: write error before the first term\n");
}

// --info: two more columns on the memo's lines, a line on standard error for
// each .elf line; the digit count of the term and its driver or guide (276's
// first terms by hand: see the plot's test).
TEST_F(ElfResume, InfoGivesDigitsAndDriver) {
    const TCliResult memo = RunCli({"--info", "276", "9"});
    EXPECT_EQ(memo.exitStatus, 0);
    EXPECT_EQ(memo.out,
              "1\t276\t3\tguide 2^2\n2\t396\t3\tguide 2^2\n3\t696\t3\tguide 2^3 * 3\n4\t1104\t4\tguide 2^4\n"
              "5\t1872\t4\tguide 2^4\n6\t3770\t4\tguide 2\n7\t3790\t4\tguide 2\n8\t3050\t4\tguide 2\n"
              "9\t2716\t4\tdriver 2^2 * 7\n");
    const TCliResult elf = RunCli({"--info", "--elf", "276", "3"});
    EXPECT_EQ(elf.out, RunCli({"--elf", "276", "3"}).out);
    EXPECT_EQ(WithoutEndLines(elf.err), "0\t3\tguide 2^2\n1\t3\tguide 2^2\n2\t3\tguide 2^3 * 3\n");
    // The memo's terms, only with the columns: the same as without --info.
    const std::vector<std::string> plain = Lines(RunCli({"1248", "40"}).out), info = Lines(RunCli({"--info", "1248", "40"}).out);
    ASSERT_EQ(plain.size(), info.size());
    for (std::size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(info[i].rfind(plain[i] + "\t", 0), 0u) << info[i];
    EXPECT_EQ(RunCli({"--info", "1", "5"}).out, "1\t1\t1\tnone\n2\t0\t1\tnone\n");
    EXPECT_EQ(RunCli({"--info", "--divisors", "276", "5"}).exitStatus, 64);
}

// Each broken file is refused with exit status 2 and "FILE:LINE:COLUMN:
// reason", and not a byte of it changes.
TEST_F(ElfResume, BrokenFilesAreRefusedAndLeftAsTheyWere) {
    const std::string good = RunCli({"--elf", "276", "30"}).out;
    const std::vector<std::string> lines = Lines(good);
    ASSERT_EQ(lines[11], "11 . 10164 = 2^2 * 3 * 7 * 11^2");
    ASSERT_EQ(lines[12], "12 . 19628 = 2^2 * 7 * 701");
    auto with = [&](std::size_t index, const std::string& line, const char* end = "\n") {
        std::vector<std::string> broken = lines;
        broken[index] = line;
        return Join(broken, end);
    };
    auto without = [&](std::size_t index) {
        std::vector<std::string> broken = lines;
        broken.erase(broken.begin() + static_cast<std::ptrdiff_t>(index));
        return Join(broken);
    };
    const std::string last = ValueOf(lines[29]);
    std::string wrongLast = last;
    wrongLast.back() = wrongLast.back() == '9' ? '1' : static_cast<char>(wrongLast.back() + 1);
    std::string tooLarge(1001, '0');
    tooLarge[0] = '1';
    const struct {
        const char* what;
        std::string text;
        std::string where;  // ":LINE:COLUMN" or ":LINE"
        std::string reason;
    } cases[] = {
        {"a wrong factor", with(12, "12 . 19628 = 2^2 * 7 * 709"), ":13:14", "the factorisation does not multiply to the value"},
        {"a wrong term", with(12, "12 . 19630 = 2 * 5 * 13 * 151"), ":13:6", "expected s of the line before, 19628, found 19630"},
        {"a composite as prime", with(11, "11 . 10164 = 2^2 * 3 * 847"), ":12:24",
         "expected a prime factor, found \"847\", which is composite"},
        {"a broken line", with(12, "12 . 19628 = 2^2 * 7 *"), ":13:23", "expected a prime factor, found the end of the line"},
        {"a gap in the indices", without(12), ":13:1", "expected index 12, found 13"},
        {"a blank line", with(20, ""), ":21:1", "expected an index, found an empty line"},
        {"letters in a factor", with(12, "12 . 19628 = 2^2 * 7 * 701a"), ":13:24", "expected a prime factor, found \"701a\""},
        {"primes out of order", with(12, "12 . 19628 = 7 * 2^2 * 701"), ":13:18",
         "expected a prime above 7 (primes ascending), found \"2\""},
        {"a placeholder before the last line", with(12, "12 . 19628 = 2^2 * 7 * C3"), ":13:24",
         "expected the complete factorisation (only the last line may stop short), found \"C3\""},
        {"an incomplete last line of the wrong value", with(29, "29 . " + wrongLast + " ="), ":30:6",
         "expected s of the line before, " + last + ", found " + wrongLast},
        {"a wrong factor in a CRLF file", with(12, "12 . 19628 = 2^2 * 7 * 709", "\r\n"), ":13:14",
         "the factorisation does not multiply to the value"},
        {"a value too large to factor", "0 . 276 = 2^2 * 3 * 23\n1 . " + tooLarge + " = 2^1000 * 5^1000\n", ":2:5",
         "1001 digits: numbers above 1000 digits are refused, since no factoring of a term that size could finish"},
        {"a factor of 100000 digits", "0 . 6 = 2 * " + std::string(100000, '3') + "\n", ":1",
         "a line of 100012 bytes: lines above 16384 bytes are refused"},
        {"a line after the end at 1", "0 . 2 = 2\n1 . 1 = 1\n2 . 1 = 1\n", ":3", "the sequence ended at 1 on the line before"},
        {"an index with a leading zero", with(12, "012 . 19628 = 2^2 * 7 * 701"), ":13:1",
         "expected an index without leading zeros, found \"012\""},
        {"a value of 0", "0 . 0 = 1\n", ":1:5", "expected a value of at least 1, found \"0\""},
        {"a NUL byte", with(12, std::string("12 . 19628 = 2^2 * 7 * 701\0", 27)), ":13:24",
         "expected a prime factor, found \"701\\x00\""},
        {"an exponent of 0", with(12, "12 . 19628 = 2^0 * 7 * 701"), ":13:16", "expected an exponent of at least 1, found \"0\""},
    };
    const std::string file = dir + "/276.elf";
    for (const auto& c : cases) {
        WriteFile(file, c.text);
        const TCliResult got = RunCli({"--fast", "--resume", file, "10"});
        EXPECT_EQ(got.exitStatus, 2) << c.what;
        EXPECT_EQ(got.err, "aliquot-cli: " + file + c.where + ": " + c.reason + "\n") << c.what;
        EXPECT_EQ(got.out, "") << c.what;
        EXPECT_EQ(ReadFile(file), c.text) << c.what;
    }
}

// What is not a regular file, or is larger than any sequence, is refused
// before it is read; devices and pipes are left alone.
TEST_F(ElfResume, WhatIsNotAnElfFileIsRefusedAtOnce) {
    const std::string fifo = dir + "/pipe.elf", big = dir + "/big.elf", sub = dir + "/sub.elf";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    const int fd = open(big.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, (std::int64_t{64} << 20) + 1), 0);  // sparse: no disk needed
    close(fd);
    const struct {
        std::string file, err;
    } cases[] = {
        {"/dev/zero", "/dev/zero: not a regular file (a character device); only .elf files are read"},
        {"/dev/full", "/dev/full: not a regular file (a character device); only .elf files are read"},
        {fifo, fifo + ": not a regular file (a pipe); only .elf files are read"},
        {sub, "cannot open " + sub + ": Is a directory"},
        {big, big + ": 67108865 bytes: .elf files above 67108864 bytes (64 MiB) are refused"},
    };
    for (const auto& c : cases) {
        const auto begin = std::chrono::steady_clock::now();
        const TCliResult got = RunCli({"--resume", c.file, "2"});
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        EXPECT_EQ(got.exitStatus, 2) << c.file;
        EXPECT_EQ(got.err, "aliquot-cli: " + c.err + "\n");
        EXPECT_LT(seconds, 10.0) << c.file;  // a refusal, not a read to the end of a device
    }
    struct stat info {};
    ASSERT_EQ(stat(big.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, (std::int64_t{64} << 20) + 1);
}

// A file whose check takes minutes (thousands of lines of the perfect number
// 2^1278 * (2^1279 - 1), each with a prime of 386 digits to test): SIGINT and
// SIGTERM end the check at once with 130 and 143, and the file is unchanged.
TEST_F(ElfResume, ASignalEndsALongCheck) {
    TBigInt two, mersenne, power, perfect, one;
    BigFromDecimal("2", two);
    BigFromDecimal("1", one);
    BigFromBinary(std::string(1279, '1'), mersenne);
    BigFromBinary("1" + std::string(1278, '0'), power);
    BigMul(power, mersenne, perfect);
    std::string m, n;
    BigToDecimal(mersenne, m);
    BigToDecimal(perfect, n);
    std::string text;
    for (int i = 0; i < 4000; ++i) text += std::to_string(i) + " . " + n + " = 2^1278 * " + m + "\n";
    const std::string file = dir + "/perfect.elf";
    WriteFile(file, text);

    for (const int signal : {SIGINT, SIGTERM}) {
        std::vector<std::string> args{ALIQUOT_CLI, "--resume", file, "1"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawnattr_t attributes;
        InitDefaultSignalAttributes(attributes);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, ALIQUOT_CLI, &actions, &attributes, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the check ended before the signal";
        const auto sent = std::chrono::steady_clock::now();
        kill(pid, signal);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        // The check asks between two prime tests of a few milliseconds each;
        // the bound here only tells a prompt end from a check run to its end.
        EXPECT_LT(seconds, 5.0);
        std::printf("signal %d: exit after %.3f s\n", signal, seconds);
    }
    EXPECT_EQ(ReadFile(file), text);
}

}  // namespace

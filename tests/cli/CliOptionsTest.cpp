// --fast, --elf, --resume and --stop-on-cycle through the built program,
// against the reference sequences and against the engine's own output.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "cli/ElfFile.h"
#include "tests/cli/CliProcess.h"
#include "tests/cli/ElfLineValue.h"
#include "tests/support/TempDirTest.h"
#include "tests/support/TextFiles.h"

namespace {

std::string Reference(const std::string& name, int count) {
    std::ifstream in(std::string(ALIQUOT_DATA_DIR) + "/" + name);
    std::string text, line;
    for (int i = 0; i < count && std::getline(in, line); ++i) text += line + "\n";
    return text;
}

// The reference terms alone, in order.
std::vector<std::string> ReferenceValues(const std::string& name, int count) {
    std::vector<std::string> values;
    for (const std::string& line : Lines(Reference(name, count))) values.push_back(line.substr(line.find('\t') + 1));
    return values;
}

class TempDir : public TTempDirTest {
protected:
    TempDir() : TTempDirTest("cli-elf-test") {}
};

TEST(CliFast, TermsEqualTheReferenceSequences) {
    const struct {
        const char* file;
        const char* start;
        int count;
    } cases[] = {{"aliquot-276.tsv", "276", 300}, {"aliquot-168.tsv", "168", 200}, {"aliquot-1248.tsv", "1248", 100}};
    for (const auto& c : cases) {
        const TCliResult got = RunCli({"--fast", c.start, std::to_string(c.count)});
        EXPECT_EQ(got.exitStatus, 0) << c.start;
        EXPECT_EQ(got.out, Reference(c.file, c.count)) << c.start;
        EXPECT_EQ(WithoutEndLines(got.err), "") << c.start;
    }
}

// Term lines as the engine's own; each divisor line the same primes, the
// trial primes in their order and then the cofactor's ascending, which makes
// the whole line ascending.
// A 60-digit product of two primes makes the sieve outgrow its first stack;
// the factoriser says nothing about that (or anything) on the program's
// streams, which hold only the run's lines.
TEST(CliFast, TheFactorisersOwnMessagesStayOffTheStreams) {
    const TCliResult got = RunCli({"--fast", "--elf", "300000000000000000000000000966100000000000000000000000029029", "2"});
    EXPECT_EQ(got.exitStatus, 0);
    EXPECT_EQ(got.out,
              "0 . 300000000000000000000000000966100000000000000000000000029029 = "
              "100000000000000000000000000319 * 3000000000000000000000000000091\n"
              "1 . 3100000000000000000000000000411 = 41 * 75609756097560975609756097571\n");
    EXPECT_EQ(WithoutEndLines(got.err), "");
}

// The entries of a divisor line's list ("p, " per division) in ascending
// numeric order, written the same way; false when the text is not such a list.
bool AscendingEntries(const std::string& list, std::string& sorted) {
    std::vector<std::string> entries;
    for (std::size_t pos = 0; pos < list.size();) {
        const std::size_t end = list.find(", ", pos);
        if (end == std::string::npos || end == pos) return false;
        const std::string entry = list.substr(pos, end - pos);
        if (entry.find_first_not_of("0123456789") != std::string::npos || entry[0] == '0') return false;
        entries.push_back(entry);
        pos = end + 2;
    }
    std::sort(entries.begin(), entries.end(), [](const std::string& x, const std::string& y) {
        return x.size() != y.size() ? x.size() < y.size() : x < y;
    });
    sorted.clear();
    for (const std::string& e : entries) sorted += e + ", ";
    return true;
}

TEST(CliFast, DivisorLinesHoldTheEnginesPrimesInAscendingOrder) {
    for (const char* start : {"276", "1248", "12496", "840"}) {
        const TCliResult fast = RunCli({"--fast", "--divisors", start, "60"});
        const TCliResult own = RunCli({"--divisors", start, "60"});
        ASSERT_EQ(fast.exitStatus, 0);
        const std::vector<std::string> a = Lines(fast.out), b = Lines(own.out);
        ASSERT_EQ(a.size(), b.size()) << start;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (b[i].rfind("Primteiler ", 0) != 0) {
                EXPECT_EQ(a[i], b[i]) << start;
                continue;
            }
            std::string list, ownList;
            ASSERT_TRUE(AscendingEntries(a[i].substr(11), list)) << a[i];
            ASSERT_TRUE(AscendingEntries(b[i].substr(11), ownList)) << b[i];
            // The same prime powers, and the line is them in ascending order.
            EXPECT_EQ(list, ownList) << start << " line " << i;
            EXPECT_EQ(a[i], "Primteiler " + list) << start;
        }
    }
}

// ^\d+ \. \d+ = \d+(\^\d+)?( \* \d+(\^\d+)?)*$ written out by hand (std::regex
// trips gcc 12's uninitialised-use warning under the sanitizers).
bool MatchesElfForm(const std::string& line) {
    std::size_t pos = 0;
    auto digits = [&] {
        const std::size_t start = pos;
        while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') ++pos;
        return pos > start;
    };
    auto literal = [&](const char* text) {
        const std::string t = text;
        if (line.compare(pos, t.size(), t) != 0) return false;
        pos += t.size();
        return true;
    };
    if (!digits() || !literal(" . ") || !digits() || !literal(" = ")) return false;
    for (bool first = true;; first = false) {
        if (!first && !literal(" * ")) return false;
        if (!digits()) return false;
        if (pos < line.size() && line[pos] == '^') {
            ++pos;
            if (!digits()) return false;
        }
        if (pos == line.size()) return true;
    }
}

TEST(CliElf, TheFormCheckOfTheTestsIsTheExpression) {
    for (const char* good : {"0 . 276 = 2^2 * 3 * 23", "5 . 1 = 1", "12 . 1024 = 2^10"})
        EXPECT_TRUE(MatchesElfForm(good)) << good;
    for (const char* bad : {"0 . 276 = 2^2 * 3 * 23 ", "0 . 276 = ", "0 . 276 = 2^", "0 . 276 = 2 *", "0 276 = 2",
                            "0 . 276 = 2^2*3", "x . 1 = 1"})
        EXPECT_FALSE(MatchesElfForm(bad)) << bad;
}

TEST(CliElf, LinesHaveTheFormAndTheReferenceTerms) {
    const std::vector<std::string> want = ReferenceValues("aliquot-276.tsv", 300);
    const TCliResult fast = RunCli({"--fast", "--elf", "276", "300"});
    ASSERT_EQ(fast.exitStatus, 0);
    const std::vector<std::string> lines = Lines(fast.out);
    ASSERT_EQ(lines.size(), 300u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(MatchesElfForm(lines[i])) << lines[i];
        EXPECT_EQ(lines[i].substr(0, lines[i].find(' ')), std::to_string(i));
        EXPECT_EQ(ValueOf(lines[i]), want[i]);
    }
    const TElfCheck check = CheckElfText(fast.out);
    EXPECT_TRUE(check.ok) << check.badLine << ": " << check.reason;
    // The engine's own stage gives the same lines where it finishes.
    const TCliResult own = RunCli({"--elf", "276", "120"});
    ASSERT_EQ(own.exitStatus, 0);
    EXPECT_EQ(Lines(own.out), std::vector<std::string>(lines.begin(), lines.begin() + 120));
}

TEST(CliElf, TheSameTermsAsTheMemoAtTheEnds) {
    const struct {
        std::vector<std::string> args;
        const char* out;
    } cases[] = {
        {{"--elf", "1", "5"}, "0 . 1 = 1\n"},  // s(1) = 0 has no line
        {{"--elf", "2", "5"}, "0 . 2 = 2\n1 . 1 = 1\n"},
        {{"--elf", "6", "5"}, "0 . 6 = 2 * 3\n1 . 6 = 2 * 3\n"},
        {{"--elf", "220", "9"}, "0 . 220 = 2^2 * 5 * 11\n1 . 284 = 2^2 * 71\n2 . 220 = 2^2 * 5 * 11\n"},
        {{"--elf", "12", "0"}, "0 . 12 = 2^2 * 3\n1 . 16 = 2^4\n"},
        {{"--elf", "--", "-17", "3"}, "0 . 1 = 1\n"},
        {{"--elf", " 0276", "+2"}, "0 . 276 = 2^2 * 3 * 23\n1 . 396 = 2^2 * 3^2 * 11\n"},
    };
    for (const auto& c : cases) {
        const TCliResult got = RunCli(c.args);
        EXPECT_EQ(got.exitStatus, 0) << c.args[1];
        EXPECT_EQ(got.out, c.out) << c.args[1];
    }
    const TCliResult bad = RunCli({"--elf", "276", "x"});
    EXPECT_EQ(bad.exitStatus, 2);
    EXPECT_EQ(bad.err, "aliquot-cli: 'x' is not a valid integer value\n");
}

TEST(CliCycle, StopsWhereTheCycleCloses) {
    const struct {
        std::vector<std::string> args;
        std::size_t lines;
        const char* lastLine;
        const char* err;
    } cases[] = {
        {{"--stop-on-cycle", "562", "100"}, 4, "4\t284", "cycle of length 2 from term 2 (term 4 repeats term 2)"},
        {{"--stop-on-cycle", "1064", "100"}, 5, "5\t1184", "cycle of length 2 from term 3 (term 5 repeats term 3)"},
        {{"--stop-on-cycle", "95", "100"}, 4, "4\t6", "cycle of length 1 from term 3 (term 4 repeats term 3)"},
        {{"--stop-on-cycle", "220", "100"}, 3, "3\t220", "cycle of length 2 from term 1 (term 3 repeats term 1)"},
        {{"--stop-on-cycle", "--fast", "12496", "100"}, 6, "6\t12496",
         "cycle of length 5 from term 1 (term 6 repeats term 1)"},
        {{"--stop-on-cycle", "--elf", "562", "100"}, 4, "3 . 284 = 2^2 * 71",
         "cycle of length 2 from index 1 (index 3 repeats index 1)"},
        {{"--stop-on-cycle", "--elf", "--fast", "1064", "100"}, 5, "4 . 1184 = 2^5 * 37",
         "cycle of length 2 from index 2 (index 4 repeats index 2)"},
        {{"--stop-on-cycle", "--elf", "95", "100"}, 4, "3 . 6 = 2 * 3",
         "cycle of length 1 from index 2 (index 3 repeats index 2)"},
        // Without the option nothing changes: 562 runs to the count.
        {{"562", "20"}, 20, "20\t284", ""},
        {{"--elf", "95", "6"}, 6, "5 . 6 = 2 * 3", ""},
    };
    for (const auto& c : cases) {
        const TCliResult got = RunCli(c.args);
        const std::vector<std::string> lines = Lines(got.out);
        EXPECT_EQ(got.exitStatus, 0);
        ASSERT_EQ(lines.size(), c.lines) << got.out;
        EXPECT_EQ(lines.back(), c.lastLine);
        EXPECT_EQ(WithoutEndLines(got.err), *c.err ? std::string("aliquot-cli: ") + c.err + "\n" : "");
    }
}

TEST_F(TempDir, ResumeContinuesAFileItWrote) {
    const std::string file = dir + "/276.elf";
    TCliResult got = RunCli({"--fast", "--resume", file, "276", "40"});
    ASSERT_EQ(got.exitStatus, 0) << got.err;
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(Lines(ReadFile(file)).size(), 40u);
    got = RunCli({"--fast", "--resume", file, "25"});
    ASSERT_EQ(got.exitStatus, 0) << got.err;
    got = RunCli({"--resume", file, "276", "15"});  // the engine's own stage, START named again
    ASSERT_EQ(got.exitStatus, 0) << got.err;
    const TCliResult whole = RunCli({"--fast", "--elf", "276", "80"});
    EXPECT_EQ(ReadFile(file), whole.out);

    // COUNT 0 only checks; a file that ends at 1 or in its cycle has nothing to add.
    got = RunCli({"--resume", file, "0"});
    EXPECT_EQ(got.exitStatus, 0);
    EXPECT_EQ(ReadFile(file), whole.out);
    WriteFile(file, "0 . 2 = 2\n1 . 1 = 1\n");
    EXPECT_EQ(RunCli({"--resume", file, "10"}).exitStatus, 0);
    EXPECT_EQ(ReadFile(file), "0 . 2 = 2\n1 . 1 = 1\n");

    // A file whose last line lacks its newline gets it before the next line.
    WriteFile(file, "0 . 276 = 2^2 * 3 * 23\n1 . 396 = 2^2 * 3^2 * 11");
    EXPECT_EQ(RunCli({"--resume", file, "1"}).exitStatus, 0);
    EXPECT_EQ(ReadFile(file), "0 . 276 = 2^2 * 3 * 23\n1 . 396 = 2^2 * 3^2 * 11\n2 . 696 = 2^3 * 3 * 29\n");

    // --stop-on-cycle sees the file's terms too.
    WriteFile(file, "");
    EXPECT_EQ(RunCli({"--resume", file, "562", "3"}).exitStatus, 0);
    got = RunCli({"--stop-on-cycle", "--resume", file, "50"});
    EXPECT_EQ(WithoutEndLines(got.err), "aliquot-cli: cycle of length 2 from index 1 (index 3 repeats index 1)\n");
    EXPECT_EQ(Lines(ReadFile(file)).size(), 4u);
}

TEST_F(TempDir, ResumeRefusesACorruptedFileNamingTheLine) {
    const std::string file = dir + "/276.elf";
    const std::string good = RunCli({"--elf", "276", "30"}).out;
    std::vector<std::string> lines = Lines(good);
    ASSERT_EQ(lines[11], "11 . 10164 = 2^2 * 3 * 7 * 11^2");
    ASSERT_EQ(lines[12], "12 . 19628 = 2^2 * 7 * 701");
    const struct {
        const char* what;
        std::size_t index;
        std::string replacement;  // "": the line is removed
        std::size_t badLine;
    } cases[] = {
        {"a wrong factor", 12, "12 . 19628 = 2^2 * 7 * 709", 13},
        {"a wrong term", 12, "12 . 19630 = 2 * 5 * 13 * 151", 13},
        {"a composite as prime", 11, "11 . 10164 = 2^2 * 3 * 847", 12},
        {"a broken line", 12, "12 . 19628 = 2^2 * 7 *", 13},
        {"a gap in the indices", 12, "", 13},
        {"a blank line", 20, " ", 21},
    };
    for (const auto& c : cases) {
        std::vector<std::string> broken = lines;
        if (c.replacement.empty())
            broken.erase(broken.begin() + static_cast<std::ptrdiff_t>(c.index));
        else
            broken[c.index] = c.replacement == " " ? "" : c.replacement;
        std::string text;
        for (const auto& l : broken) text += l + "\n";
        WriteFile(file, text);
        const TCliResult got = RunCli({"--fast", "--resume", file, "10"});
        EXPECT_EQ(got.exitStatus, 2) << c.what;
        EXPECT_EQ(got.err.rfind("aliquot-cli: " + file + ":" + std::to_string(c.badLine) + ":", 0), 0u)
            << c.what << ": " << got.err;
        EXPECT_EQ(ReadFile(file), text) << c.what;  // untouched
    }
    WriteFile(file, good);
    const TCliResult other = RunCli({"--resume", file, "552", "10"});
    EXPECT_EQ(other.exitStatus, 2);
    EXPECT_EQ(other.err, "aliquot-cli: " + file + " is the sequence of 276, not of 552\n");
    const TCliResult none = RunCli({"--resume", dir + "/new.elf", "10"});
    EXPECT_EQ(none.exitStatus, 2);
    EXPECT_NE(none.err.find("give START"), std::string::npos);
    const TCliResult usage = RunCli({"--resume"});
    EXPECT_EQ(usage.exitStatus, 64);

    // While another run holds the file, a second one is refused.
    const int held = open(file.c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const TCliResult busy = RunCli({"--resume", file, "10"});
    close(held);
    EXPECT_EQ(busy.exitStatus, 2);
    EXPECT_EQ(busy.err, "aliquot-cli: " + file + " is in use by another run\n");
    EXPECT_EQ(ReadFile(file), good);
}

// kill -9 at arbitrary points of a run: the file always holds whole, valid
// lines, and a resume carries it on to the reference terms.
TEST_F(TempDir, AKilledRunLeavesAFileThatValidatesAndResumes) {
    const std::string file = dir + "/276.elf";
    // The runs go on to term 480, past the reference's 300 terms, so that
    // a loaded machine cannot let the run end before the file reaches the
    // size of its kill; the terms are compared where the reference has them.
    const std::vector<std::string> want = ReferenceValues("aliquot-276.tsv", 300);
    const std::size_t total = 480;
    std::size_t before = 0;
    for (const std::size_t killAt : {60u, 130u, 200u, 260u}) {
        bool killed = false;
        // past the size the last kill left too (a late kill can overshoot
        // the next mark), by more than a line, so every run adds a term
        struct stat start {};
        const std::size_t startSize = stat(file.c_str(), &start) == 0 ? static_cast<std::size_t>(start.st_size) : 0;
        const std::size_t killSize = std::max(killAt * 30, startSize + 400);
        const TCliResult got =
            RunCli({"--fast", "--progress", "--resume", file, "276", std::to_string(total)}, [&](pid_t pid, const std::string&) {
                if (killed) return;
                struct stat info {};
                if (stat(file.c_str(), &info) == 0 && static_cast<std::size_t>(info.st_size) > killSize) {
                    kill(pid, SIGKILL);
                    killed = true;
                }
            });
        ASSERT_TRUE(killed) << killAt;
        EXPECT_EQ(got.signal, SIGKILL);
        const std::string text = ReadFile(file);
        const TElfCheck check = CheckElfText(text);
        ASSERT_TRUE(check.ok) << check.badLine << ": " << check.reason;
        ASSERT_TRUE(check.endsWithNewline);
        ASSERT_GT(check.terms.size(), before);
        before = check.terms.size();
        for (const TElfTerm& term : check.terms) {
            std::string value;
            BigToDecimal(term.Value, value);
            if (static_cast<std::size_t>(term.Index) < want.size()) {
                EXPECT_EQ(value, want[static_cast<std::size_t>(term.Index)]);
            }
        }
    }
    ASSERT_LT(before, total);
    const TCliResult rest = RunCli({"--fast", "--resume", file, std::to_string(total - before)});
    EXPECT_EQ(rest.exitStatus, 0);
    const std::vector<std::string> lines = Lines(ReadFile(file));
    ASSERT_EQ(lines.size(), total);
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(ValueOf(lines[i]), want[i]);
}

// --fast writes no file of its own: a run that goes through the sieve (terms
// 479 and 488 of 276) leaves only the resumed file in the directory it was
// started in, and nothing in TMPDIR.
TEST_F(TempDir, TheFastStageLeavesNoFileBehind) {
    const std::string work = dir + "/work", tmp = dir + "/tmp";
    ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    const char* saved = std::getenv("TMPDIR");
    const std::string savedText = saved != nullptr ? saved : "";
    setenv("TMPDIR", tmp.c_str(), 1);
    const TCliResult got = RunCli({"--fast", "--resume", "276.elf", "276", "490"}, nullptr, "", work);
    if (saved != nullptr) setenv("TMPDIR", savedText.c_str(), 1); else unsetenv("TMPDIR");
    EXPECT_EQ(got.exitStatus, 0) << got.err;
    EXPECT_EQ(Lines(ReadFile(work + "/276.elf")).size(), 490u);
    std::string left;
    for (const std::string& d : {work, tmp})
        if (DIR* handle = opendir(d.c_str())) {
            while (const dirent* entry = readdir(handle)) {
                const std::string name = entry->d_name;
                if (name != "." && name != ".." && name != "276.elf") left += d + "/" + name + " ";
            }
            closedir(handle);
        }
    EXPECT_EQ(left, "");
}

// Inside one long factorisation (a product of two 40-digit primes, which
// keeps the sieve busy for a minute and more) a signal ends the run at once
// with the abort lines. It is sent once the progress shows the sieve.
TEST(CliFast, SignalEndsTheRunInsideOneFactorisation) {
    // 1000000000000000000000000000000000000321 * 2000000000000000000000000000000000000011
    const std::string product = "2000000000000000000000000000000000000653000000000000000000000000000000000003531";
    const struct {
        std::vector<std::string> args;
        int signal;
    } cases[] = {
        {{"--fast", "--progress", product, "3"}, SIGINT},
        {{"--fast", "--progress", "--elf", product, "3"}, SIGTERM},
        {{"--fast", "--threads", "2", "--progress", product, "3"}, SIGTERM},
    };
    for (const auto& c : cases) {
        bool sent = false;
        const TCliResult got = RunCli(c.args, [&](pid_t pid, const std::string& err) {
            if (!sent && err.find("79-digit piece: sieve, ") != std::string::npos) {
                kill(pid, c.signal);
                sent = true;
            }
        });
        ASSERT_TRUE(sent) << got.err;
        EXPECT_EQ(got.exitStatus, 128 + c.signal);
        const std::string abortLines = "Abbruch\nRestzahl = " + product + "\n";
        // Every line before the abort lines is a progress line of the piece.
        const std::size_t at = got.err.find("Abbruch\n");
        for (const std::string& line : Lines(got.err.substr(0, at == std::string::npos ? 0 : at)))
            EXPECT_NE(line.find(" 79 digits: 79-digit piece: "), std::string::npos) << line;
        if (c.args[2] == "--elf") {
            EXPECT_EQ(got.out, "");
            // The progress lines (the term, the piece's stage, the time), then the abort lines.
            std::string progress, rest;
            for (const std::string& line : Lines(WithoutEndLines(got.err)))
                (line.rfind("index 0, 79 digits: 79-digit piece: ", 0) == 0 ? progress : rest) += line + "\n";
            EXPECT_NE(progress, "");
            EXPECT_EQ(rest, abortLines);
        } else {
            EXPECT_EQ(got.out, "1\t" + product + "\n" + abortLines);
        }
    }
}

}  // namespace

/*
 * Checks how ParseCliArguments turns a list of arguments into TCliOptions, calling it directly
 * instead of starting the program. Each test walks a table that pairs an argument list with the
 * expected fields. A row counts as usable when usageError stays empty, and only usable rows have
 * their option values compared. Help, version and info are checked one by one after the first
 * table.
 */
#include <gtest/gtest.h>

#include "cli/CliArguments.h"

namespace {

// Options are recognised before, between and after the texts until "--" ends them. So "--divisors
// -- --progress 5" sets divisors, leaves progress false and yields "--progress" as START and "5"
// as COUNT. The texts are not checked as numbers here: "-", "" and " 276" pass through unchanged,
// while "-17" without a preceding "--" is refused.
TEST(CliArguments, OptionsTextsAndTheEndOfOptions) {
    const struct {
        std::vector<std::string> args;
        bool usable, divisors, progress;
        const char* start;
        const char* count;
    } cases[] = {
        {{"276", "10"}, true, false, false, "276", "10"},
        {{"--divisors", "276", "10"}, true, true, false, "276", "10"},
        {{"276", "10", "--divisors", "--progress"}, true, true, true, "276", "10"},
        {{"276", "--progress", "10"}, true, false, true, "276", "10"},
        {{"--", "-17", "-3"}, true, false, false, "-17", "-3"},
        {{"--divisors", "--", "--progress", "5"}, true, true, false, "--progress", "5"},
        {{"-", ""}, true, false, false, "-", ""},
        {{" 276", " 5"}, true, false, false, " 276", " 5"},
        {{"-17", "3"}, false, false, false, "", ""},
        {{"--divisor", "276", "3"}, false, false, false, "", ""},
        {{"276"}, false, false, false, "", ""},
        {{}, false, false, false, "", ""},
        {{"276", "3", "4"}, false, false, false, "", ""},
        {{"--", "276", "3", "--"}, false, false, false, "", ""},
    };
    for (const auto& c : cases) {
        const TCliOptions o = ParseCliArguments(c.args);
        std::string shown;
        // The brackets keep empty arguments and leading spaces visible in a failure message.
        for (const auto& a : c.args) shown += "[" + a + "]";
        EXPECT_EQ(o.usageError.empty(), c.usable) << shown << " " << o.usageError;
        // Stands before the skip, so refused rows are covered too: a usage error must not switch
        // help on.
        EXPECT_FALSE(o.help) << shown;
        // From here on a refused row is not compared; its false and "" entries are only fillers.
        if (!c.usable) continue;
        EXPECT_EQ(o.divisors, c.divisors) << shown;
        EXPECT_EQ(o.progress, c.progress) << shown;
        EXPECT_EQ(o.startText, c.start) << shown;
        EXPECT_EQ(o.countText, c.count) << shown;
    }
    // Only the flag is checked in these lines, not usageError, although the first call has neither
    // START nor COUNT.
    EXPECT_TRUE(ParseCliArguments({"--help"}).help);
    EXPECT_TRUE(ParseCliArguments({"276", "-h"}).help);
    // After "--" the same word is the START text, so the flag must stay off.
    EXPECT_FALSE(ParseCliArguments({"--", "--help", "3"}).help);
    EXPECT_TRUE(ParseCliArguments({"--version"}).version);
    EXPECT_TRUE(ParseCliArguments({"276", "5", "--version"}).version);
    EXPECT_FALSE(ParseCliArguments({"--", "--version", "3"}).version);
    const TCliOptions info = ParseCliArguments({"--info", "276", "5"});
    EXPECT_TRUE(info.info);
    EXPECT_EQ(info.usageError, "");
    // With --resume a single text is enough, and --info accepts that form as well.
    EXPECT_TRUE(ParseCliArguments({"--info", "--resume", "f.elf", "5"}).info);
    EXPECT_EQ(ParseCliArguments({"--info", "--divisors", "276", "5"}).usageError,
              "--divisors cannot be combined with --info");
}

// --resume takes the next argument as its file name, even "-x.elf", and turns elf on by itself.
// One remaining text is then COUNT, two are START and COUNT: "--resume 276.elf 100" gives hasStart
// false and count "100". Without --resume both texts are required, so "--elf 276" is refused.
TEST(CliArguments, FastElfResumeAndCycleOptions) {
    const struct {
        std::vector<std::string> args;
        bool usable, fast, elf, stopOnCycle;
        const char* resumeFile;
        // Tells a START that was given from one left out; the true in refused rows is never
        // compared.
        bool hasStart;
        const char* start;
        const char* count;
    } cases[] = {
        {{"--fast", "276", "570"}, true, true, false, false, "", true, "276", "570"},
        {{"--elf", "276", "10", "--fast"}, true, true, true, false, "", true, "276", "10"},
        {{"--stop-on-cycle", "562", "9"}, true, false, false, true, "", true, "562", "9"},
        {{"--resume", "276.elf", "100"}, true, false, true, false, "276.elf", false, "", "100"},
        {{"--resume", "276.elf", "276", "100"}, true, false, true, false, "276.elf", true, "276", "100"},
        {{"--fast", "--resume", "-x.elf", "--", "-5"}, true, true, true, false, "-x.elf", false, "", "-5"},
        {{"--resume", "f", "--stop-on-cycle", "5"}, true, false, true, true, "f", false, "", "5"},
        {{"--resume"}, false, false, false, false, "", true, "", ""},
        {{"--resume", "", "5"}, false, false, false, false, "", true, "", ""},
        {{"--resume", "f"}, false, false, false, false, "", true, "", ""},
        {{"--resume", "f", "1", "2", "3"}, false, false, false, false, "", true, "", ""},
        {{"--elf", "276"}, false, false, false, false, "", true, "", ""},
        {{"--elf", "--divisors", "276", "5"}, false, false, false, false, "", true, "", ""},
        {{"--resume", "f", "--divisors", "5"}, false, false, false, false, "", true, "", ""},
        {{"--fasts", "276", "5"}, false, false, false, false, "", true, "", ""},
    };
    for (const auto& c : cases) {
        const TCliOptions o = ParseCliArguments(c.args);
        std::string shown;
        for (const auto& a : c.args) shown += "[" + a + "]";
        EXPECT_EQ(o.usageError.empty(), c.usable) << shown << " " << o.usageError;
        if (!c.usable) continue;
        EXPECT_EQ(o.fast, c.fast) << shown;
        EXPECT_EQ(o.elf, c.elf) << shown;
        EXPECT_EQ(o.stopOnCycle, c.stopOnCycle) << shown;
        EXPECT_EQ(o.resumeFile, c.resumeFile) << shown;
        EXPECT_EQ(o.hasStart, c.hasStart) << shown;
        // Without a START the content of startText is left open.
        if (c.hasStart) {
            EXPECT_EQ(o.startText, c.start) << shown;
        }
        EXPECT_EQ(o.countText, c.count) << shown;
    }
}

// --threads takes the next argument as a count from 1 to 1024; anything
// else there, or nothing, is a usage error (not a text).
TEST(CliArguments, ThreadsTakesACount) {
    const struct {
        std::vector<std::string> args;
        bool usable;
        // In a usable row 0 means that the option was not given, which is unambiguous because an
        // explicit "--threads 0" is refused.
        unsigned threads;
    } cases[] = {
        {{"--fast", "276", "570"}, true, 0},
        {{"--fast", "--threads", "1", "276", "570"}, true, 1},
        {{"276", "--threads", "15", "570", "--fast"}, true, 15},
        {{"--threads", "1024", "276", "5"}, true, 1024},
        {{"--threads", "0", "276", "5"}, false, 0},
        {{"--threads", "1025", "276", "5"}, false, 0},
        {{"--threads", "-2", "276", "5"}, false, 0},
        {{"--threads", "2x", "276", "5"}, false, 0},
        {{"--threads", "", "276", "5"}, false, 0},
        {{"276", "5", "--threads"}, false, 0},
        {{"--", "--threads", "4"}, true, 0},
    };
    for (const auto& c : cases) {
        const TCliOptions o = ParseCliArguments(c.args);
        std::string shown;
        for (const auto& a : c.args) shown += "[" + a + "]";
        EXPECT_EQ(o.usageError.empty(), c.usable) << shown << " " << o.usageError;
        // The 0 in refused rows is a filler, so what threads holds after an error is not pinned
        // down.
        if (c.usable) {
            EXPECT_EQ(o.threads, c.threads) << shown;
        }
    }
}

}  // namespace

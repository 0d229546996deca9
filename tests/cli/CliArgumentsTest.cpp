#include <gtest/gtest.h>

#include "cli/CliArguments.h"

namespace {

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
        for (const auto& a : c.args) shown += "[" + a + "]";
        EXPECT_EQ(o.usageError.empty(), c.usable) << shown << " " << o.usageError;
        EXPECT_FALSE(o.help) << shown;
        if (!c.usable) continue;
        EXPECT_EQ(o.divisors, c.divisors) << shown;
        EXPECT_EQ(o.progress, c.progress) << shown;
        EXPECT_EQ(o.startText, c.start) << shown;
        EXPECT_EQ(o.countText, c.count) << shown;
    }
    EXPECT_TRUE(ParseCliArguments({"--help"}).help);
    EXPECT_TRUE(ParseCliArguments({"276", "-h"}).help);
    EXPECT_FALSE(ParseCliArguments({"--", "--help", "3"}).help);
}

}  // namespace

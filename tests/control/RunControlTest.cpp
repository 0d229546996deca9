// The click protocol driven through the recording harness, with the real engine.
#include <gtest/gtest.h>

#include <optional>

#include "aliquot/Sequence.h"
#include "bigint/BigInt.h"
#include "tests/support/RecordingWindow.h"
#include "control/RunControl.h"

namespace {

using Lines = std::vector<std::string>;

// Each test gets a fresh RecordingWindow, whose onPump hook runs inside a run and may click the
// button from there. Stopped is not a member of the window and outlives it, so FormCreate runs
// before every test body.
struct ClickProtocol : ::testing::Test {
    RecordingWindow window;
    void SetUp() override { FormCreate(); }
};

TEST_F(ClickProtocol, IdleRunningIdle) {
    // The count includes the start line: 3 gives 276, 396 and 696, so only two steps are computed.
    window.edit2 = "3";
    // The expectations in the hook would pass unnoticed if the hook were not called, so this flag
    // proves that pump 1 took place.
    bool checkedAtFirstPump = false;
    window.onPump = [&](RecordingWindow& w, int pump) {
        if (pump != 1) return;
        // The pump before the run reads its texts: running, memo already empty.
        checkedAtFirstPump = true;
        EXPECT_FALSE(Stopped);
        EXPECT_EQ(w.button1Caption, "Abbruch");
        EXPECT_TRUE(w.memo.empty());
    };
    window.memo = {"left over"};
    DeliverButton1Click(window);
    EXPECT_TRUE(checkedAtFirstPump);
    EXPECT_EQ(window.memo, (Lines{"1\t276", "2\t396", "3\t696"}));
    EXPECT_EQ(window.button1Caption, "Berechnung");
    EXPECT_TRUE(Stopped);
    EXPECT_TRUE(window.errors.empty());
}

// The click comes while the outer DeliverButton1Click is still on the stack. It only raises
// Stopped; the caption goes back when the outer run returns. With the click at pump 3 the line for
// 696 already stands, and there is neither a fourth line nor a fourth pump.
TEST_F(ClickProtocol, ClickAtTermPumpEndsRunAfterThatTerm) {
    // Pump 1 starts the run, pump k + 1 follows term line k + 1.
    window.onPump = [](RecordingWindow& w, int pump) {
        if (pump != 3) return;
        DeliverButton1Click(w);
        EXPECT_TRUE(Stopped);                     // Ending ...
        EXPECT_EQ(w.button1Caption, "Abbruch");  // ... until the run returns
    };
    DeliverButton1Click(window);
    EXPECT_EQ(window.memo, (Lines{"1\t276", "2\t396", "3\t696"}));
    EXPECT_EQ(window.button1Caption, "Berechnung");
    EXPECT_TRUE(Stopped);
    EXPECT_EQ(window.pumps, 3);

    // Back in Idle: the next click is a whole new run.
    window.onPump = nullptr;
    // Four lines from the start show that the old memo was cleared and that the earlier abort does
    // not cut this run short.
    window.edit2 = "4";
    DeliverButton1Click(window);
    EXPECT_EQ(window.memo, (Lines{"1\t276", "2\t396", "3\t696", "4\t1104"}));
}

// A run started from inside the hook would pump again, so the pump count of 2 and the two memo
// lines together rule it out.
TEST_F(ClickProtocol, FurtherClicksWhileEndingStartNoNestedRun) {
    int nestedClicks = 0;
    window.onPump = [&](RecordingWindow& w, int pump) {
        if (pump != 2) return;
        // Three clicks queued at one pump: abort, then two more while Ending.
        for (int i = 0; i < 3; ++i) DeliverButton1Click(w);
        nestedClicks = 3;
        EXPECT_EQ(w.button1Caption, "Abbruch");
    };
    DeliverButton1Click(window);
    EXPECT_EQ(nestedClicks, 3);
    EXPECT_EQ(window.memo, (Lines{"1\t276", "2\t396"}));
    EXPECT_EQ(window.pumps, 2);
    EXPECT_TRUE(Stopped);
    EXPECT_EQ(window.button1Caption, "Berechnung");
}

TEST_F(ClickProtocol, ClickAtTheStartPumpAbortsBeforeAnyTerm) {
    window.onPump = [](RecordingWindow& w, int pump) {
        if (pump == 1) DeliverButton1Click(w);
    };
    DeliverButton1Click(window);
    // The first step still runs (trial division has no checkpoint) but is
    // abandoned: only the start line.
    EXPECT_EQ(window.memo, (Lines{"1\t276"}));
    EXPECT_TRUE(Stopped);
    EXPECT_EQ(window.button1Caption, "Berechnung");
}

// The memo is emptied before the count is converted, so the leftover line is gone, but no start
// line has been written yet.
TEST_F(ClickProtocol, BadCountReportsAndReturnsToIdle) {
    window.edit2 = "abc";
    window.memo = {"left over"};
    DeliverButton1Click(window);
    EXPECT_EQ(window.errors, (Lines{"'abc' is not a valid integer value"}));
    EXPECT_TRUE(window.memo.empty());
    EXPECT_EQ(window.button1Caption, "Berechnung");
    EXPECT_TRUE(Stopped);

    // Idle, not stale: the very next click runs.
    window.edit2 = "2";
    DeliverButton1Click(window);
    EXPECT_EQ(window.memo, (Lines{"1\t276", "2\t396"}));
    EXPECT_EQ(window.errors.size(), 1u);
}

// The start line goes into the memo as typed before the text is converted, so it stays there after
// the error. The message quotes 1x2, which is the text without its last four characters, not the
// whole text.
TEST_F(ClickProtocol, BadStartTextReportsAfterTheStartLine) {
    window.edit1 = "1x20000";
    DeliverButton1Click(window);
    EXPECT_EQ(window.memo, (Lines{"1\t1x20000"}));
    EXPECT_EQ(window.errors, (Lines{"'1x2' is not a valid integer value"}));
    EXPECT_EQ(window.button1Caption, "Berechnung");
    EXPECT_TRUE(Stopped);

    // s(6) = 1 + 2 + 3 = 6, so the run ends by itself at term 2, where the start returns.
    window.edit1 = "6";
    DeliverButton1Click(window);
    EXPECT_EQ(window.memo, (Lines{"1\t6", "2\t6"}));
}

// Button1Click is called directly here, because DeliverButton1Click catches the conversion error
// and records it in window.errors. Stopped and the caption must be restored before the exception
// leaves.
TEST_F(ClickProtocol, ErrorLeavingButton1ClickPropagatesInIdleState) {
    window.edit2 = "";
    EXPECT_THROW(Button1Click(window), EConvertError);
    EXPECT_TRUE(Stopped);
    EXPECT_EQ(window.button1Caption, "Berechnung");
}

// The memo shows the text after normalising: -17 becomes 1, whose next term is 0, while a leading
// space or zero is kept in the line and ignored by the arithmetic.
TEST_F(ClickProtocol, StartTextReachesTheRunNormalised) {
    const struct {
        const char* typed;
        Lines memo;
    } cases[] = {
        {"", {"1\t1", "2\t0"}},
        {"-17", {"1\t1", "2\t0"}},
        {" 276", {"1\t 276", "2\t396"}},
        {"0276", {"1\t0276", "2\t396"}},
        {"00", {"1\t00", "2\t0"}},
    };
    window.edit2 = "2";
    for (const auto& c : cases) {
        window.edit1 = c.typed;
        DeliverButton1Click(window);
        EXPECT_EQ(window.memo, c.memo) << "start text '" << c.typed << "'";
    }
    EXPECT_TRUE(window.errors.empty());
}

// Leading spaces, one sign and leading zeros are accepted; trailing spaces, tabs, hex forms and
// values outside 32 bits signed are not.
TEST(CountFromText, AcceptsWhatTheEditMayHold) {
    const struct {
        const char* text;
        std::optional<std::int32_t> value;  // nullopt: conversion error
    } cases[] = {
        {"5", 5},
        {" 5", 5},
        {"   +5", 5},
        {"-3", -3},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"+0", 0},
        {"00000000000000000012", 12},
        {"5 ", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"abc", std::nullopt},
        {"1e3", std::nullopt},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"+-5", std::nullopt},
        {"\t5", std::nullopt},
        {"$1F", std::nullopt},
        {"0x1F", std::nullopt},
        {"5\xE4", std::nullopt},
    };
    for (const auto& c : cases) {
        if (c.value) {
            EXPECT_EQ(CountFromText(c.text), *c.value) << "'" << c.text << "'";
            continue;
        }
        // A missing exception is reported by ADD_FAILURE, and the message must quote the text
        // unchanged, spaces and sign included.
        try {
            CountFromText(c.text);
            ADD_FAILURE() << "'" << c.text << "' converted";
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + std::string(c.text) + "' is not a valid integer value");
        }
    }
}

// Only the first character counts for the minus: -17 becomes 1, but a space before the minus
// leaves the text alone. Zero is replaced only as the single character 0, not as 00.
TEST(NormaliseStartText, OnlyEmptyZeroAndMinusChange) {
    const struct {
        const char* text;
        const char* normalised;
    } cases[] = {
        {"", "1"},      {"0", "1"},         {"-", "1"},     {"-17", "1"},    {"-0", "1"},
        {"276", "276"}, {" 276", " 276"},   {"00", "00"},   {" 0", " 0"},    {"0276", "0276"},
        {"+5", "+5"},   {"abc", "abc"},     {" -5", " -5"}, {"5-", "5-"},
    };
    for (const auto& c : cases) EXPECT_EQ(NormaliseStartText(c.text), c.normalised) << "'" << c.text << "'";
}

}  // namespace

// The sequence loop: every line it writes, its stop rules, the pump after each
// term and the abort paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aliquot/Sequence.h"
#include "tests/aliquot/EngineSupport.h"

namespace {

using Lines = std::vector<std::string>;

class Sequence : public EngineTest {};

TEST_F(Sequence, WorkedExampleWithDivisorLines) {
    RecordingWindow w;
    w.checked = true;
    RunSequence(w, "276", 3);
    EXPECT_EQ(w.memo, (Lines{"1\t276", "Primteiler 2, 2, 3, 23, ", "2\t396", "Primteiler 2, 2, 3, 3, 11, ",
                             "3\t696"}));
    EXPECT_EQ(w.pumps, 2);  // one pump after each term
}

struct RunCase {
    const char* start;
    std::int32_t count;
    bool ticked;
    Lines lines;
};

TEST_F(Sequence, StopRulesAndLineFormats) {
    const RunCase cases[] = {
        {"6", 10, false, {"1\t6", "2\t6"}},                          // perfect: back at the start
        {"28", 10, false, {"1\t28", "2\t28"}},
        {"220", 10, false, {"1\t220", "2\t284", "3\t220"}},          // amicable pair through the start
        {"1", 10, true, {"1\t1", "Primteiler ", "2\t0"}},            // zero ends the run
        {"2", 10, true, {"1\t2", "Primteiler 2, ", "2\t1"}},         // one ends the run
        {"12", 5, false, {"1\t12", "2\t16", "3\t15", "4\t9", "5\t4"}},
        // The cycle 284 -> 220 does not pass through 562: only the count ends it.
        {"562", 6, false, {"1\t562", "2\t284", "3\t220", "4\t284", "5\t220", "6\t284"}},
        {"00", 10, false, {"1\t00", "2\t0"}},                        // a zero start runs as 1
        {" 276", 2, false, {"1\t 276", "2\t396"}},
        {"0276", 2, false, {"1\t0276", "2\t396"}},
        {"10007", 10, true, {"1\t10007", "Primteiler 10007, ", "2\t1"}},
        {"2147483659", 10, true, {"1\t2147483659", "Primteiler 2147483659, ", "2\t1"}},
        {"276", 0, false, {"1\t276", "2\t396"}},                     // at least one step
        {"276", 1, false, {"1\t276", "2\t396"}},
        {"276", 2, false, {"1\t276", "2\t396"}},
        {"276", -5, false, {"1\t276", "2\t396"}},
        // The search hands back 10007 * 10099 for this start; the line lists primes.
        {"1011516476237", 2, true,
         {"1\t1011516476237", "Primteiler 10007, 10099, 10009, ", "2\t302331763"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("start \"") + c.start + "\" count " + std::to_string(c.count));
        Stopped = false;
        RecordingWindow w;
        w.checked = c.ticked;
        RunSequence(w, c.start, c.count);
        EXPECT_EQ(w.memo, c.lines);
    }
}

TEST_F(Sequence, AbortAtPumpAfterTermWritesNoAbortLines) {
    RecordingWindow w;
    w.onPump = [](RecordingWindow&, int pump) {
        if (pump == 2) Stopped = true;
    };
    RunSequence(w, "276", 50);
    EXPECT_EQ(w.memo, (Lines{"1\t276", "2\t396", "3\t696"}));
    EXPECT_EQ(w.pumps, 2);
}

// 1000003 * 1000033 takes the search nine batches; a click handled at the
// progress point of the eighth ends the run there, with the cofactor unsplit.
TEST_F(Sequence, AbortInsideSearchWritesRemainder) {
    RecordingWindow w;
    w.checked = true;
    w.onPump = [](RecordingWindow&, int) { Stopped = true; };
    RunSequence(w, "1000036000099", 10);
    EXPECT_EQ(w.memo, (Lines{"1\t1000036000099", "Abbruch", "Restzahl = 1000036000099"}));
    EXPECT_EQ(w.label2History, (Lines{"8"}));
    EXPECT_EQ(w.pumps, 2);  // the search's progress point, then the pump after the step
}

// The search catches 102061 and 122011 together in its fourth batch; splitting
// their product takes a search of its own whose eighth batch sees the click.
// The remainder is the whole cofactor: nothing of it has been accounted for.
TEST_F(Sequence, AbortWhileSplittingCompositeFactorWritesWholeCofactor) {
    RecordingWindow w;
    w.onPump = [](RecordingWindow&, int) { Stopped = true; };
    RunSequence(w, "12452602028694013", 10);
    EXPECT_EQ(w.memo, (Lines{"1\t12452602028694013", "Abbruch", "Restzahl = 12452602028694013"}));
    EXPECT_EQ(w.label2History, (Lines{"8"}));
}

TEST_F(Sequence, CheckBoxReadWhenEachTermCompletes) {
    RecordingWindow w;
    w.onPump = [](RecordingWindow& win, int pump) { win.checked = pump == 1 || pump == 2; };
    RunSequence(w, "276", 5);
    EXPECT_EQ(w.memo, (Lines{"1\t276", "2\t396", "Primteiler 2, 2, 3, 3, 11, ", "3\t696",
                             "Primteiler 2, 2, 2, 3, 29, ", "4\t1104", "5\t1872"}));
}

// A click in the pump after the abort click starts a whole run of its own; the
// outer run then finds Stopped set and ends without another line.
TEST_F(Sequence, NestedRunInsidePumpLeavesOuterRunIntact) {
    RecordingWindow w;
    w.onPump = [](RecordingWindow& win, int pump) {
        if (pump != 1) return;
        Stopped = false;
        win.memo.clear();
        RunSequence(win, "220", 10);
        Stopped = true;
    };
    RunSequence(w, "276", 50);
    EXPECT_EQ(w.memo, (Lines{"1\t220", "2\t284", "3\t220"}));
}

TEST_F(Sequence, StartTextThatDoesNotConvert) {
    const struct {
        const char* start;
        const char* message;
    } cases[] = {
        {"12a4", "'12a4' is not a valid integer value"},
        {"1x20000", "'1x2' is not a valid integer value"},
        {"276 ", "'276 ' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        RecordingWindow w;
        try {
            RunSequence(w, c.start, 10);
            ADD_FAILURE() << c.start << " converted";
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(w.memo, (Lines{std::string("1\t") + c.start}));
        EXPECT_EQ(w.pumps, 0);
    }
}

}  // namespace

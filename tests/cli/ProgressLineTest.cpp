// The progress line on a terminal and elsewhere, with a clock the test sets.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli/ProgressLine.h"

namespace {

struct TCapture {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* file = open_memstream(&data, &size);
    ~TCapture() {
        std::fclose(file);
        free(data);
    }
    std::string Text() {
        std::fflush(file);
        return std::string(data, size);
    }
};

TEST(ProgressLine, OnATerminalOneLineRewrittenAtMostTenTimesASecond) {
    TCapture out;
    double now = 100;
    TProgressLine line(out.file, true, [&] { return now; });
    line.Show("a");
    now += 0.05;
    line.Show("b");  // too soon: not shown
    now += 0.06;
    line.Show("c");
    EXPECT_EQ(out.Text(), "\ra\x1b[K\rc\x1b[K");
    line.Clear();
    line.Clear();  // nothing left to erase
    EXPECT_EQ(out.Text(), "\ra\x1b[K\rc\x1b[K\r\x1b[K");
}

TEST(ProgressLine, ElsewhereANewLineAtMostOnceASecond) {
    TCapture out;
    double now = 0;
    TProgressLine line(out.file, false, [&] { return now; });
    for (int i = 0; i < 50; ++i) {  // 16 updates a second (a step exact in binary)
        line.Show("update " + std::to_string(i));
        now += 0.0625;
    }
    EXPECT_EQ(out.Text(), "update 0\nupdate 16\nupdate 32\nupdate 48\n");
    line.Clear();  // no terminal line to erase
    EXPECT_EQ(out.Text(), "update 0\nupdate 16\nupdate 32\nupdate 48\n");
}

// The term, its size, the stage and the time on this term; a refresh shows
// the time going by.
TEST(ProgressLine, TheTermTheStageAndTheTime) {
    TCapture out;
    double now = 50;
    TProgressLine line(out.file, false, [&] { return now; });
    TTermProgress progress(line, [&] { return now; });
    progress.TermStarted("term", 12, 45);
    progress.Refresh();  // no stage yet: nothing
    now += 0.5;
    progress.Stage("rho batch 8");
    now += 1.25;
    progress.Refresh();
    progress.TermStarted("index", 488, 1);
    now += 1.0;
    progress.Stage("62-digit piece: sieve, 1281 of 2100 relations");
    EXPECT_EQ(out.Text(),
              "term 12, 45 digits: rho batch 8, 0.5 s\n"
              "term 12, 45 digits: rho batch 8, 1.8 s\n"
              "index 488, 1 digit: 62-digit piece: sieve, 1281 of 2100 relations, 1.0 s\n");
}

}  // namespace

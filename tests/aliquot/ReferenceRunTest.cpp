// Whole runs compared line by line with sequences computed by an independent system.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "aliquot/Sequence.h"
#include "tests/support/RecordingWindow.h"

namespace {

std::vector<std::string> ReadLines(const std::string& name) {
    std::ifstream in(std::string(ALIQUOT_DATA_DIR) + "/" + name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

struct ReferenceCase {
    const char* name;
    const char* file;
    const char* start;
    std::int32_t count;  // the run's own stop rules must end it at the file's last line
};

// Test listings name the run instead of dumping the record's bytes.
void PrintTo(const ReferenceCase& c, std::ostream* os) { *os << c.start << " for " << c.count << " terms"; }

class ReferenceRun : public ::testing::TestWithParam<ReferenceCase> {
protected:
    void SetUp() override { Stopped = false; }
    void TearDown() override { Stopped = true; }
};

TEST_P(ReferenceRun, MatchesLineByLine) {
    const ReferenceCase& c = GetParam();
    const std::vector<std::string> want = ReadLines(c.file);
    ASSERT_FALSE(want.empty()) << "no data in " << ALIQUOT_DATA_DIR << "/" << c.file;
    RecordingWindow w;
    RunSequence(w, c.start, c.count);
    ASSERT_EQ(w.memo.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(w.memo[i], want[i]) << "line " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(Sequences, ReferenceRun,
                         ::testing::Values(ReferenceCase{"From276", "aliquot-276.tsv", "276", 300},
                                           ReferenceCase{"From168", "aliquot-168.tsv", "168", 1000},  // ends at 1
                                           ReferenceCase{"From1248", "aliquot-1248.tsv", "1248", 100}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

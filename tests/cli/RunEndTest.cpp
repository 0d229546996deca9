// The end line for each kind of end, from the terms of well-known starts
// computed here by summing divisors in machine words.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/RunEnd.h"

namespace {

std::uint64_t Aliquot(std::uint64_t n) {
    if (n <= 1) return 0;
    std::uint64_t s = 1;
    for (std::uint64_t d = 2; d * d <= n; ++d)
        if (n % d == 0) s += d + (d * d == n ? 0 : n / d);
    return s;
}

// The terms a run shows: the start, then each s, until the count, a term of
// 1 or 0, or the start again (the loop's own stop rules).
std::vector<std::uint64_t> TermsOfRun(std::uint64_t start, int count) {
    std::vector<std::uint64_t> terms{start};
    while (static_cast<int>(terms.size()) < count) {
        const std::uint64_t next = Aliquot(terms.back());
        terms.push_back(next);
        if (next <= 1 || next == start) break;
    }
    return terms;
}

std::string EndOf(const std::vector<std::uint64_t>& terms, std::int64_t first, const char* unit,
                  TRunStop stop = TRunStop::ByItself) {
    TRunEnd end(unit);
    for (std::size_t i = 0; i < terms.size(); ++i) end.Add(std::to_string(terms[i]), first + static_cast<std::int64_t>(i));
    return end.Message(stop);
}

TEST(RunEnd, EachKindOfEndFromWellKnownStarts) {
    const struct {
        std::uint64_t start;
        int count;
        const char* memo;  // numbered by term from 1
        const char* elf;   // numbered by index from 0
    } cases[] = {
        {1, 10, "end: terminated at 0 (s(1) = 0)", "end: terminated at 0 (s(1) = 0)"},
        {6, 10, "end: perfect: s(6) = 6", "end: perfect: s(6) = 6"},
        {220, 10, "end: amicable: 220 and 284", "end: amicable: 220 and 284"},
        {12496, 10, "end: sociable of length 5: 12496 returns at term 6",
         "end: sociable of length 5: 12496 returns at index 5"},
        {95, 120, "end: entered a cycle of length 1 at term 3 (the perfect number 6)",
         "end: entered a cycle of length 1 at index 2 (the perfect number 6)"},
        {562, 120, "end: entered a cycle of length 2 at term 2 (the amicable pair 284 and 220)",
         "end: entered a cycle of length 2 at index 1 (the amicable pair 284 and 220)"},
        // Term 30 of 276 is 11738916.
        {276, 30, "end: count reached: 30 terms, the last of 8 digits", "end: count reached: 30 terms, the last of 8 digits"},
        // 30, 42, 54, 66, 78, 90, 144, 259, 45, 33, 15, 9, 4, 3, 1.
        {30, 100, "end: terminated at 1 after the prime 3", "end: terminated at 1 after the prime 3"},
        // 138 rises to 179931895322 and reaches 1 at term 178.
        {138, 200, "end: terminated at 1 after the prime 59", "end: terminated at 1 after the prime 59"},
        {14316, 60, "end: sociable of length 28: 14316 returns at term 29",
         "end: sociable of length 28: 14316 returns at index 28"},
    };
    for (const auto& c : cases) {
        const std::vector<std::uint64_t> terms = TermsOfRun(c.start, c.count);
        EXPECT_EQ(EndOf(terms, 1, "term"), c.memo) << c.start;
        EXPECT_EQ(EndOf(terms, 0, "index"), c.elf) << c.start;
    }
}

TEST(RunEnd, AbortAndWriteErrorWhateverTheTerms) {
    const std::vector<std::uint64_t> terms = TermsOfRun(276, 12);
    EXPECT_EQ(EndOf(terms, 1, "term", TRunStop::Aborted), "end: aborted after term 12 (the last term of 5 digits)");
    EXPECT_EQ(EndOf(terms, 0, "index", TRunStop::WriteError), "end: write error after index 11");
    EXPECT_EQ(EndOf({}, 1, "term", TRunStop::Aborted), "end: aborted before the first term");
    EXPECT_EQ(EndOf(TermsOfRun(6, 5), 1, "term", TRunStop::WriteError), "end: write error after term 2");
}

// A file resumed from index 17 on does not know its start: a cycle through
// its first term is one the sequence entered.
TEST(RunEnd, AFileFromALaterIndexHasNoKnownStart) {
    EXPECT_EQ(EndOf({220, 284, 220}, 17, "index"), "end: entered a cycle of length 2 at index 17 (the amicable pair 220 and 284)");
    EXPECT_EQ(EndOf({6, 6}, 4, "index"), "end: entered a cycle of length 1 at index 4 (the perfect number 6)");
    EXPECT_EQ(EndOf({12496, 14288, 15472, 14536, 14264, 12496}, 17, "index"),
              "end: entered a cycle of length 5 at index 17 (a sociable cycle through 12496)");
}

}  // namespace

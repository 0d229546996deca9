// The .elf line format, its parser and the whole-file check. Valid files are
// built here from the reference sequence with an independent factorisation
// (trial division in 64-bit words), and then broken one fault at a time.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/ElfFile.h"
#include "run/DivisorList.h"

namespace {

std::string Dec(const TBigInt& x) {
    std::string s;
    BigToDecimal(x, s);
    return s;
}

TBigInt Big(const std::string& decimal) {
    TBigInt x;
    BigFromDecimal(decimal, x);
    return x;
}

// "p^a * q" written by hand from a word by trial division.
std::string FactorText(std::uint64_t n) {
    if (n == 1) return "1";
    std::string text;
    for (std::uint64_t p = 2; p * p <= n; ++p) {
        int e = 0;
        while (n % p == 0) {
            n /= p;
            ++e;
        }
        if (e == 0) continue;
        if (!text.empty()) text += " * ";
        text += std::to_string(p);
        if (e > 1) {
            text += '^';
            text += std::to_string(e);
        }
    }
    if (n > 1) text += (text.empty() ? "" : " * ") + std::to_string(n);
    return text;
}

// The first terms of 276 from the reference file, as a valid .elf text.
std::vector<std::string> ReferenceLines(int count) {
    std::ifstream reference(std::string(ALIQUOT_DATA_DIR) + "/aliquot-276.tsv");
    std::vector<std::string> lines;
    std::string line;
    for (int i = 0; i < count && std::getline(reference, line); ++i) {
        const std::string value = line.substr(line.find('\t') + 1);
        lines.push_back(std::to_string(i) + " . " + value + " = " + FactorText(std::stoull(value)));
    }
    return lines;
}

std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return text;
}

TEST(ElfFile, FormatsLinesAsTheExchangeFormatWritesThem) {
    const struct {
        std::int64_t index;
        const char* value;
        std::vector<std::pair<const char*, int>> factors;
        const char* line;
    } cases[] = {
        {0, "276", {{"2", 2}, {"3", 1}, {"23", 1}}, "0 . 276 = 2^2 * 3 * 23"},
        {36, "1470806764", {{"2", 2}, {"7", 1}, {"3301", 1}, {"15913", 1}}, "36 . 1470806764 = 2^2 * 7 * 3301 * 15913"},
        {5, "1", {}, "5 . 1 = 1"},
        {1, "7", {{"7", 1}}, "1 . 7 = 7"},
        {12, "1024", {{"2", 10}}, "12 . 1024 = 2^10"},
        {3, "4611686018427387904", {{"2", 62}}, "3 . 4611686018427387904 = 2^62"},
    };
    for (const auto& c : cases) {
        TElfTerm term;
        term.Index = c.index;
        term.Value = Big(c.value);
        for (const auto& [p, e] : c.factors) {
            term.Factors.emplace_back();
            term.Factors.back().Prime = Big(p);
            term.Factors.back().Exponent = e;
        }
        EXPECT_EQ(FormatElfLine(term), c.line);
        TElfTerm back;
        std::string reason;
        ASSERT_TRUE(ParseElfLine(c.line, back, reason)) << c.line << ": " << reason;
        EXPECT_EQ(FormatElfLine(back), c.line);
    }
}

TEST(ElfFile, ParserRefusesEveryDeviationFromTheForm) {
    for (const char* line : {"", "0 . 276", "0 . 276 =", "0 . 276 = ", "0 .276 = 2^2 * 3 * 23",
                             "0  . 276 = 2^2 * 3 * 23", "0 . 276 = 2^2 *3 * 23", "0 . 276 = 2^2 * 3 * 23 ",
                             "0 . 276 = 2^2 * 3 * 23\r", " 0 . 276 = 2^2 * 3 * 23", "00 . 276 = 2^2 * 3 * 23",
                             "0 . 0276 = 2^2 * 3 * 23", "0 . 276 = 02^2 * 3 * 23", "0 . 276 = 2^02 * 3 * 23",
                             "0 . 276 = 2^0 * 276", "0 . 276 = 2^ * 3 * 23", "0 . 276 = 2^2 * * 3 * 23",
                             "0 . 276 = 2^2 x 3 x 23", "0 . 276 = 2^2 * 3 * 23 *", "-1 . 276 = 2^2 * 3 * 23",
                             "0 . -276 = 2^2 * 3 * 23", "a . 276 = 2^2 * 3 * 23", "0 . 276 = 2**2 * 3 * 23",
                             "0 . 276 = 2^2 * 3 * 23 # note"}) {
        TElfTerm term;
        std::string reason;
        EXPECT_FALSE(ParseElfLine(line, term, reason)) << "[" << line << "]";
        EXPECT_NE(reason, "") << line;
    }
}

// A term's factor record, primes in the order the engine found them, written
// both ways: the divisor line keeps that order with one entry per division,
// the .elf line has the prime powers ascending.
TEST(ElfFile, AFactorRecordIsWrittenAsDivisorListAndAsAscendingPrimePowers) {
    const struct {
        std::vector<std::pair<const char*, int>> found;
        const char* list;     // as on a "Primteiler " line
        const char* factors;  // as on an .elf line
    } cases[] = {
        {{{"2", 2}, {"3", 1}, {"23", 1}}, "2, 2, 3, 23, ", "2^2 * 3 * 23"},
        {{}, "", "1"},
        {{{"10007", 2}, {"2", 1}}, "10007, 10007, 2, ", "2 * 10007^2"},
        {{{"1000000007", 1}, {"999999937", 2}, {"2", 2}}, "1000000007, 999999937, 999999937, 2, 2, ",
         "2^2 * 999999937^2 * 1000000007"},
        {{{"170141183460469231731687303715884105727", 1}, {"3", 1}}, "170141183460469231731687303715884105727, 3, ",
         "3 * 170141183460469231731687303715884105727"},
        {{{"9973", 3}, {"18446744073709551557", 1}, {"4294967311", 1}},
         "9973, 9973, 9973, 18446744073709551557, 4294967311, ", "9973^3 * 4294967311 * 18446744073709551557"},
    };
    for (const auto& c : cases) {
        TTermFactors record;
        for (const auto& [p, e] : c.found) AddPrimePower(record, Big(p), e);
        EXPECT_EQ(DivisorList(record), c.list);
        const std::string line = FormatElfLine(7, Big("1"), record);
        EXPECT_EQ(line, std::string("7 . 1 = ") + c.factors);
    }
}

TEST(ElfFile, AliquotOfAFactorisationIsTheNextReferenceTerm) {
    const std::vector<std::string> lines = ReferenceLines(60);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        TElfTerm term, next;
        std::string reason;
        ASSERT_TRUE(ParseElfLine(lines[i], term, reason)) << lines[i];
        ASSERT_TRUE(ParseElfLine(lines[i + 1], next, reason)) << lines[i + 1];
        TBigInt s;
        AliquotFromFactors(term, s);
        EXPECT_EQ(Dec(s), Dec(next.Value)) << lines[i];
    }
}

TEST(ElfFile, CheckAcceptsTheReferenceSequence) {
    const std::vector<std::string> lines = ReferenceLines(60);
    ASSERT_EQ(lines.size(), 60u);
    TElfCheck check = CheckElfText(Join(lines));
    EXPECT_TRUE(check.ok) << check.badLine << ": " << check.reason;
    EXPECT_EQ(check.terms.size(), 60u);
    EXPECT_TRUE(check.endsWithNewline);

    std::string unterminated = Join(lines);
    unterminated.pop_back();
    check = CheckElfText(unterminated);
    EXPECT_TRUE(check.ok) << check.reason;
    EXPECT_FALSE(check.endsWithNewline);

    EXPECT_TRUE(CheckElfText("").ok);
    // A sequence that reaches 1: 2 -> 1, and the line of 1 is "1 = 1".
    EXPECT_TRUE(CheckElfText("0 . 2 = 2\n1 . 1 = 1\n").ok);
    EXPECT_TRUE(CheckElfText("0 . 6 = 2 * 3\n1 . 6 = 2 * 3\n").ok);
}

// Each fault is put into line `line` (1-based) of a valid 40-line file; the
// check must name exactly that line.
TEST(ElfFile, CheckNamesTheFirstBadLine) {
    const std::vector<std::string> good = ReferenceLines(40);
    ASSERT_EQ(good.size(), 40u);
    // Lines 10 and 11 of the file (indices 9, 10) as the reference has them.
    ASSERT_EQ(good[9], "9 . 2772 = 2^2 * 3^2 * 7 * 11");
    ASSERT_EQ(good[10], "10 . 5964 = 2^2 * 3 * 7 * 71");
    const struct {
        const char* what;
        std::size_t line;       // 1-based
        std::string replacement;  // empty: delete the line
        const char* reasonPart;
    } cases[] = {
        {"a wrong factor", 11, "10 . 5964 = 2^2 * 3 * 7 * 73", "multiply"},
        {"a composite listed as prime", 10, "9 . 2772 = 2^2 * 3^2 * 77", "77 is not prime"},
        {"a wrong term", 11, "10 . 5966 = 2 * 19 * 157", "not s of the line before"},
        {"a broken line", 11, "10 . 5964 = 2^2 * 3 *", "factor"},
        {"a cut-off line", 11, "10 . 596", "expected"},
        {"an index gap", 11, "", "index 11 where 10 belongs"},
        {"a repeated index", 11, "9 . 2772 = 2^2 * 3^2 * 7 * 11", "index 9 where 10 belongs"},
        {"primes out of order", 10, "9 . 2772 = 3^2 * 2^2 * 7 * 11", "ascending"},
        {"a prime written twice", 10, "9 . 2772 = 2 * 2 * 3^2 * 7 * 11", "ascending"},
        {"a hostile exponent", 10, "9 . 2772 = 2^999999999 * 3^2 * 7 * 11", "multiply"},
        {"an empty line", 11, " ", "index"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines = good;
        if (c.replacement.empty())
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(c.line - 1));
        else
            lines[c.line - 1] = c.replacement == " " ? "" : c.replacement;
        const TElfCheck check = CheckElfText(Join(lines));
        EXPECT_FALSE(check.ok) << c.what;
        EXPECT_EQ(check.badLine, c.line) << c.what << ": " << check.reason;
        EXPECT_NE(check.reason.find(c.reasonPart), std::string::npos) << c.what << ": " << check.reason;
    }
    // The first line must have index 0, and no value can be 0.
    EXPECT_EQ(CheckElfText("1 . 276 = 2^2 * 3 * 23\n").badLine, 1u);
    EXPECT_EQ(CheckElfText("0 . 0 = 1\n").badLine, 1u);
    EXPECT_EQ(CheckElfText("0 . 1 = 1 * 1\n").badLine, 1u);
    // After the line of 1 the sequence is over: s(1) = 0 has no line.
    EXPECT_EQ(CheckElfText("0 . 2 = 2\n1 . 1 = 1\n2 . 1 = 1\n").badLine, 3u);
}

TEST(ElfFile, CheckRefusesPseudoprimesListedAsPrimes) {
    // 3825123056546413051 passes strong probes to every prime base up to 23;
    // 2047 = 23 * 89 is the least base-2 strong pseudoprime.
    EXPECT_EQ(CheckElfText("0 . 3825123056546413051 = 3825123056546413051\n").badLine, 1u);
    EXPECT_EQ(CheckElfText("0 . 4094 = 2 * 2047\n").badLine, 1u);
    EXPECT_TRUE(CheckElfText("0 . 4106 = 2 * 2053\n").ok);
}

}  // namespace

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
        TElfFault fault;
        ASSERT_TRUE(ParseElfLine(c.line, back, fault)) << c.line << ": " << fault.Message;
        EXPECT_EQ(FormatElfLine(back), c.line);
    }
}

// Each refused line with the column of its fault and the message, as a user
// sees it after "file:line:".
TEST(ElfFile, ParserNamesTheColumnWhatWasExpectedAndWhatWasFound) {
    const struct {
        const char* line;
        std::size_t column;
        const char* message;
    } cases[] = {
        {"", 1, "expected an index, found an empty line"},
        {"   ", 4, "expected an index, found the end of the line"},
        {"0 . 276", 8, "expected \"=\" after the value, found the end of the line"},
        {"0 . 276 = 2^2 * 3 * 12a", 21, "expected a prime factor, found \"12a\""},
        {"0 . 276 = 2^2 *3 * 23 # note", 23, "expected \"*\" or the end of the line, found \"#\""},
        {"00 . 276 = 2^2 * 3 * 23", 1, "expected an index without leading zeros, found \"00\""},
        {"0 . 0276 = 2^2 * 3 * 23", 5, "expected a value without leading zeros, found \"0276\""},
        {"0 . 276 = 02^2 * 3 * 23", 11, "expected a prime factor without leading zeros, found \"02\""},
        {"0 . 276 = 2^02 * 3 * 23", 13, "expected an exponent without leading zeros, found \"02\""},
        {"0 . 276 = 2^0 * 276", 13, "expected an exponent of at least 1, found \"0\""},
        {"0 . 276 = 2^ * 3 * 23", 14, "expected an exponent, found \"*\""},
        {"0 . 276 = 2^2 * * 3 * 23", 17, "expected a prime factor, found \"*\""},
        {"0 . 276 = 2^2 x 3 x 23", 15, "expected \"*\" or the end of the line, found \"x\""},
        {"0 . 276 = 2^2 * 3 * 23 *", 25, "expected a prime factor, found the end of the line"},
        {"-1 . 276 = 2^2 * 3 * 23", 1, "expected an index, found \"-1\""},
        {"0 . -276 = 2^2 * 3 * 23", 5, "expected a value, found \"-276\""},
        {"a . 276 = 2^2 * 3 * 23", 1, "expected an index, found \"a\""},
        {"0 : 276 = 2^2 * 3 * 23", 3, "expected \".\" after the index, found \":\""},
        {"0 . 276 = 2**2 * 3 * 23", 13, "expected a prime factor, found \"*\""},
        {"0 . 276 = 2^2 * 3 * 23\r", 21, "expected a prime factor, found \"23\\x0d\""},
        {"0 . 276 = 2^2 * 3 * C5x", 21, "expected a prime factor, found \"C5x\""},
        {"0 . 276 = 2^2 * C2 * 3", 20, "expected the end of the line after the placeholder, found \"*\""},
        {"1234567890123456789 . 276 = 2^2 * 3 * 23", 1,
         "expected an index of at most 18 digits, found 19 digits"},
        {"0 . 276 = 2^1234567890 * 3", 13, "expected an exponent of at most 9 digits, found 10 digits"},
        {"0 . 276 = 2^2 * 3 * 23 = 276", 24, "expected \"*\" or the end of the line, found \"=\""},
        {"0 . 276 = 2^2 * 3 * \x01", 21, "expected a prime factor, found \"\\x01\""},
        {"0 . 276 = 2^2 * 3 * 1234567890123456789012345678", 21,
         "expected a prime factor, found \"123456789012345678901234...\""},
    };
    for (const auto& c : cases) {
        TElfTerm term;
        TElfFault fault;
        std::string line = c.line;
        if (line.find("12345678901234567890123456") != std::string::npos) line += "x";  // a long bad token
        EXPECT_FALSE(ParseElfLine(line, term, fault)) << "[" << line << "]";
        EXPECT_EQ(fault.Message, c.message) << "[" << line << "]";
        EXPECT_EQ(fault.Column, c.column) << "[" << line << "]";
    }
}

// What other tools write reads as the same term as this program's own line.
TEST(ElfFile, ParserToleratesBlanksTabsAndAnyIndex) {
    const char* const canonical = "0 . 276 = 2^2 * 3 * 23";
    for (const char* line : {"0 .   276 = 2^2 * 3 * 23", "0 .\t 276 = 2^2 * 3 * 23", "0\t.\t276\t=\t2^2\t*\t3\t*\t23",
                             "0.276=2^2*3*23", "  0 . 276 = 2 ^ 2 * 3 * 23  ", "0 . 276 = 2^2 *   3 *\t\t23\t"}) {
        TElfTerm term;
        TElfFault fault;
        ASSERT_TRUE(ParseElfLine(line, term, fault)) << "[" << line << "] " << fault.Message;
        EXPECT_TRUE(term.Complete);
        EXPECT_EQ(FormatElfLine(term), canonical) << "[" << line << "]";
    }
    TElfTerm term;
    TElfFault fault;
    ASSERT_TRUE(ParseElfLine("4711 .   1 = 1", term, fault));
    EXPECT_EQ(FormatElfLine(term), "4711 . 1 = 1");
}

// A last line that stops short: the numbers written, and what is missing.
TEST(ElfFile, ParserReadsIncompleteFactorisations) {
    const struct {
        const char* line;
        std::size_t factors;
        bool placeholder;
        std::size_t placeholderDigits;
    } cases[] = {
        {"7 . 1470806764 =", 0, false, 0},
        {"7 . 1470806764 =   ", 0, false, 0},
        {"7 . 1470806764 = 2^2 * 7 * C8", 2, true, 8},
        {"7 . 1470806764 = 2^2 * 7 * P8", 2, true, 8},
        {"7 . 1470806764 = C10", 0, true, 10},
    };
    for (const auto& c : cases) {
        TElfTerm term;
        TElfFault fault;
        ASSERT_TRUE(ParseElfLine(c.line, term, fault)) << c.line << ": " << fault.Message;
        EXPECT_FALSE(term.Complete) << c.line;
        EXPECT_EQ(term.Factors.size(), c.factors) << c.line;
        EXPECT_EQ(term.HasPlaceholder, c.placeholder) << c.line;
        EXPECT_EQ(term.PlaceholderDigits, c.placeholderDigits) << c.line;
        EXPECT_EQ(Dec(term.Value), "1470806764");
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
        TElfFault fault;
        ASSERT_TRUE(ParseElfLine(lines[i], term, fault)) << lines[i];
        ASSERT_TRUE(ParseElfLine(lines[i + 1], next, fault)) << lines[i + 1];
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
// check must name exactly that line and column, and say what it expected and
// found.
TEST(ElfFile, CheckNamesTheFirstBadLineAndColumn) {
    const std::vector<std::string> good = ReferenceLines(40);
    ASSERT_EQ(good.size(), 40u);
    // Lines 10 and 11 of the file (indices 9, 10) as the reference has them.
    ASSERT_EQ(good[9], "9 . 2772 = 2^2 * 3^2 * 7 * 11");
    ASSERT_EQ(good[10], "10 . 5964 = 2^2 * 3 * 7 * 71");
    const struct {
        const char* what;
        std::size_t line;         // 1-based
        std::string replacement;  // empty: delete the line
        std::size_t column;
        const char* reason;
    } cases[] = {
        {"a wrong factor", 11, "10 . 5964 = 2^2 * 3 * 7 * 73", 13, "the factorisation does not multiply to the value"},
        {"a composite listed as prime", 10, "9 . 2772 = 2^2 * 3^2 * 77", 24,
         "expected a prime factor, found \"77\", which is composite"},
        {"a wrong term", 11, "10 . 5966 = 2 * 19 * 157", 6, "expected s of the line before, 5964, found 5966"},
        {"a broken line", 11, "10 . 5964 = 2^2 * 3 *", 22, "expected a prime factor, found the end of the line"},
        {"a cut-off line", 11, "10 . 596", 9, "expected \"=\" after the value, found the end of the line"},
        {"an index gap", 11, "", 1, "expected index 10, found 11"},
        {"a repeated index", 11, "9 . 2772 = 2^2 * 3^2 * 7 * 11", 1, "expected index 10, found 9"},
        {"primes out of order", 10, "9 . 2772 = 3^2 * 2^2 * 7 * 11", 18,
         "expected a prime above 3 (primes ascending), found \"2\""},
        {"a prime written twice", 10, "9 . 2772 = 2 * 2 * 3^2 * 7 * 11", 16,
         "expected a prime above 2 (primes ascending), found \"2\""},
        {"a hostile exponent", 10, "9 . 2772 = 2^999999999 * 3^2 * 7 * 11", 12,
         "the factorisation does not multiply to the value"},
        {"an empty line", 11, " ", 1, "expected an index, found an empty line"},
        {"a placeholder before the end", 11, "10 . 5964 = 2^2 * 3 * 7 * P2", 27,
         "expected the complete factorisation (only the last line may stop short), found \"P2\""},
        {"nothing after = before the end", 11, "10 . 5964 =", 12,
         "expected the complete factorisation (only the last line may stop short), found the end of the line"},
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
        EXPECT_EQ(check.badColumn, c.column) << c.what << ": " << check.reason;
        EXPECT_EQ(check.reason, c.reason) << c.what;
        EXPECT_EQ(ElfCheckMessage("t.elf", check),
                  "t.elf:" + std::to_string(c.line) + ":" + std::to_string(c.column) + ": " + c.reason);
    }
    const struct {
        const char* text;
        std::size_t line, column;
        const char* reason;
    } small[] = {
        {"0 . 0 = 1\n", 1, 5, "expected a value of at least 1, found \"0\""},
        {"0 . 1 = 1 * 1\n", 1, 9, "expected a prime factor, found \"1\""},
        {"0 . 5 = 1\n", 1, 9, "the factorisation does not multiply to the value"},
        // After the line of 1 the sequence is over: s(1) = 0 has no line.
        {"0 . 2 = 2\n1 . 1 = 1\n2 . 1 = 1\n", 3, 0, "the sequence ended at 1 on the line before"},
        {"0 . 1470806764 = 2^2 * 7 * C7", 1, 28, "expected a placeholder for the 8-digit cofactor, found \"C7\""},
        {"0 . 1470806764 = 2^2 * 11 * C8", 1, 18, "the factors written do not divide the value"},
        {"0 . 28 = 2^2 * 7 * C1", 1, 20, "expected a placeholder for the 1-digit cofactor, found \"C1\""},
        {"0 . 276 = 2^2 * 3 * 23\n1 . 396 = 2^2 * 3^2 * 11\n\n", 3, 1, "expected an index, found an empty line"},
    };
    for (const auto& c : small) {
        const TElfCheck check = CheckElfText(c.text);
        EXPECT_FALSE(check.ok) << c.text;
        EXPECT_EQ(check.badLine, c.line) << c.text;
        EXPECT_EQ(check.badColumn, c.column) << c.text;
        EXPECT_EQ(check.reason, c.reason) << c.text;
    }
}

// A file larger than any sequence holds reaches no arithmetic: a line above
// the bound is refused whole, a number above the size bound before it is read.
TEST(ElfFile, CheckRefusesLinesAndNumbersAboveTheBounds) {
    const std::string longFactor(100000, '7');
    TElfCheck check = CheckElfText("0 . 6 = 2 * " + longFactor + "\n");
    EXPECT_EQ(check.badLine, 1u);
    EXPECT_EQ(check.badColumn, 0u);
    EXPECT_EQ(check.reason, "a line of 100012 bytes: lines above 16384 bytes are refused");

    std::string tooLarge(ElfMaxValueDigits + 1, '0');
    tooLarge[0] = '1';
    check = CheckElfText("0 . 276 = 2^2 * 3 * 23\n1 . " + tooLarge + " = 2^1000 * 5^1000\n");
    EXPECT_EQ(check.badLine, 2u);
    EXPECT_EQ(check.badColumn, 5u);
    EXPECT_EQ(check.reason,
              "1001 digits: numbers above 1000 digits are refused, since no factoring of a term that size could finish");
    check = CheckElfText("0 . 6 = 2 * " + tooLarge + "\n");
    EXPECT_EQ(check.badColumn, 13u);
    EXPECT_NE(check.reason.find("1001 digits"), std::string::npos);

    // At the bounds themselves: a line of exactly the bound is read, and a
    // value of 1000 digits (10^999 = 2^999 * 5^999) is accepted.
    const std::string atBound = "0 . 1" + std::string(ElfMaxValueDigits - 1, '0') + " = 2^999 * 5^999";
    EXPECT_TRUE(CheckElfText(atBound).ok) << CheckElfText(atBound).reason;
    std::string padded = "0 . 276 = 2^2 * 3 * 23";
    padded += std::string(ElfMaxLineBytes - padded.size(), ' ');
    EXPECT_TRUE(CheckElfText(padded + "\n").ok);
    EXPECT_EQ(CheckElfText(padded + " \n").reason, "a line of 16385 bytes: lines above 16384 bytes are refused");
}

// The forms other tools write: each file reads as the same terms as this
// program's own lines.
TEST(ElfFile, CheckReadsForeignFilesAsTheSameTerms) {
    const std::vector<std::string> own = ReferenceLines(40);
    auto respace = [](const std::string& line, const std::string& afterDot, const std::string& eol) {
        std::string out = line;
        out.replace(out.find(" . "), 3, " ." + afterDot);
        return out + eol;
    };
    std::string database, aliqueit, windows, later;
    for (const std::string& l : own) {
        database += respace(l, "   ", "\n");
        aliqueit += respace(l, "\t ", "\n");
        windows += l + "\r\n";
    }
    for (std::size_t i = 17; i < own.size(); ++i) later += own[i] + "\n";
    std::string unterminated = windows;
    unterminated.resize(unterminated.size() - 2);
    const TElfCheck reference = CheckElfText(Join(own));
    ASSERT_TRUE(reference.ok);
    for (const std::string* text : {&database, &aliqueit, &windows, &unterminated, &later}) {
        const TElfCheck check = CheckElfText(*text);
        ASSERT_TRUE(check.ok) << check.badLine << ":" << check.badColumn << ": " << check.reason;
        EXPECT_TRUE(check.lastComplete);
        const std::size_t skip = text == &later ? 17 : 0;
        ASSERT_EQ(check.terms.size() + skip, reference.terms.size());
        for (std::size_t i = 0; i < check.terms.size(); ++i)
            EXPECT_EQ(FormatElfLine(check.terms[i]), FormatElfLine(reference.terms[i + skip]));
    }
    EXPECT_TRUE(CheckElfText(windows).crlf);
    EXPECT_FALSE(CheckElfText(unterminated).endsWithNewline);
    EXPECT_EQ(CheckElfText(later).terms.front().Index, 17);
}

// The last line may stop short; its value is still checked against the line
// before, and its position is known for completing it.
TEST(ElfFile, CheckTakesAnIncompleteLastLineAsTheTermToContinueFrom) {
    std::vector<std::string> lines = ReferenceLines(37);
    ASSERT_EQ(lines.back(), "36 . 1470806764 = 2^2 * 7 * 3301 * 15913");
    const std::string before = Join(std::vector<std::string>(lines.begin(), lines.end() - 1));
    const struct {
        const char* last;
        std::size_t written;  // numbers written on it
    } cases[] = {
        {"36 . 1470806764 = 2^2 * 7 * 52528813", 3},   // a composite cofactor
        {"36 . 1470806764 = 2^2 * 7 * C8", 2},         // a placeholder
        {"36 .   1470806764 = 2^2 * 7 * P8\r", 2},
        {"36 . 1470806764 =", 0},                      // nothing after "="
        {"36 . 1470806764 = 1470806764", 1},
    };
    for (const auto& c : cases) {
        for (const char* end : {"", "\n"}) {
            const TElfCheck check = CheckElfText(before + c.last + end);
            ASSERT_TRUE(check.ok) << c.last << ": " << check.reason;
            EXPECT_FALSE(check.lastComplete) << c.last;
            ASSERT_EQ(check.terms.size(), 37u);
            EXPECT_EQ(Dec(check.terms.back().Value), "1470806764");
            EXPECT_EQ(check.terms.back().Factors.size(), c.written) << c.last;
            EXPECT_EQ(check.lastLineOffset, before.size());
        }
    }
    // Its value must still be s of the line before.
    const TElfCheck wrong = CheckElfText(before + "36 . 1470806766 = C10\n");
    EXPECT_EQ(wrong.badLine, 37u);
    EXPECT_EQ(wrong.reason, "expected s of the line before, 1470806764, found 1470806766");
    // A complete last line is complete, and a lone incomplete line is a start.
    EXPECT_TRUE(CheckElfText(Join(lines)).lastComplete);
    const TElfCheck lone = CheckElfText("0 . 276 =\n");
    EXPECT_TRUE(lone.ok);
    EXPECT_FALSE(lone.lastComplete);
}

TEST(ElfFile, CheckRefusesPseudoprimesListedAsPrimes) {
    // 3825123056546413051 passes strong probes to every prime base up to 23;
    // 2047 = 23 * 89 is the least base-2 strong pseudoprime. Taken as primes,
    // the lines after them would be right.
    TElfCheck check = CheckElfText("0 . 3825123056546413051 = 3825123056546413051\n1 . 1 = 1\n");
    EXPECT_EQ(check.badLine, 1u);
    EXPECT_EQ(check.badColumn, 27u);
    check = CheckElfText("0 . 4094 = 2 * 2047\n1 . 2050 = 2 * 5^2 * 41\n");
    EXPECT_EQ(check.badLine, 1u);
    EXPECT_EQ(check.reason, "expected a prime factor, found \"2047\", which is composite");
    EXPECT_TRUE(CheckElfText("0 . 4106 = 2 * 2053\n").ok);
    // On the last line such a factor is the cofactor still to split.
    check = CheckElfText("0 . 3825123056546413051 = 3825123056546413051\n");
    EXPECT_TRUE(check.ok);
    EXPECT_FALSE(check.lastComplete);
    // Without prime tests the cheap facts alone pass.
    TElfCheckOptions cheap;
    cheap.testPrimes = false;
    EXPECT_TRUE(CheckElfText("0 . 4094 = 2 * 2047\n1 . 2050 = 2 * 5^2 * 41\n", cheap).ok);
}

// Every line's form and arithmetic come before any primality test: a
// composite on line 1 is found only after line 3 has passed its form.
TEST(ElfFile, CheapFactsOfEveryLineComeFirst) {
    const std::string composite = "0 . 4094 = 2 * 2047\n1 . 2050 = 2 * 5^2 * 41\n";
    EXPECT_EQ(CheckElfText(composite + "2 . 1856 = 2^6 * 29 x\n").badLine, 3u);
    EXPECT_EQ(CheckElfText(composite + "2 . 1857 = 3 * 619\n").badLine, 3u);
    EXPECT_EQ(CheckElfText(composite + "2 . 1856 = 2^6 * 29\n").badLine, 1u);
}

// The stop request ends the check between two steps; without one the same
// text passes.
TEST(ElfFile, CheckEndsWhenAskedToStop) {
    const std::string text = Join(ReferenceLines(60));
    for (int after : {0, 1, 30, 59, 60, 75}) {
        int asked = 0;
        TElfCheckOptions options;
        options.stop = [&] { return asked++ >= after; };
        const TElfCheck check = CheckElfText(text, options);
        EXPECT_TRUE(check.interrupted) << after;
        EXPECT_FALSE(check.ok) << after;
        EXPECT_EQ(asked, after + 1) << after;
    }
    int asked = 0;
    TElfCheckOptions options;
    options.stop = [&] { return ++asked < 0; };
    EXPECT_TRUE(CheckElfText(text, options).ok);
    EXPECT_GT(asked, 60);  // once a line, then once a factor
}

}  // namespace

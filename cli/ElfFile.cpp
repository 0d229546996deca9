/*
 * Turns terms of an aliquot sequence into text lines and reads such text back, testing its
 * arithmetic on the way. CheckElfText cuts the text into lines, ParseElfLine moves a TReader along
 * each line to fill a term and the columns of its parts, and CheckLineFacts then holds the numbers
 * against each other and against the line before. A step that finds a fault fills the TElfFault
 * and returns false, and CheckElfText adds the line number. The line before must already have been
 * accepted, because its factors predict the next value. Primality is tested last, except when a
 * wrong value makes the factors of the line before suspect.
 */
#include "cli/ElfFile.h"

#include <algorithm>

#include "aliquot/SmallValue.h"
#include "aliquot/TrialDivision.h"
#include "factor/PrimeCertainty.h"

namespace {

// Plain comparisons work for negative char values too, which std::isdigit does not accept, and do
// not depend on the locale.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// A mark ends a token without a blank, so "2^3*5" reads as 2, ^, 3, * and 5.
bool IsMark(char c) { return c == '.' || c == '=' || c == '*' || c == '^'; }
// Where a token ends: a blank, a mark or the end of the line.
bool EndsToken(const std::string& s, std::size_t pos) { return pos >= s.size() || IsBlank(s[pos]) || IsMark(s[pos]); }

// What a message shows of the text at pos: the token there (a mark alone, or
// the run up to the next blank or mark), at most 24 characters of it, control
// characters escaped.
std::string Found(const std::string& s, std::size_t pos) {
    // Position 0 past the end means the line has no characters at all; a line of blanks only is
    // reported as "the end of the line", since the reader has moved past them.
    if (pos >= s.size()) return pos == 0 ? "an empty line" : "the end of the line";
    std::size_t end = pos + 1;
    // A mark is shown alone; other text runs on to the next blank or mark, so a bad "12a" appears
    // whole and not just from its first wrong character.
    if (!IsMark(s[pos]))
        while (!EndsToken(s, end)) ++end;
    std::string shown = "\"";
    static const char hex[] = "0123456789abcdef";
    for (std::size_t i = pos; i < end && i < pos + 24; ++i) {
        // The cast matters: where char is signed, a byte above 0x7f would be negative and pass the
        // test for control characters. Such bytes are shown as they are, while byte 0x1b becomes
        // the four characters \x1b. The quote and the backslash are escaped as well, so the quoted
        // text stays unambiguous.
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7f || c == '"' || c == '\\') {
            shown += "\\x";
            shown += hex[c >> 4];
            shown += hex[c & 15];
        } else {
            shown += static_cast<char>(c);
        }
    }
    if (end > pos + 24) shown += "...";
    return shown + "\"";
}

// A line being read: the position, and the fault once one is found.
struct TReader {
    const std::string& s;
    TElfFault& fault;
    std::size_t pos = 0;

    void SkipBlanks() {
        while (pos < s.size() && IsBlank(s[pos])) ++pos;
    }
    bool AtEnd() const { return pos >= s.size(); }
    std::size_t Column() const { return pos + 1; }
    // Takes a 0-based position and stores the 1-based column. It returns false so that a caller
    // can record the fault and leave in one statement.
    bool Fail(std::size_t at, const std::string& expected) {
        fault.Column = at + 1;
        fault.Message = "expected " + expected + ", found " + Found(s, at);
        return false;
    }
    bool Take(char mark, const char* expected) {
        SkipBlanks();
        if (AtEnd() || s[pos] != mark) return Fail(pos, expected);
        ++pos;
        return true;
    }
    // A number as a whole token: digits, no leading zero (a lone 0 is one),
    // at most maxDigits of them. tooLong words the refusal of a longer one.
    bool TakeNumber(std::string& digits, const std::string& what, std::size_t maxDigits,
                    const std::string& tooLong) {
        SkipBlanks();
        // On a refusal pos stays at the start of the token and digits keeps its old content; both
        // change only once every test has passed.
        const std::size_t start = pos;
        std::size_t end = pos;
        while (end < s.size() && IsDigit(s[end])) ++end;
        // The digits must reach the end of the token. "12a" is therefore refused as a whole at its
        // first digit, instead of being read as 12 with a stray "a" reported after it.
        if (end == start || !EndsToken(s, end)) return Fail(start, what);
        if (s[start] == '0' && end - start > 1) return Fail(start, what + " without leading zeros");
        // The length is tested on the text, before any conversion, so the callers' limits also
        // guard their std::stoll, std::stoul and std::stol calls against overflow. With an empty
        // tooLong an exponent of 10 digits gives "expected an exponent of at most 9 digits, found
        // 10 digits".
        if (end - start > maxDigits) {
            fault.Column = start + 1;
            fault.Message = tooLong.empty() ? "expected " + what + " of at most " + std::to_string(maxDigits) +
                                                  " digits, found " + std::to_string(end - start) + " digits"
                                            : std::to_string(end - start) + tooLong;
            return false;
        }
        digits.assign(s, start, end - start);
        pos = end;
        return true;
    }
};

// Begins with a blank because TakeNumber puts the digit count in front of it, as in "1001 digits:
// numbers above 1000 digits are refused".
const std::string TooLarge = " digits: numbers above " + std::to_string(ElfMaxValueDigits) +
                             " digits are refused, since no factoring of a term that size could finish";

// Compares magnitudes only, which is enough here because the format has no sign.
bool LessThan(const TBigInt& a, const TBigInt& b) { return BigCompareAbs(a, b) == crLess; }
bool IsSmall(const TBigInt& x, std::uint32_t w) { return BigCompareWord(x, w) == crEqual; }
std::size_t BitLength(const TBigInt& x) { return BigBitLength(x); }

std::string Decimal(const TBigInt& x) {
    std::string text;
    BigToDecimal(x, text);
    return text;
}

}  // namespace

std::string FormatElfLine(std::int64_t index, const TBigInt& value, const TTermFactors& factors) {
    // Sorts pointers, so the caller's record keeps its order and no big number is copied. Index 0,
    // value 12 and the factors 3 and 2^2 in that order give "0 . 12 = 2^2 * 3".
    std::vector<const TPrimePower*> ascending;
    for (const TPrimePower& f : factors) ascending.push_back(&f);
    std::sort(ascending.begin(), ascending.end(),
              [](const TPrimePower* a, const TPrimePower* b) { return LessThan(a->Prime, b->Prime); });
    std::string line = std::to_string(index) + " . ", text;
    BigToDecimal(value, text);
    line += text;
    line += " = ";
    if (ascending.empty()) return line + "1";
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        if (i > 0) line += " * ";
        BigToDecimal(ascending[i]->Prime, text);
        line += text;
        if (ascending[i]->Exponent > 1) {
            line += '^';
            line += std::to_string(ascending[i]->Exponent);
        }
    }
    return line;
}

// Only the index, value and factors are passed on; Complete and the placeholder fields have no
// effect on the text.
std::string FormatElfLine(const TElfTerm& term) { return FormatElfLine(term.Index, term.Value, term.Factors); }

bool ParseElfLine(const std::string& line, TElfTerm& term, TElfFault& fault, TElfLineLayout* layout) {
    TElfLineLayout own;
    // Without a layout from the caller the columns go to a local one, so the code below can record
    // them unconditionally. The resets let a caller reuse its objects, but after a false return
    // the term may be partly filled.
    TElfLineLayout& at = layout != nullptr ? *layout : own;
    at = TElfLineLayout{};
    term.Factors.clear();
    term.Complete = true;
    term.HasPlaceholder = false;
    term.PlaceholderLetter = 0;
    term.PlaceholderDigits = 0;
    fault = TElfFault{};
    TReader r{line, fault};
    std::string digits;

    r.SkipBlanks();
    at.IndexColumn = r.Column();
    // Eighteen digits always fit a signed 64-bit integer, so std::stoll cannot overflow.
    if (!r.TakeNumber(digits, "an index", 18, "")) return false;
    term.Index = std::stoll(digits);
    if (!r.Take('.', "\".\" after the index")) return false;
    r.SkipBlanks();
    at.ValueColumn = r.Column();
    if (!r.TakeNumber(digits, "a value", ElfMaxValueDigits, TooLarge)) return false;
    BigFromDecimal(digits, term.Value);
    if (!r.Take('=', "\"=\" after the value")) return false;
    r.SkipBlanks();
    at.FactorsColumn = r.Column();
    if (r.AtEnd()) {  // nothing after "=": the factorisation is still to be found
        term.Complete = false;
        return true;
    }
    // A lone 1 means no prime factors and leaves Factors empty. If more follows, as in "1 * 3",
    // the position goes back and the 1 is read as an ordinary factor, which CheckLineFacts later
    // refuses at its own column. "5 = 1" passes here and fails there, since the empty product 1 is
    // not 5.
    if (line.compare(r.pos, 1, "1") == 0 && EndsToken(line, r.pos + 1)) {  // "1 = 1": no prime factors
        const std::size_t one = r.pos++;
        r.SkipBlanks();
        if (r.AtEnd()) return true;
        r.pos = one;
    }
    for (;;) {
        r.SkipBlanks();
        const std::size_t start = r.pos;
        // The letter counts as a placeholder only with a digit directly behind it.
        if (!r.AtEnd() && (line[start] == 'C' || line[start] == 'P') && start + 1 < line.size() &&
            IsDigit(line[start + 1])) {
            ++r.pos;
            // The second Fail replaces TakeNumber's own message, so that "C52x" is reported from
            // its letter on, as the token the user sees.
            if (!r.TakeNumber(digits, "a placeholder such as \"C52\"", 4, "")) return r.Fail(start, "a prime factor");
            at.PlaceholderColumn = start + 1;
            term.HasPlaceholder = true;
            term.PlaceholderLetter = line[start];
            term.Complete = false;
            term.PlaceholderDigits = static_cast<std::size_t>(std::stoul(digits));
            r.SkipBlanks();
            // A placeholder stands for all that is left of the value, so it has to be the last
            // part of the line.
            if (!r.AtEnd()) return r.Fail(r.pos, "the end of the line after the placeholder");
            return true;
        }
        // Recorded before the number is read, and one entry is added to Factors right after it. On
        // success both vectors have the same length, and CheckLineFacts indexes one by the other.
        at.FactorColumns.push_back(r.Column());
        if (!r.TakeNumber(digits, "a prime factor", ElfMaxValueDigits, TooLarge)) return false;
        term.Factors.emplace_back();
        BigFromDecimal(digits, term.Factors.back().Prime);
        r.SkipBlanks();
        if (!r.AtEnd() && line[r.pos] == '^') {
            ++r.pos;
            r.SkipBlanks();
            // TakeNumber accepts a lone 0, so "2^0" needs its own refusal. "2^00" does not match
            // here and falls to the rule on leading zeros.
            if (!r.AtEnd() && line[r.pos] == '0' && EndsToken(line, r.pos + 1))
                return r.Fail(r.pos, "an exponent of at least 1");
            if (!r.TakeNumber(digits, "an exponent", 9, "")) return false;
            // At most 9 digits means at most 999999999, which fits 32 bits.
            term.Factors.back().Exponent = static_cast<std::int32_t>(std::stol(digits));
            r.SkipBlanks();
        }
        if (r.AtEnd()) return true;
        if (line[r.pos] != '*') return r.Fail(r.pos, "\"*\" or the end of the line");
        ++r.pos;
    }
}

// Multiplies the divisor sums of the prime powers and subtracts the value: 12 = 2^2 * 3 gives (1 +
// 2 + 4) * (1 + 3) = 28, and 28 - 12 = 16. This holds only for distinct primes; 12 written as 3 *
// 4 would give 4 * 5 - 12 = 8.
void AliquotFromFactors(const TElfTerm& term, TBigInt& next) {
    TBigInt sum, value;
    SetSmall(next, 1);
    for (const TPrimePower& f : term.Factors) {
        PrimePowerSum(f.Prime, f.Exponent, sum);
        MulInPlace(next, sum);
    }
    BigCopy(term.Value, value);
    BigSub(next, value, next);
}

namespace {

std::string Placeholder(const TElfTerm& term) {
    std::string text = "\"";
    text += term.PlaceholderLetter;
    text += std::to_string(term.PlaceholderDigits);
    text += '"';
    return text;
}

// The cheap facts of one parsed line (everything but primality), given the
// line before it (null on the first line).
bool CheckLineFacts(const TElfTerm& term, const TElfLineLayout& layout, std::size_t lineLength, bool isLast,
                    const TElfTerm* before, TElfFault& fault) {
    auto fail = [&](std::size_t column, const std::string& message) {
        fault.Column = column;
        fault.Message = message;
        return false;
    };
    if (before != nullptr && IsSmall(before->Value, 1))
        return fail(0, "the sequence ended at 1 on the line before");
    if (before != nullptr && term.Index != before->Index + 1)
        return fail(layout.IndexColumn, "expected index " + std::to_string(before->Index + 1) + ", found " +
                                            std::to_string(term.Index));
    if (IsSmall(term.Value, 0)) return fail(layout.ValueColumn, "expected a value of at least 1, found \"0\"");
    // Since only the last line may be incomplete, the line before is always one whose factors
    // multiply to its value. With nothing after "=" the column points just past the end of the
    // line.
    if (!term.Complete && !isLast)
        return fail(term.HasPlaceholder ? layout.PlaceholderColumn : lineLength + 1,
                    std::string("expected the complete factorisation (only the last line may stop short), found ") +
                        (term.HasPlaceholder ? Placeholder(term)
                                             : "the end of the line"));

    // Exponents are bounded by the value's bit length: a factor is at least
    // 2, so a larger power would exceed the value anyway, and the bound keeps
    // a hostile exponent from building a huge power.
    const std::size_t bits = BitLength(term.Value);
    TBigInt product;
    SetSmall(product, 1);
    for (std::size_t i = 0; i < term.Factors.size(); ++i) {
        const TPrimePower& f = term.Factors[i];
        // Refusing 0 also keeps the product above 0, which the division for a placeholder below
        // relies on.
        if (IsSmall(f.Prime, 0) || IsSmall(f.Prime, 1))
            return fail(layout.FactorColumns[i], "expected a prime factor, found \"" + Decimal(f.Prime) + "\"");
        if (term.Complete && i > 0 && !LessThan(term.Factors[i - 1].Prime, f.Prime))
            return fail(layout.FactorColumns[i], "expected a prime above " + Decimal(term.Factors[i - 1].Prime) +
                                                     " (primes ascending), found \"" + Decimal(f.Prime) + "\"");
        if (static_cast<std::size_t>(f.Exponent) > bits)
            return fail(layout.FactorColumns[i], "the factorisation does not multiply to the value");
        // Stops as soon as the product has more bits than the value, so a long factor with a large
        // exponent costs few multiplications. For the value 12, of 4 bits, 2^4 = 16 has 5 bits and
        // is refused here.
        for (std::int32_t e = 0; e < f.Exponent && BitLength(product) <= bits; ++e) MulInPlace(product, f.Prime);
        if (BitLength(product) > bits)
            return fail(layout.FactorColumns[i], "the factorisation does not multiply to the value");
    }
    // What the written factors leave over must have the stated number of digits: 60 = 2^2 * C2
    // leaves 15 and passes, while C3 is refused. A cofactor of 1 is refused too, as nothing would
    // be left to factor. Whether the letter is C or P makes no difference to this test.
    if (term.HasPlaceholder) {
        TBigInt quotient, remainder;
        BigDivMod(term.Value, product, quotient, remainder);
        if (!IsSmall(remainder, 0))
            return fail(layout.FactorsColumn, "the factors written do not divide the value");
        const std::size_t digits = Decimal(quotient).size();
        if (digits != term.PlaceholderDigits || IsSmall(quotient, 1))
            return fail(layout.PlaceholderColumn, "expected a placeholder for the " + std::to_string(digits) +
                                                      "-digit cofactor, found " + Placeholder(term));
    } else if ((term.Complete || !term.Factors.empty()) && BigCompareAbs(product, term.Value) != crEqual) {
        return fail(layout.FactorsColumn, "the factorisation does not multiply to the value");
    }
    if (before != nullptr) {
        TBigInt expected;
        AliquotFromFactors(*before, expected);
        if (BigCompareAbs(expected, term.Value) != crEqual)
            return fail(layout.ValueColumn, "expected s of the line before, " + Decimal(expected) + ", found " +
                                                Decimal(term.Value));
    }
    return true;
}

// The first written factor of a line that is not prime, or -1; -2 when the
// stop request came first.
long FirstComposite(const TElfTerm& term, const TElfCheckOptions& options) {
    // A stop request is looked for before each test, so a line with many factors can be left
    // between two of them.
    for (std::size_t i = 0; i < term.Factors.size(); ++i) {
        if (options.stop && options.stop()) return -2;
        if (!ConfirmPrime(term.Factors[i].Prime)) return static_cast<long>(i);
    }
    return -1;
}

}  // namespace

TElfCheck CheckElfText(const std::string& text, const TElfCheckOptions& options) {
    TElfCheck check;
    std::vector<TElfLineLayout> layouts;
    // Returns a copy of the result as it stands, with ok still false and terms holding the lines
    // accepted before the fault.
    auto fail = [&](std::size_t line, const TElfFault& fault) {
        check.badLine = line;
        check.badColumn = fault.Column;
        check.reason = fault.Message;
        return check;
    };
    auto interrupted = [&] {
        check.interrupted = true;
        check.reason = "interrupted";
        return check;
    };
    // Takes a 1-based line and a 0-based factor. It finds the column through layouts, which must
    // therefore grow in step with terms.
    auto notPrime = [&](std::size_t line, std::size_t factor) {
        const TElfTerm& term = check.terms[line - 1];
        return fail(line, TElfFault{layouts[line - 1].FactorColumns[factor],
                                    "expected a prime factor, found \"" + Decimal(term.Factors[factor].Prime) +
                                        "\", which is composite"});
    };

    // Round one: the cheap facts, line by line.
    std::size_t start = 0;
    while (start < text.size()) {
        if (options.stop && options.stop()) return interrupted();
        std::size_t end = text.find('\n', start);
        const bool hasNewline = end != std::string::npos;
        if (!hasNewline) end = text.size();
        std::size_t lineEnd = end;
        if (lineEnd > start && text[lineEnd - 1] == '\r') {  // CRLF, or a CR left at the very end
            --lineEnd;
            if (check.terms.empty() && hasNewline) check.crlf = true;
        }
        const std::size_t number = check.terms.size() + 1;
        // True for a line without a newline and for one whose newline is the last byte. A blank
        // line after the last term is a line of its own and is refused as empty. An empty text has
        // no lines at all and passes.
        const bool isLast = end + 1 >= text.size();
        check.endsWithNewline = hasNewline;
        check.lastLineOffset = start;
        // Tested before the line is copied or parsed, so an overlong line costs only the search
        // for its end.
        if (lineEnd - start > ElfMaxLineBytes)
            return fail(number, TElfFault{0, "a line of " + std::to_string(lineEnd - start) + " bytes: lines above " +
                                                 std::to_string(ElfMaxLineBytes) + " bytes are refused"});
        const std::string line = text.substr(start, lineEnd - start);
        start = end + 1;

        TElfTerm term;
        TElfLineLayout layout;
        TElfFault fault;
        if (!ParseElfLine(line, term, fault, &layout)) return fail(number, fault);
        const TElfTerm* before = check.terms.empty() ? nullptr : &check.terms.back();
        if (!CheckLineFacts(term, layout, line.size(), isLast, before, fault)) {
            // A wrong s may come from a composite written as a prime on the
            // line before: that line is then the one at fault.
            if (options.testPrimes && before != nullptr && fault.Column == layout.ValueColumn &&
                fault.Message.rfind("expected s of", 0) == 0) {
                // Example: "0 . 12 = 3 * 4" multiplies correctly but predicts 8, so a correct 16
                // on the next line looks wrong; the test then blames the 4 at column 14 of the
                // first line. The case is recognised by the opening words of CheckLineFacts'
                // message, so the two wordings must change together. The column alone is not
                // enough, because a value of 0 is reported there too.
                const long composite = FirstComposite(*before, options);
                if (composite == -2) return interrupted();
                if (composite >= 0) return notPrime(number - 1, static_cast<std::size_t>(composite));
            }
            return fail(number, fault);
        }
        check.terms.push_back(std::move(term));
        layouts.push_back(std::move(layout));
    }

    // Round two: every written factor prime, but on the last line, whose
    // composite is the cofactor still to be split.
    if (options.testPrimes) {
        for (std::size_t i = 0; i < check.terms.size(); ++i) {
            const long composite = FirstComposite(check.terms[i], options);
            if (composite == -2) return interrupted();
            if (composite < 0) continue;
            if (i + 1 < check.terms.size()) return notPrime(i + 1, static_cast<std::size_t>(composite));
            // The line stays valid and its factors stay as written; only the flag changes. A text
            // whose sole line is "0 . 12 = 3 * 4" ends with ok true and lastComplete false.
            check.terms[i].Complete = false;
        }
    }
    check.lastComplete = check.terms.empty() || check.terms.back().Complete;
    check.badLine = 0;
    check.reason.clear();
    check.ok = true;
    return check;
}

std::string ElfCheckMessage(const std::string& name, const TElfCheck& check) {
    // An interrupted check has no bad line, so its message is just the name and "interrupted".
    if (check.badLine == 0) return name + ": " + check.reason;
    std::string message = name + ":" + std::to_string(check.badLine);
    if (check.badColumn != 0) {
        message += ':';
        message += std::to_string(check.badColumn);
    }
    return message + ": " + check.reason;
}

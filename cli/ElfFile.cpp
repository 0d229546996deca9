#include "cli/ElfFile.h"

#include <algorithm>

#include "aliquot/SmallValue.h"
#include "aliquot/TrialDivision.h"
#include "factor/PrimeCertainty.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A run of digits from pos without a leading zero (a lone "0" is allowed);
// pos moves past it.
bool TakeNumber(const std::string& s, std::size_t& pos, std::string& digits) {
    const std::size_t start = pos;
    while (pos < s.size() && IsDigit(s[pos])) ++pos;
    if (pos == start) return false;
    if (s[start] == '0' && pos - start > 1) return false;
    digits.assign(s, start, pos - start);
    return true;
}

bool TakeLiteral(const std::string& s, std::size_t& pos, const char* literal) {
    for (std::size_t i = 0; literal[i] != 0; ++i, ++pos)
        if (pos >= s.size() || s[pos] != literal[i]) return false;
    return true;
}

bool LessThan(const TBigInt& a, const TBigInt& b) { return BigCompareAbs(a, b) == crLess; }

}  // namespace

std::string FormatElfLine(std::int64_t index, const TBigInt& value, const TTermFactors& factors) {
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

std::string FormatElfLine(const TElfTerm& term) { return FormatElfLine(term.Index, term.Value, term.Factors); }

bool ParseElfLine(const std::string& line, TElfTerm& term, std::string& reason) {
    std::size_t pos = 0;
    std::string digits;
    term.Factors.clear();
    if (!TakeNumber(line, pos, digits) || digits.size() > 18) {
        reason = "the line does not begin with an index";
        return false;
    }
    term.Index = std::stoll(digits);
    if (!TakeLiteral(line, pos, " . ") || !TakeNumber(line, pos, digits)) {
        reason = "expected \"<index> . <value> = <factors>\"";
        return false;
    }
    BigFromDecimal(digits, term.Value);
    if (!TakeLiteral(line, pos, " = ")) {
        reason = "expected \" = \" and the factorisation after the value";
        return false;
    }
    if (line.compare(pos, std::string::npos, "1") == 0) return true;  // "1 = 1": no prime factors
    for (;;) {
        if (!TakeNumber(line, pos, digits)) {
            reason = "a factor is not a number";
            return false;
        }
        term.Factors.emplace_back();
        BigFromDecimal(digits, term.Factors.back().Prime);
        if (pos < line.size() && line[pos] == '^') {
            ++pos;
            if (!TakeNumber(line, pos, digits) || digits.size() > 9 || digits == "0") {
                reason = "an exponent is not a number of at least 1";
                return false;
            }
            term.Factors.back().Exponent = static_cast<std::int32_t>(std::stol(digits));
        }
        if (pos == line.size()) return true;
        if (!TakeLiteral(line, pos, " * ")) {
            reason = "expected \" * \" between factors";
            return false;
        }
    }
}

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

TElfCheck CheckElfText(const std::string& text) {
    TElfCheck check;
    TBigInt product, zero, one, expected;
    SetSmall(zero, 0);
    SetSmall(one, 1);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
            check.endsWithNewline = false;
        }
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        check.badLine = check.terms.size() + 1;

        TElfTerm term;
        if (!ParseElfLine(line, term, check.reason)) return check;
        const std::int64_t wantIndex = static_cast<std::int64_t>(check.terms.size());
        if (term.Index != wantIndex) {
            check.reason = "index " + std::to_string(term.Index) + " where " + std::to_string(wantIndex) +
                           " belongs";
            return check;
        }
        if (BigCompareAbs(term.Value, zero) == crEqual) {
            check.reason = "the value 0 has no factorisation";
            return check;
        }
        // Exponents are bounded by the value's bit length: a factor is at
        // least 2, so a larger power would exceed the value anyway, and the
        // bound keeps a hostile exponent from building a huge power.
        const std::size_t bits = BigBitLength(term.Value);
        SetSmall(product, 1);
        for (std::size_t i = 0; i < term.Factors.size(); ++i) {
            const TPrimePower& f = term.Factors[i];
            std::string shown;
            BigToDecimal(f.Prime, shown);
            if (i > 0 && !LessThan(term.Factors[i - 1].Prime, f.Prime)) {
                check.reason = "the primes are not in ascending order at " + shown;
                return check;
            }
            if (static_cast<std::size_t>(f.Exponent) > bits) {
                check.reason = "the factorisation does not multiply to the value";
                return check;
            }
            if (!ConfirmPrime(f.Prime)) {
                check.reason = shown + " is not prime";
                return check;
            }
            for (std::int32_t e = 0; e < f.Exponent; ++e) MulInPlace(product, f.Prime);
            if (BigBitLength(product) > bits) break;  // already too large
        }
        if (BigCompareAbs(product, term.Value) != crEqual) {
            check.reason = "the factorisation does not multiply to the value";
            return check;
        }
        if (!check.terms.empty()) {
            AliquotFromFactors(check.terms.back(), expected);
            if (BigCompareAbs(expected, term.Value) != crEqual) {
                std::string shown;
                BigToDecimal(expected, shown);
                check.reason = "the value is not s of the line before, which is " + shown;
                return check;
            }
        }
        check.terms.push_back(std::move(term));
    }
    check.badLine = 0;
    check.reason.clear();
    check.ok = true;
    return check;
}

// The .elf format in which aliquot sequences are exchanged: one line per
// term, "i . n = p^a * q * ...", index from 0, primes ascending, exponents
// above 1 written "^a", the term 1 written "1 = 1". A file is checked whole
// before anything is appended to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bigint/BigInt.h"
#include "run/TermFactors.h"

struct TElfTerm {
    std::int64_t Index = 0;
    TBigInt Value;
    TTermFactors Factors;  // ascending, distinct; empty for the value 1
};

// The line without its newline. The factors may stand in any order (the
// engine's record holds them as found); the line has them ascending.
std::string FormatElfLine(std::int64_t index, const TBigInt& value, const TTermFactors& factors);
std::string FormatElfLine(const TElfTerm& term);

// The form of one line alone (no newline): numbers without leading zeros,
// exponents of at least 1, single blanks exactly where the format has them.
// On false, reason says what is wrong.
bool ParseElfLine(const std::string& line, TElfTerm& term, std::string& reason);

// s(n) = sigma(n) - n of a term from its factorisation.
void AliquotFromFactors(const TElfTerm& term, TBigInt& next);

// A whole file's text. Every line is checked in order: its form, the index
// (0 on the first line, one more on each after), a value that is not 0, the
// primes strictly ascending and each one prime, their product equal to the
// value, and the value equal to s of the line before. The first fault ends
// the check.
struct TElfCheck {
    bool ok = false;
    std::size_t badLine = 0;  // 1-based number of the first bad line
    std::string reason;
    std::vector<TElfTerm> terms;    // the lines read, all valid when ok
    bool endsWithNewline = true;    // false: the last line lacks its newline
};
TElfCheck CheckElfText(const std::string& text);

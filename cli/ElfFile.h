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

struct TElfFactor {
    TBigInt Prime;
    std::int32_t Exponent = 1;
};

struct TElfTerm {
    std::int64_t Index = 0;
    TBigInt Value;
    std::vector<TElfFactor> Factors;  // ascending, distinct; empty for the value 1
};

// The line without its newline.
std::string FormatElfLine(const TElfTerm& term);

// The factors of a divisor list ("p, " per division, any order) as ascending
// distinct primes with their counts. The entries are decimal texts the engine
// wrote; false when one is not.
bool FactorsFromDivisorList(const std::string& list, std::vector<TElfFactor>& factors);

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

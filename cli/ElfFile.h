// The .elf format in which aliquot sequences are exchanged: one line per
// term, "i . n = p^a * q * ...", primes ascending, exponents above 1 written
// "^a", the term 1 written "1 = 1". This program writes single blanks around
// ".", "=" and "*" and none around "^", indices from 0.
//
// Reading is tolerant of what other tools write: any run of blanks and tabs
// before, between and after the parts, CRLF or LF line ends, a last line with
// or without its newline, and a first index other than 0. The last line may
// stop short of a complete factorisation - a composite cofactor, a
// placeholder such as "C52" (a composite of 52 digits) or "P40" (a prime of
// 40 digits) left unwritten, or nothing after "=" - and is then the term to
// continue from. Everything else is checked strictly (see CheckElfText).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bigint/BigInt.h"
#include "run/TermFactors.h"

// Bounds of what is read. A line above ElfMaxLineBytes, or a number (value
// or factor) above ElfMaxValueDigits, is refused before any arithmetic on
// it: the largest numbers ever factored without special form have about 250
// digits, so the next term of a 1000-digit value could not be found, and
// every check of a line stays below a tenth of a second.
constexpr std::size_t ElfMaxLineBytes = 16384;
constexpr std::size_t ElfMaxValueDigits = 1000;

struct TElfTerm {
    std::int64_t Index = 0;
    TBigInt Value;
    // As written. On a complete line: distinct primes, ascending; empty for
    // the value 1. On an incomplete one: the numbers written, any order.
    TTermFactors Factors;
    bool Complete = true;       // false: the factorisation stops short
    bool HasPlaceholder = false;
    char PlaceholderLetter = 0;         // 'C' (composite) or 'P' (prime)
    std::size_t PlaceholderDigits = 0;  // the NN of "CNN"/"PNN"
};

// Where a line's parts begin (1-based columns), for messages.
struct TElfLineLayout {
    std::size_t IndexColumn = 0, ValueColumn = 0, FactorsColumn = 0;
    std::vector<std::size_t> FactorColumns;  // one per entry of Factors
    std::size_t PlaceholderColumn = 0;
};

// A fault in a line: its 1-based column (0 when the fault is the whole
// line) and what was expected and found, e.g.
//   expected a prime factor, found "12a"
struct TElfFault {
    std::size_t Column = 0;
    std::string Message;
};

// The line in this program's own spacing, without its newline. The factors
// may stand in any order (the engine's record holds them as found); the line
// has them ascending.
std::string FormatElfLine(std::int64_t index, const TBigInt& value, const TTermFactors& factors);
std::string FormatElfLine(const TElfTerm& term);

// The form of one line alone (no line end): numbers without leading zeros,
// exponents of at least 1, numbers within ElfMaxValueDigits. A line with a
// placeholder or nothing after "=" is read with Complete false; whether a
// written factor is prime is not decided here.
bool ParseElfLine(const std::string& line, TElfTerm& term, TElfFault& fault, TElfLineLayout* layout = nullptr);

// s(n) = sigma(n) - n of a term from its complete factorisation.
void AliquotFromFactors(const TElfTerm& term, TBigInt& next);

struct TElfCheckOptions {
    // Asked between any two steps of the check (no step takes more than
    // about a tenth of a second); true ends the check with interrupted set.
    std::function<bool()> stop;
    // false: the cheap facts only, no primality test (enough to draw a file;
    // a composite written as a prime is then not found).
    bool testPrimes = true;
};

// A whole file's text, checked in two rounds so that a hostile file costs
// nothing before its cheap faults are found. First, line by line: the line's
// length, its form, the index (one more than the line before), a value that
// is not 0, factors of at least 2 with exponents that fit the value, primes
// strictly ascending, their product equal to the value (on an incomplete
// line: dividing it, the placeholder's digit count matching what is left),
// the value equal to s of the line before, nothing after a line of 1, and
// only the last line incomplete. Then every written factor is tested for
// primality; a composite ends the check, except on the last line, which it
// makes incomplete. The first fault ends the check.
struct TElfCheck {
    bool ok = false;
    bool interrupted = false;       // the stop request ended the check
    std::size_t badLine = 0;        // 1-based number of the first bad line
    std::size_t badColumn = 0;      // 1-based; 0 when the fault is the whole line
    std::string reason;             // what was expected and found
    std::vector<TElfTerm> terms;    // the lines read, all valid when ok
    bool endsWithNewline = true;    // false: the last line lacks its line end
    bool crlf = false;              // the first line ends with CRLF
    bool lastComplete = true;       // false: the last term is the one to continue from
    std::size_t lastLineOffset = 0; // where the last line begins in the text
};
TElfCheck CheckElfText(const std::string& text, const TElfCheckOptions& options = {});

// "name:line:column: reason" (the column left out when it is 0).
std::string ElfCheckMessage(const std::string& name, const TElfCheck& check);

// Hostile texts for the two fields, shared by the window test and the
// terminal front end test. Each case says what the user must see: the memo
// lines (UTF-8, as shown) and, when the text is rejected, the error text.
//
// The expectations follow the reading rules, not the program:
//   - both fields reach the engine as Latin-1; a character outside it is '?';
//   - the start text: empty, "0" or a leading '-' make it "1"; the start line
//     shows it as normalised; the reader skips leading characters that are
//     neither '-' nor a digit (never the last), takes one '-', skips leading
//     zeros (never the last) and accepts four-character chunks of decimal
//     digits only, naming the least significant chunk that is not;
//   - the count: leading blanks, one optional sign, decimal digits within the
//     signed 32-bit range, nothing after; anything else is rejected whole.
// The expected terms come from a plain divisor sum (or GMP, for the term of
// 5000 digits), never from the engine.
#pragma once

#include <ostream>
#include <string>
#include <vector>

struct THostileCase {
    std::string name;                 // letters, digits and '_' only
    std::string startText;            // as typed (UTF-8)
    std::string countText;            // as typed (UTF-8)
    std::vector<std::string> lines;   // the memo afterwards
    std::string error;                // the reported error; empty when none
};

std::vector<THostileCase> HostileCases();

// Test frameworks print a case by its name.
inline void PrintTo(const THostileCase& c, std::ostream* os) { *os << c.name; }

// The normal run that must work after every case: 276, three terms.
extern const char* const FollowUpStart;
extern const char* const FollowUpCount;
std::vector<std::string> FollowUpLines();

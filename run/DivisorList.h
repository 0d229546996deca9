// A run's divisor list is the text of the "Primteiler " line: one entry per
// division, each the prime in decimal followed by ", ". These are the only
// writers of an entry.
#pragma once

#include <cstdint>
#include <string>

#include "bigint/BigInt.h"

inline void AppendDivisorEntry(std::string& list, std::uint32_t p) {
    char buf[16];
    int n = 0;
    do {
        buf[n++] = static_cast<char>('0' + p % 10);
        p /= 10;
    } while (p != 0);
    while (n > 0) list.push_back(buf[--n]);
    list += ", ";
}

inline void AppendDivisorEntry(std::string& list, const TBigInt& p) {
    // Entries are short; a thread-local buffer keeps a long run of entries
    // from allocating a text per entry.
    thread_local std::string text;
    BigToDecimal(p, text);
    list += text;
    list += ", ";
}

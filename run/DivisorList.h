// The text of the "Primteiler " line: one entry per division, each the prime
// in decimal followed by ", ", in the order the engine found the primes (a
// prime of multiplicity e stands e times in a row). Empty for the term 1.
#pragma once

#include <string>

#include "bigint/BigInt.h"
#include "run/TermFactors.h"

inline std::string DivisorList(const TTermFactors& factors) {
    std::string list, text;
    for (const TPrimePower& f : factors) {
        BigToDecimal(f.Prime, text);
        text += ", ";
        for (std::int32_t i = 0; i < f.Exponent; ++i) list += text;
    }
    return list;
}

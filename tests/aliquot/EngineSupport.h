// Shared pieces of the engine tests: the run-flag fixture, text helpers and
// the divisor sum of a listed factorisation computed with GMP.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bigint/BigInt.h"
#include "tests/support/GmpBridge.h"
#include "tests/support/RecordingWindow.h"
#include "run/RunState.h"

// A run begins with Stopped False, as the click handler leaves it; afterwards
// the program is idle again.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { Stopped = false; }
    void TearDown() override { Stopped = true; }
};

inline std::string Dec(const TBigInt& x) {
    std::string s;
    BigToDecimal(x, s);
    return s;
}

inline std::string Repeat(const std::string& s, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += s;
    return out;
}

// The entries of a divisor list "p, q, ..., " in their order; a list that does
// not end in ", " yields an entry "<malformed>".
inline std::vector<std::string> Entries(const std::string& list) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < list.size()) {
        std::size_t comma = list.find(", ", pos);
        if (comma == std::string::npos) {
            out.push_back("<malformed>");
            break;
        }
        out.push_back(list.substr(pos, comma - pos));
        pos = comma + 2;
    }
    return out;
}

// Product of the listed primes and sigma of that product, by GMP.
inline void ProductAndSigma(const std::vector<std::string>& entries, Mpz& product, Mpz& sigma) {
    std::map<std::string, int> exps;
    for (const auto& e : entries) ++exps[e];
    mpz_set_ui(product.v, 1);
    mpz_set_ui(sigma.v, 1);
    for (const auto& [p, e] : exps) {
        Mpz prime(p.c_str()), term, power;
        mpz_pow_ui(power.v, prime.v, e + 1);
        mpz_sub_ui(power.v, power.v, 1);
        mpz_sub_ui(term.v, prime.v, 1);
        mpz_divexact(term.v, power.v, term.v);
        mpz_mul(sigma.v, sigma.v, term.v);
        mpz_pow_ui(power.v, prime.v, e);
        mpz_mul(product.v, product.v, power.v);
    }
}

#ifdef ALIQUOT_DATA_DIR
// The first `count` lines of a reference sequence in tests/data/ (line ends
// of either kind, blank lines skipped).
inline std::vector<std::string> ReferenceLines(const std::string& name, std::size_t count) {
    std::ifstream in(std::string(ALIQUOT_DATA_DIR) + "/" + name);
    std::vector<std::string> lines;
    for (std::string line; lines.size() < count && std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}
#endif

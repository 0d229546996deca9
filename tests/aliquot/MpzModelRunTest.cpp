// Whole first steps of starts 2^127 C, C a balanced semiprime of 65 to 68
// bits, through the engine and through the same algorithm written on GMP
// (bench/aliquot/MpzAliquotRun.h), compared line by line with the divisor
// lines. Trial division leaves the search constant at 2^128 - 1, which the
// search reduces modulo C: a two-limb dividend within 2C of 2^128 over a
// divisor of 65 to 68 bits, where a wrong remainder sends the search down
// another path and lists the two primes of C in the other order (the terms
// stay right, so only the divisor lines show it).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "aliquot/Sequence.h"
#include "bench/aliquot/MpzAliquotRun.h"
#include "tests/aliquot/EngineSupport.h"

namespace {

// A prime of exactly `bits` bits.
void RandomPrime(std::mt19937_64& rng, unsigned bits, Mpz& p) {
    do {
        mpz_set_ui(p.v, 0);
        for (unsigned done = 0; done < bits; done += 64) {
            mpz_mul_2exp(p.v, p.v, 64);
            mpz_add_ui(p.v, p.v, rng());
        }
        mpz_tdiv_r_2exp(p.v, p.v, bits - 1);
        mpz_setbit(p.v, bits - 1);
        mpz_nextprime(p.v, p.v);
    } while (mpz_sizeinbase(p.v, 2) != bits);
}

// 2^127 p q for primes p, q of half the bits each, p q of exactly `bits` bits.
std::string BalancedStart(std::mt19937_64& rng, unsigned bits) {
    Mpz p, q, c;
    do {
        RandomPrime(rng, bits / 2, p);
        RandomPrime(rng, bits - bits / 2, q);
        mpz_mul(c.v, p.v, q.v);
    } while (mpz_sizeinbase(c.v, 2) != bits || mpz_cmp(p.v, q.v) == 0);
    mpz_mul_2exp(c.v, c.v, 127);
    return Mpz(c).str();
}

std::vector<std::string> EngineLines(const std::string& start, int count) {
    RecordingWindow w;
    w.checked = true;   // "Teiler": a "Primteiler " line before each term
    RunSequence(w, start, count);
    return w.memo;
}

void ExpectSameLines(const std::string& start) {
    SCOPED_TRACE("start " + start);
    mpzrun::TMpzAliquotRun model;
    const std::vector<std::string> want = model.Lines(start.c_str(), 2);
    const std::vector<std::string> got = EngineLines(start, 2);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
}

class MpzModelRun : public EngineTest, public ::testing::WithParamInterface<unsigned> {};

class MpzModelStart : public EngineTest {};

// The start the fault was reported with: 2^127 C, C = 28552113182062318397
// (65 bits).
TEST_F(MpzModelStart, FirstStepOfTheReportedStart) {
    ExpectSameLines("4857890327093346853048661106917672444813536547402747478016");
}

// Each shard draws its own semiprimes of 65, 66, 67 and 68 bits.
TEST_P(MpzModelRun, FirstStepOfTwoTo127TimesBalancedSemiprimes) {
    std::mt19937_64 rng(0x5E3D0000u + GetParam());
    for (int i = 0; i < 10; ++i)
        for (unsigned bits : {65u, 66u, 67u, 68u}) {
            ExpectSameLines(BalancedStart(rng, bits));
            if (HasFailure()) return;
        }
}

INSTANTIATE_TEST_SUITE_P(Shards, MpzModelRun, ::testing::Range(0u, 4u));

}  // namespace

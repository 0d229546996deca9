// The per-A set-up of the polynomials' roots in word products: for each
// base prime p, A mod p as the product of A's primes mod p, A's inverse mod
// p by Fermat (A^(p-2)), and B_j / A = gamma_j * (A / q_j) / A mod p as
// gamma_j times the other primes of A times A's inverse, so no multi-word
// remainder and no division is taken.
//
// Residues are kept in doubles: every prime is below 2^26 (the factor base
// holds at most 65536 primes, all below 2^22), so a product of two residues
// is exact and its quotient by p, estimated with 1/p and rounded, is off by
// at most one, which one conditional add or subtract corrects. The loops run
// over the primes, each step the same for every prime, so the compiler
// vectorises them; the portable variant and the AVX2 and AVX-512 variants
// compile the same bodies, chosen at run time (QsForcePortableKernels picks
// the portable one).
#pragma once

#include <cstdint>
#include <vector>

// What the roots of one A need, for the primes [1, size) of a factor base
// (index 0, the prime 2, is left alone).
struct TQsARootsInput {
    const double* Prime = nullptr;      // p_i, each below 2^26
    const double* Inverse = nullptr;    // 1 / p_i
    const std::uint32_t* Sqrt = nullptr;   // sqrt(kN) mod p_i (0 where p_i divides k)
    std::uint32_t Size = 0;
    const std::uint32_t* Q = nullptr;      // A's primes q_j, j < S
    const std::uint32_t* Gamma = nullptr;  // gamma_j = sqrt(kN) (A / q_j)^-1 mod q_j, below q_j
    std::uint32_t S = 0;
    std::uint32_t HalfInterval = 0;        // M: roots are interval positions x + M
};

// What comes out: for each i with p_i not dividing A,
//   Root1[i] = (sqrt - B) / A + M mod p_i,  Root2[i] = (-sqrt - B) / A + M mod p_i,
//   BAinv2[j * Size + i] = 2 B_j / A mod p_i,
// with B = B_1 + ... + B_S and B_j = (A / q_j) gamma_j. Where p_i divides A
// (p_i is one of the q_j) the values are unspecified: the caller marks them.
struct TQsARootsOutput {
    std::uint32_t* Root1 = nullptr;
    std::uint32_t* Root2 = nullptr;
    std::uint32_t* BAinv2 = nullptr;   // S rows of Size
};

// Scratch the set-up reuses from one A to the next (no allocation once grown).
struct TQsARootsScratch {
    std::vector<double> QMod;     // S rows: q_j mod p_i
    std::vector<double> Suffix;   // S rows: the product of the q_k, k > j, mod p_i
    std::vector<double> AMod, AInv, Work, BSum;
    std::vector<std::uint32_t> Exponent;
};

void QsARoots(const TQsARootsInput& in, const TQsARootsOutput& out, TQsARootsScratch& scratch);

// The variants, for tests (each needs its instruction set; QsKernelsHaveAvx2
// and QsKernelsHaveAvx512 tell).
void QsARootsPortable(const TQsARootsInput& in, const TQsARootsOutput& out, TQsARootsScratch& scratch);
void QsARootsAvx2(const TQsARootsInput& in, const TQsARootsOutput& out, TQsARootsScratch& scratch);
void QsARootsAvx512(const TQsARootsInput& in, const TQsARootsOutput& out, TQsARootsScratch& scratch);

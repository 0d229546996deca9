// The arithmetic of the Pollard-Brent search, in Montgomery form modulo N.
//
// N is odd (every search modulus is), of n 64-bit limbs; R = 2^(64n). The
// sequence member x, the stage start y and the constant c are held as
// Montgomery forms v*R mod N in [0, N), so a step x := x^2 + c is one
// Montgomery square (x^2*R mod N) and one modular addition, with no division.
// The product q of the differences is held in plain form: q := q*(y - x)*R*R^-1
// is one Montgomery product of plain q with the Montgomery-form difference.
// (y - x) mod N and |y - x| differ at most in sign modulo N, so q agrees with
// the product of the |y - x| up to sign, and gcd(q, N) is the same g batch for
// batch as the product taken by plain reduction modulo N.
//
// The step loops are written once per limb count 1..4 with the fixed-length
// kernels (the values stay in registers across a whole batch) and once for
// any n with the generic kernels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bigint/BigInt.h"
#include "bigint/BigLimbs.h"

struct TRhoArithmetic {
    std::size_t n = 0;           // N's limb count
    biglimbs::Limb mInv = 0;     // -N^-1 mod 2^64
    std::vector<biglimbs::Limb> m;        // N
    std::vector<biglimbs::Limb> r2;       // R^2 mod N: turns a residue into its Montgomery form
    std::vector<biglimbs::Limb> one;      // R mod N, the Montgomery form of 1
    std::vector<biglimbs::Limb> c;        // c*R mod N
    std::vector<biglimbs::Limb> x, y;     // Montgomery forms
    std::vector<biglimbs::Limb> q;        // plain product of the differences, in [0, N)
    std::vector<biglimbs::Limb> scratch;  // the generic kernels' work space and a spare value
    TBigInt qRecord;                      // q as a record, for the gcd
    TBigInt residue;                      // setup only: c mod N
};

// Builds the record for a search on N (odd, N > 1) with constant c >= 0 of any
// length (taken modulo N): x = y = 0, q = 1.
void RhoSetup(TRhoArithmetic& a, const TBigInt& N, const TBigInt& c);

// `steps` steps x := x^2 + c, collecting nothing (the skip of a stage).
void RhoSkip(TRhoArithmetic& a, std::int32_t steps);

// `steps` steps, each followed by q := q*(y - x) mod N (one batch).
void RhoCollect(TRhoArithmetic& a, std::int32_t steps);

// y := x, at the start of a stage.
inline void RhoSaveStart(TRhoArithmetic& a) { a.y = a.x; }

// g := gcd(q, N); N is the record the arithmetic was built from.
void RhoProductGcd(TRhoArithmetic& a, const TBigInt& N, TBigInt& g);

// c := c + 1 (the next attempt's constant).
void RhoRaiseConstant(TRhoArithmetic& a);

// q := 1 (a new attempt).
void RhoResetProduct(TRhoArithmetic& a);

// x out of Montgomery form, in [0, N): for checking the sequence.
void RhoCurrentValue(TRhoArithmetic& a, TBigInt& x);

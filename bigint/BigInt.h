// Arbitrary-precision signed integers for the aliquot engine.
//
// A TBigInt is a sign byte and a digit array. Digits[0] holds the digit count n,
// Digits[1..n] the magnitude in base 2^31, least significant first.
//
// Normalised form, which every operation leaves in every output it writes (no
// exceptions: a product by the word 0 is the single digit 0, and shifting zero
// up a digit leaves zero):
//   1. n >= 1;
//   2. every digit is below 2^31;
//   3. no high zero digits (Digits[n] != 0 unless n == 1);
//   4. zero is n = 1, Digits[1] = 0;
//   5. Digits.size() == n + 1 exactly (capacity may be larger and is reused).
//
// The sign of zero is not normalised: an operation writes the sign its own
// rule gives, so a negative zero exists and prints as "-0".
//
// An empty record (Digits empty) is a fresh record or one after BigFree; it may
// only be an output or be freed again. Records have value semantics: copying one
// copies its digits, and a write to one never shows in another.
//
// Inputs are unchanged on return (in digits and in Sign) except for the records
// the in-place operations are given. Two inputs may always be one record.
// Whether an output may also be an input is not a general rule: each operation
// states the forms it allows, and any form not stated is not allowed. Errors
// are exceptions (EConvertError, EBigArgument); there are no result codes.
//
// Build with ALIQUOT_CHECKS (the sanitizer build does) to have the operations
// check their own results with BIG_CHECK (bigint/BigCheck.h).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

enum TBigSign : std::uint8_t { sgnNegative = 0, sgnPositive = 1 };

enum TCompareResult : std::uint8_t { crGreater = 0, crLess = 1, crEqual = 2 };

// Digits are 31-bit values in 32-bit words: bit 31 of every digit word is
// clear. That headroom is what the digit loops rely on: a sum of two digits
// plus a carry fits one word with the carry in bit 31, a difference minus a
// borrow has bit 31 set exactly when it went negative, and a digit times a
// word plus a carry fits 64 bits. Products, division, Montgomery arithmetic
// and gcd repack the magnitude into 64-bit limbs and back (bigint/BigLimbs.h).
struct TBigInt {
    TBigSign Sign = sgnPositive;
    std::vector<std::uint32_t> Digits;
};

// Text that is not an integer. The message is "'<chunk>' is not a valid integer value".
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const std::string& text);
};

// A division or reduction by zero, or a modulus that exponentiation cannot use.
class EBigArgument : public std::domain_error {
public:
    using std::domain_error::domain_error;
};

// ---- record life cycle and single-word operations --------------------------

void BigFree(TBigInt& x);                          // x becomes empty; Sign untouched
void BigCopy(const TBigInt& src, TBigInt& dst);    // dst may be src (nothing happens)
void BigAbs(TBigInt& x);                           // Sign := sgnPositive
void BigNegate(TBigInt& x);                        // sgnNegative -> sgnPositive, else sgnNegative
// |x| *= w for any 32-bit w: w = 0 gives the single digit 0; a w above 2^31
// can add two digits.
void BigMulWordInPlace(TBigInt& x, std::uint32_t w);
// |x| div w, r = |x| mod w; throws EBigArgument for w = 0.
void BigDivWordInPlace(TBigInt& x, std::uint32_t w, std::uint32_t& r);
// Least non-negative residue of x (sign included); throws EBigArgument for w = 0.
void BigModWord(const TBigInt& x, std::uint32_t w, std::uint32_t& r);
void BigShiftRightBit(TBigInt& x);                 // |x| div 2
void BigShiftRightDigit(TBigInt& x);               // |x| div 2^31
void BigShiftLeftDigit(TBigInt& x);                // |x| * 2^31; zero stays zero

// ---- decimal and base-2 text -----------------------------------------------

void BigFromDecimal(const std::string& s, TBigInt& x);   // throws EConvertError
void BigToDecimal(const TBigInt& x, std::string& s);
std::uint32_t BigDecimalDigits(const TBigInt& x);   // of |x|; 1 for zero
void BigFromBinary(const std::string& s, TBigInt& x);    // non-negative; any char but '1' is a 0 bit
void BigToBinary(const TBigInt& x, std::string& s);      // magnitude, most significant bit first

// ---- comparison, addition, subtraction -------------------------------------

TCompareResult BigCompareAbs(const TBigInt& a, const TBigInt& b);
// c := a + b. c may be a, b or both.
void BigAdd(const TBigInt& a, const TBigInt& b, TBigInt& c);
// c := a - b. b is not changed (not even during the call: its negated sign is
// passed along, never written), and c may be a, b or both.
void BigSub(const TBigInt& a, TBigInt& b, TBigInt& c);
// |x| -= |y|, needs |x| >= |y|; x keeps its Sign. y may be x (gives 0).
void BigSubAbsInPlace(TBigInt& x, const TBigInt& y);

// ---- multiplication --------------------------------------------------------

// c := a * b; c may be a, b or both. Equal signs give sgnPositive, else
// sgnNegative (also for a zero product).
void BigMul(const TBigInt& a, const TBigInt& b, TBigInt& c);
// c := a * a, sgnPositive; c may be a.
void BigSquare(const TBigInt& a, TBigInt& c);

// ---- division with remainder (Euclidean: a = q*b + r, 0 <= r < |b|) -------
// The quotient is negative exactly when the signs of a and b differ (a zero
// quotient included); r is always sgnPositive. Throws EBigArgument for a zero
// divisor. Both inputs are read completely before an output is written, so q
// and r may each be a or b; q and r must be two records.

void BigDivMod(const TBigInt& a, const TBigInt& b, TBigInt& q, TBigInt& r);
void BigDiv(const TBigInt& a, const TBigInt& b, TBigInt& q);
void BigMod(const TBigInt& a, const TBigInt& b, TBigInt& r);

// A divisor prepared once for many divisions: |b| in 64-bit limbs shifted left
// by Shift so its top limb has the top bit set, and the reciprocal of its top
// limb (one limb) or top two limbs (more) that the quotient estimates use.
// It holds no reference to b. A default-constructed record is unprepared and
// division by it throws EBigArgument.
struct TBigDivisor {
    TBigSign Sign = sgnPositive;        // b's sign, for the quotient's sign
    std::uint32_t Shift = 0;
    std::uint64_t Reciprocal = 0;
    std::vector<std::uint64_t> Limbs;   // |b| << Shift, no high zero limb
};
// Throws EBigArgument for b = 0 (d is left unprepared).
void BigPrepareDivisor(const TBigInt& b, TBigDivisor& d);
// The same results as BigDivMod / BigMod by the prepared b; q and r may be a.
void BigDivModPrepared(const TBigInt& a, const TBigDivisor& d, TBigInt& q, TBigInt& r);
void BigModPrepared(const TBigInt& a, const TBigDivisor& d, TBigInt& r);

// ---- modular arithmetic ----------------------------------------------------

// r := (a * b) mod |m| in [0, |m|), sgnPositive; r may be a, b or m.
void BigMulMod(const TBigInt& a, const TBigInt& b, const TBigInt& m, TBigInt& r);
// r := (a * a) mod |m|; r may be a or m.
void BigSquareMod(const TBigInt& a, const TBigInt& m, TBigInt& r);
// |g| = gcd(|a|, |b|), gcd(x, 0) = |x|. g is a copy of an operand, with its
// sign, when |a| = |b| (a), when one is zero (the other) or when the smaller
// divides the larger (the smaller); otherwise sgnPositive. g may be a or b.
void BigGcd(const TBigInt& a, const TBigInt& b, TBigInt& g);
// a > 0, m > 0: inv := x in [0, m) with a*x = 1 (mod m), 0 for m = 1. inv is
// left untouched when gcd(a, m) != 1. inv may be a or m.
void BigModInverse(const TBigInt& a, const TBigInt& m, TBigInt& inv);

// ---- Montgomery exponentiation ---------------------------------------------
// R = 2^(31(L-1)+t) is the smallest power of two above the modulus; it reaches
// the helpers as the digit count L and the mask 2^t - 1 of the top digit.

// Each reads its inputs completely before it writes out, so out may be any of
// its inputs.
// out := |x| mod R, sgnPositive; a record of fewer than L digits is copied
// as it is, sign included.
void BigLowBits(const TBigInt& x, TBigInt& out, std::uint32_t L, std::uint32_t topMask);
// out := (a * b) mod R with the product's sign.
void BigMulLow(const TBigInt& a, const TBigInt& b, TBigInt& out, std::uint32_t L, std::uint32_t topMask);
// out := T * R^-1 mod m for 0 <= T < m*R and mPrime = -m^-1 mod R.
void BigMontReduce(const TBigInt& T, const TBigInt& m, const TBigInt& mPrime, TBigInt& out,
                   std::uint32_t L, std::uint32_t topMask);
// out := base^|e| mod m. Throws EBigArgument unless m is odd and positive.
void BigModExp(const TBigInt& base, const TBigInt& e, const TBigInt& m, TBigInt& out);

// ---- probable-prime test ---------------------------------------------------

// The 1228 odd primes 3 .. 9973; bases are drawn from the first 1227.
extern const std::uint32_t PrimeBaseTable[1228];
// n odd and above 9967. count strong probes to random table bases.
void BigIsProbablePrime(const TBigInt& n, std::uint32_t count, bool& isPrime);

// One strong probe at a time, for n odd and at least 3: n - 1 = d * 2^s with
// d odd, prepared once for many bases.
struct TBigStrongProbe {
    TBigInt One, NMinus1, D, A, X;
    std::uint32_t S = 0;
};
void BigPrepareStrongProbe(const TBigInt& n, TBigStrongProbe& probe);
// n passes to the base (1 < base < n): base^d = 1, or base^(d * 2^j) = n - 1
// for some j < s. A prime always passes.
bool BigStrongProbe(const TBigInt& n, std::uint32_t base, TBigStrongProbe& probe);

// Small questions about a value without reading its digits.
#include "bigint/BigWord.h"

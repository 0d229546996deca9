// Arbitrary-precision signed integers for the aliquot engine.
//
// A TBigInt is a sign byte and a digit array. Digits[0] holds the digit count n,
// Digits[1..n] the magnitude in base 2^31, least significant first.
//
// Normalised form, which every operation leaves in its outputs (the two
// documented exceptions are BigMulWordInPlace with w = 0 and BigShiftLeftDigit
// of zero, which no caller does):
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
// Aliasing: an output may be an input unless stated otherwise at the operation.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

enum TBigSign : std::uint8_t { sgnNegative = 0, sgnPositive = 1 };

enum TCompareResult : std::uint8_t { crGreater = 0, crLess = 1, crEqual = 2 };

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
void BigCopy(const TBigInt& src, TBigInt& dst);    // dst must not be src
void BigAbs(TBigInt& x);                           // Sign := sgnPositive
void BigNegate(TBigInt& x);                        // sgnNegative -> sgnPositive, else sgnNegative
void BigMulWordInPlace(TBigInt& x, std::uint32_t w);                     // 1 <= w <= 2^31
void BigDivWordInPlace(TBigInt& x, std::uint32_t w, std::uint32_t& r);   // 1 <= w; |x| div w, r = |x| mod w
void BigModWord(const TBigInt& x, std::uint32_t w, std::uint32_t& r);    // least non-negative residue
void BigShiftRightBit(TBigInt& x);                 // |x| div 2
void BigShiftRightDigit(TBigInt& x);               // |x| div 2^31
void BigShiftLeftDigit(TBigInt& x);                // |x| * 2^31 (x nonzero)

// ---- decimal and base-2 text -----------------------------------------------

void BigFromDecimal(const std::string& s, TBigInt& x);   // throws EConvertError
void BigToDecimal(const TBigInt& x, std::string& s);
void BigFromBinary(const std::string& s, TBigInt& x);    // non-negative; any char but '1' is a 0 bit
void BigToBinary(const TBigInt& x, std::string& s);      // magnitude, most significant bit first

// ---- comparison, addition, subtraction -------------------------------------

TCompareResult BigCompareAbs(const TBigInt& a, const TBigInt& b);
void BigAdd(const TBigInt& a, const TBigInt& b, TBigInt& c);   // any aliasing
// c := a - b. b's sign is flipped during the call and restored; b must be a
// different record from a and from c.
void BigSub(const TBigInt& a, TBigInt& b, TBigInt& c);
void BigSubAbsInPlace(TBigInt& x, const TBigInt& y);           // |x| -= |y|, needs |x| >= |y|

// ---- multiplication --------------------------------------------------------

void BigMul(const TBigInt& a, const TBigInt& b, TBigInt& c);   // c distinct from a and b
void BigSquare(const TBigInt& a, TBigInt& c);                  // c distinct from a; sgnPositive

// ---- division with remainder (Euclidean: 0 <= r < |b|) ----------------------
// Throws EBigArgument for a zero divisor. q may be a (BigDiv(a, b, a)); other
// outputs are distinct from the inputs and from each other.

void BigDivMod(const TBigInt& a, const TBigInt& b, TBigInt& q, TBigInt& r);
void BigDiv(const TBigInt& a, const TBigInt& b, TBigInt& q);
void BigMod(const TBigInt& a, const TBigInt& b, TBigInt& r);

struct TBigDivisor {
    TBigSign Sign = sgnPositive;
    std::uint32_t Shift = 0;
    std::uint64_t Reciprocal = 0;
    std::vector<std::uint64_t> Limbs;
};
void BigPrepareDivisor(const TBigInt& b, TBigDivisor& d);
void BigDivModPrepared(const TBigInt& a, const TBigDivisor& d, TBigInt& q, TBigInt& r);
void BigModPrepared(const TBigInt& a, const TBigDivisor& d, TBigInt& r);

// ---- modular arithmetic ----------------------------------------------------

void BigMulMod(const TBigInt& a, const TBigInt& b, const TBigInt& m, TBigInt& r);  // r may be a or b
void BigSquareMod(const TBigInt& a, const TBigInt& m, TBigInt& r);                 // r may be a
void BigGcd(const TBigInt& a, const TBigInt& b, TBigInt& g);                       // g distinct from inputs
// a > 0, m > 0. inv is left untouched when gcd(a, m) != 1.
void BigModInverse(const TBigInt& a, const TBigInt& m, TBigInt& inv);

// ---- Montgomery exponentiation ---------------------------------------------
// R = 2^(31(L-1)+t) is the smallest power of two above the modulus; it reaches
// the helpers as the digit count L and the mask 2^t - 1 of the top digit.

void BigLowBits(const TBigInt& x, TBigInt& out, std::uint32_t L, std::uint32_t topMask);
void BigMulLow(const TBigInt& a, const TBigInt& b, TBigInt& out, std::uint32_t L, std::uint32_t topMask);
// out may be T.
void BigMontReduce(const TBigInt& T, const TBigInt& m, const TBigInt& mPrime, TBigInt& out,
                   std::uint32_t L, std::uint32_t topMask);
// out := base^|e| mod m. Throws EBigArgument unless m is odd and positive.
void BigModExp(const TBigInt& base, const TBigInt& e, const TBigInt& m, TBigInt& out);

// ---- probable-prime test ---------------------------------------------------

// The 1228 odd primes 3 .. 9973; bases are drawn from the first 1227.
extern const std::uint32_t PrimeBaseTable[1228];
// n odd and above 9967. count strong probes to random table bases.
void BigIsProbablePrime(const TBigInt& n, std::uint32_t count, bool& isPrime);

#include "factor/PrimeCertainty.h"

#include <cstdint>
#include <string>

#include "factor/JacobiWord.h"
#include "factor/PrimeWord.h"

namespace {

bool Equal(const TBigInt& a, const TBigInt& b) { return BigCompareAbs(a, b) == crEqual; }

// Residues modulo the odd modulus n, all records non-negative and below n.
// x := x + y mod n.
void AddMod(TBigInt& x, const TBigInt& y, const TBigInt& n) {
    BigAdd(x, y, x);
    if (BigCompareAbs(x, n) != crLess) BigSubAbsInPlace(x, n);
}

// x := x - y mod n.
void SubMod(TBigInt& x, const TBigInt& y, const TBigInt& n) {
    if (BigCompareAbs(x, y) == crLess) BigAdd(x, n, x);
    BigSubAbsInPlace(x, y);
}

// x := x / 2 mod n: an odd residue is made even by adding n.
void HalveMod(TBigInt& x, const TBigInt& n) {
    if (BigIsOdd(x)) BigAdd(x, n, x);
    BigShiftRightBit(x);
}

// The residue of the small signed value v modulo n.
void SetSignedResidue(TBigInt& x, std::int64_t v, const TBigInt& n, TBigInt& scratch) {
    BigSetWord(scratch, static_cast<std::uint32_t>(v < 0 ? -v : v));
    BigMod(scratch, n, x);
    if (v < 0 && !BigIsZero(x)) {
        BigCopy(n, scratch);
        BigSubAbsInPlace(scratch, x);
        BigCopy(scratch, x);
    }
}

// (D/n) for a small odd D and n odd and positive, by reciprocity:
// (D/n) = (-1/n)^[D<0] (|D|/n), (|D|/n) = (n mod |D| / |D|) (-1)^((|D|-1)/2 (n-1)/2).
int JacobiSmall(std::int64_t D, const TBigInt& n) {
    const std::uint32_t d = static_cast<std::uint32_t>(D < 0 ? -D : D);
    std::uint32_t n4 = 0, r = 0;
    BigModWord(n, 4, n4);
    BigModWord(n, d, r);
    int t = JacobiWord(r, d);
    if ((d & 3u) == 3 && n4 == 3) t = -t;
    if (D < 0 && n4 == 3) t = -t;
    return t;
}

}  // namespace

bool StrongProbeToBase(const TBigInt& n, std::uint32_t base) {
    TBigStrongProbe probe;
    BigPrepareStrongProbe(n, probe);
    return BigStrongProbe(n, base, probe);
}

// Squares end in one of 12 residues modulo 64 and in a quadratic residue
// modulo 63, 65 and 11; together these reject all but about 1 in 140
// non-squares before Newton's integer square root is taken.
bool IsPerfectSquare(const TBigInt& n) {
    constexpr std::uint64_t squaresMod64 = 0x0202021202030213ull;  // bit r set for r = k^2 mod 64
    std::uint32_t low = 0;
    BigModWord(n, 64, low);
    if (((squaresMod64 >> low) & 1u) == 0) return false;
    for (std::uint32_t m : {63u, 65u, 11u}) {
        std::uint32_t r = 0;
        BigModWord(n, m, r);
        bool residue = false;
        for (std::uint32_t k = 0; k < m && !residue; ++k) residue = (k * k) % m == r;
        if (!residue) return false;
    }
    if (BigIsZero(n)) return true;

    // Newton's iteration x := (x + n / x) / 2 from a power of two at or above
    // sqrt(n) decreases strictly until it reaches floor(sqrt(n)).
    const std::uint32_t bits = BigBitLength(n);
    TBigInt x, y, q;
    std::string power((bits + 1) / 2 + 1, '0');
    power[0] = '1';
    BigFromBinary(power, x);
    for (;;) {
        BigDiv(n, x, q);
        BigAdd(x, q, y);
        BigShiftRightBit(y);
        if (BigCompareAbs(y, x) != crLess) break;
        BigCopy(y, x);
    }
    BigSquare(x, y);
    return Equal(y, n);
}

// With n + 1 = d 2^s, d odd, n passes when U_d = 0 or V_(d 2^r) = 0 for some
// r < s (mod n). U_k, V_k and Q^k are carried along the bits of d from the
// top: doubling U_2k = U_k V_k, V_2k = V_k^2 - 2 Q^k; one up (P = 1)
// U_(k+1) = (U_k + V_k) / 2, V_(k+1) = (D U_k + V_k) / 2.
bool StrongLucasProbe(const TBigInt& n) {
    std::int64_t D = 5;
    for (;; D = D > 0 ? -(D + 2) : -D + 2) {
        const int j = JacobiSmall(D, n);
        if (j == -1) break;
        // A common factor with D: composite unless n is |D| itself.
        if (j == 0) {
            std::uint64_t v = 0;
            return BigToWord64(n, v) && v == static_cast<std::uint64_t>(D < 0 ? -D : D);
        }
    }
    const std::int64_t Q = (1 - D) / 4;

    TBigInt scratch, Dm, Qm, d, U, V, Qk, t;
    SetSignedResidue(Dm, D, n, scratch);
    SetSignedResidue(Qm, Q, n, scratch);
    BigSetWord(t, 1);
    BigAdd(n, t, d);
    std::uint32_t s = 0;
    while (!BigIsOdd(d)) {
        BigShiftRightBit(d);
        ++s;
    }

    BigSetWord(U, 1);
    BigSetWord(V, 1);
    BigCopy(Qm, Qk);
    for (std::uint32_t i = BigBitLength(d) - 1; i-- > 0;) {
        BigMulMod(U, V, n, U);
        BigSquareMod(V, n, V);
        BigCopy(Qk, t);
        AddMod(t, Qk, n);
        SubMod(V, t, n);
        BigSquareMod(Qk, n, Qk);
        if (BigTestBit(d, i)) {
            BigMulMod(Dm, U, n, t);   // t := D U
            AddMod(U, V, n);          // U := (U + V) / 2
            HalveMod(U, n);
            AddMod(V, t, n);          // V := (D U + V) / 2
            HalveMod(V, n);
            BigMulMod(Qk, Qm, n, Qk);
        }
    }
    if (BigIsZero(U) || BigIsZero(V)) return true;
    for (std::uint32_t r = 1; r < s; ++r) {
        BigSquareMod(V, n, V);
        BigCopy(Qk, t);
        AddMod(t, Qk, n);
        SubMod(V, t, n);
        if (BigIsZero(V)) return true;
        BigSquareMod(Qk, n, Qk);
    }
    return false;
}

bool ConfirmPrime(const TBigInt& n) {
    if (n.Sign == sgnNegative) return false;
    std::uint64_t v = 0;
    if (BigToWord64(n, v)) {
        if (v < (std::uint64_t{1} << 32)) return IsPrimeWord(static_cast<std::uint32_t>(v));
        if ((v & 1u) == 0) return false;
        TBigStrongProbe probe;
        BigPrepareStrongProbe(n, probe);
        for (std::uint32_t base : {2u, 3u, 5u, 7u, 11u, 13u, 17u, 19u, 23u, 29u, 31u, 37u})
            if (!BigStrongProbe(n, base, probe)) return false;
        return true;
    }
    if (!BigIsOdd(n)) return false;
    if (IsPerfectSquare(n)) return false;
    return StrongProbeToBase(n, 2) && StrongLucasProbe(n);
}

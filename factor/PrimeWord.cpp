#include "factor/PrimeWord.h"

#include <cmath>
#include <cstdint>

namespace {

// The odd primes 3 .. 137 and their inverses modulo 2^32 (p * inv == 1 mod 2^32).
// n * inv(p) mod 2^32 is n / p exactly when p divides n, and then the widened
// product with p gives back n < 2^32; otherwise that product reaches 2^32.
constexpr std::uint8_t SmallOddPrimes[32] = {
    3,  5,  7,  11, 13, 17, 19, 23, 29, 31,  37,  41,  43,  47,  53,  59,
    61, 67, 71, 73, 79, 83, 89, 97, 101, 103, 107, 109, 113, 127, 131, 137,
};

constexpr std::uint32_t SmallPrimeInverses[32] = {
    0xAAAAAAABu, 0xCCCCCCCDu, 0xB6DB6DB7u, 0xBA2E8BA3u,
    0xC4EC4EC5u, 0xF0F0F0F1u, 0x286BCA1Bu, 0xE9BD37A7u,
    0x4F72C235u, 0xBDEF7BDFu, 0x914C1BADu, 0xC18F9C19u,
    0x2FA0BE83u, 0x677D46CFu, 0x8C13521Du, 0xA08AD8F3u,
    0xC10C9715u, 0x07A44C6Bu, 0xE327A977u, 0xC7E3F1F9u,
    0x613716AFu, 0x2B2E43DBu, 0xFA3F47E9u, 0x5F02A3A1u,
    0x7C32B16Du, 0xD3431B57u, 0x8D28AC43u, 0xDA6C0965u,
    0x0FDBC091u, 0xEFDFBF7Fu, 0xC9484E2Bu, 0x077975B9u,
};

constexpr std::uint32_t SquareOfLastTrialPrime = 137u * 137u;  // 18769

// Montgomery arithmetic modulo one odd n > 18769 with R = 2^32.
struct TMontWord {
    std::uint32_t n;
    std::uint32_t nPrime;   // -n^-1 mod 2^32
    std::uint32_t r2;       // R^2 mod n
    std::uint32_t one;      // R mod n
    std::uint32_t minusOne; // n - one
    std::uint32_t s;        // trailing zero bits of n - 1
    std::uint32_t top;      // index of the highest set bit of n - 1
};

// T * 2^-32 mod n, below 2^32 but not necessarily below n. T + m*n can carry
// past 64 bits; the true quotient is then 2^32 + hi, and subtracting n once
// brings it back below 2^32 (the wrap of the 32-bit subtraction does exactly that).
inline std::uint32_t Redc(const TMontWord& M, std::uint64_t T, bool& carried) {
    std::uint32_t m = static_cast<std::uint32_t>(T) * M.nPrime;
    std::uint64_t mn = static_cast<std::uint64_t>(m) * M.n;
    std::uint64_t U = T + mn;
    carried = U < T;
    std::uint32_t hi = static_cast<std::uint32_t>(U >> 32);
    return carried ? hi - M.n : hi;
}

inline std::uint32_t Redc(const TMontWord& M, std::uint64_t T) {
    bool carried;
    return Redc(M, T, carried);
}

inline std::uint32_t MulRedc(const TMontWord& M, std::uint32_t a, std::uint32_t b) {
    return Redc(M, static_cast<std::uint64_t>(a) * b);
}

TMontWord MakeMont(std::uint32_t n) {
    TMontWord M{};
    M.n = n;
    // Newton's iteration for -n^-1: -n is right in the low 3 bits (n^2 = 1 mod 8),
    // each step doubles the correct bits, so four steps cover 32.
    std::uint32_t x = 0u - n;
    for (int i = 0; i < 4; ++i) x = x * (n * x + 2u);
    M.nPrime = x;
    std::uint64_t rModN = 0x100000000ull - n;  // 2^32 - n = R mod n up to a multiple of n
    M.r2 = static_cast<std::uint32_t>((rModN * rModN) % n);
    M.one = Redc(M, M.r2);  // R2 < n, so the result is R mod n, already reduced
    M.minusOne = n - M.one;
    std::uint32_t nm1 = n - 1u;
    M.s = static_cast<std::uint32_t>(__builtin_ctz(nm1));
    M.top = 31u - static_cast<std::uint32_t>(__builtin_clz(nm1));
    return M;
}

// Strong probable-prime probe of n to base a (2 <= a < n): a^d with d the odd
// part of n - 1, then up to s - 1 squarings looking for -1.
bool StrongProbeWord(const TMontWord& M, std::uint32_t a) {
    const std::uint32_t aM = Redc(M, static_cast<std::uint64_t>(a) * M.r2);
    std::uint32_t nm1 = M.n - 1u;
    // Left-to-right binary power over the bits of n - 1 below its top bit down
    // to bit s, i.e. the bits of d after its leading 1. Values stay below 2^32
    // but may lie above n.
    std::uint32_t x = aM;
    for (std::uint32_t bit = M.top; bit-- > M.s;) {
        x = MulRedc(M, x, x);
        if ((nm1 >> bit) & 1u) x = MulRedc(M, x, aM);
    }
    if (x >= M.n) x -= M.n;
    if (x == M.one) return true;
    for (std::uint32_t t = M.s;;) {
        if (x == M.minusOne) return true;
        if (--t == 0) return false;
        bool carried;
        x = Redc(M, static_cast<std::uint64_t>(x) * x, carried);
        if (!carried && x >= M.n) x -= M.n;
        if (x == M.one) return false;
    }
}

}  // namespace

bool IsPrimeWord(std::uint32_t n) {
    if ((n & 1u) == 0) return n == 2;
    if (n <= 7) return n != 1;

    // Trial bound: 137 from 137^2 on, else the integer nearest to sqrt(n)
    // (never below the integer square root, so every needed prime is tried).
    std::uint32_t bound = 137;
    if (n < SquareOfLastTrialPrime) {
        bound = static_cast<std::uint32_t>(std::lround(std::sqrt(static_cast<double>(n))));
    }
    for (int i = 0; i < 32 && SmallOddPrimes[i] <= bound; ++i) {
        std::uint32_t q = n * SmallPrimeInverses[i];
        if (((static_cast<std::uint64_t>(q) * SmallOddPrimes[i]) >> 32) == 0) return false;
    }
    if (n < SquareOfLastTrialPrime) return true;

    const TMontWord M = MakeMont(n);
    // Two base sets that together are exact over the 32-bit range: {31, 73}
    // has no strong pseudoprime below 9080191, {2, 7, 61} none below 2^32.
    if (n < 9080191u) return StrongProbeWord(M, 31) && StrongProbeWord(M, 73);
    return StrongProbeWord(M, 2) && StrongProbeWord(M, 7) && StrongProbeWord(M, 61);
}

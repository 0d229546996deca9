// Test-only bridge between TBigInt and GMP, and the invariant check every
// arithmetic test applies to its outputs. GMP is never linked into the program.
#pragma once

#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "bigint/BigInt.h"
#include "tests/support/MpzText.h"

// Builds a TBigInt digit by digit from |v| (31 bits at a time) with the given sign,
// without going through any TBigInt operation.
inline TBigInt ToBig(const mpz_t v, TBigSign sign) {
    TBigInt x;
    x.Sign = sign;
    mpz_t mag;   // mpz_tstbit reads a negative value in two's complement
    mpz_init(mag);
    mpz_abs(mag, v);
    std::size_t bits = mpz_sizeinbase(mag, 2);
    std::uint32_t n = static_cast<std::uint32_t>((bits + 30) / 31);
    if (mpz_sgn(mag) == 0) n = 1;
    x.Digits.assign(n + 1, 0);
    x.Digits[0] = n;
    for (std::size_t bit = 0; bit < bits; ++bit)
        if (mpz_tstbit(mag, bit)) x.Digits[1 + bit / 31] |= 1u << (bit % 31);
    mpz_clear(mag);
    return x;
}

inline TBigInt ToBig(const mpz_t v) { return ToBig(v, mpz_sgn(v) < 0 ? sgnNegative : sgnPositive); }

// The signed value of x, reading only its digit words (a negative zero reads as 0).
inline void FromBig(const TBigInt& x, mpz_t out) {
    mpz_set_ui(out, 0);
    std::uint32_t n = x.Digits.empty() ? 0 : x.Digits[0];
    for (std::uint32_t i = n; i >= 1; --i) {
        mpz_mul_2exp(out, out, 31);
        mpz_add_ui(out, out, x.Digits[i]);
    }
    if (x.Sign == sgnNegative) mpz_neg(out, out);
}

// RAII mpz for tests.
struct Mpz {
    mpz_t v;
    Mpz() { mpz_init(v); }
    explicit Mpz(const char* dec) { mpz_init_set_str(v, dec, 10); }
    explicit Mpz(const TBigInt& x) { mpz_init(v); FromBig(x, v); }
    Mpz(const Mpz& o) { mpz_init_set(v, o.v); }
    Mpz& operator=(const Mpz& o) { mpz_set(v, o.v); return *this; }
    ~Mpz() { mpz_clear(v); }
    std::string str() const { return MpzText(v); }
};

// "-5" is a negative record, "5" a positive one, "-0" a negative zero.
inline TBigInt Big(const std::string& text) {
    const bool neg = !text.empty() && text[0] == '-';
    Mpz v(text.c_str() + (neg ? 1 : 0));
    return ToBig(v.v, neg ? sgnNegative : sgnPositive);
}

// The signed text of a record, with "-0" for a negative zero.
inline std::string Text(const TBigInt& x) {
    Mpz v(x);
    mpz_abs(v.v, v.v);
    std::string s(x.Sign == sgnNegative ? "-" : "");
    return s.append(v.str());
}

// The normalised form: count >= 1, digits below 2^31, no high zero digit,
// and exactly count + 1 words in the array.
inline ::testing::AssertionResult IsNormalised(const TBigInt& x) {
    if (x.Digits.empty()) return ::testing::AssertionFailure() << "empty record";
    std::uint32_t n = x.Digits[0];
    if (n < 1) return ::testing::AssertionFailure() << "count 0";
    if (x.Digits.size() != n + 1)
        return ::testing::AssertionFailure() << "array of " << x.Digits.size() << " words for count " << n;
    for (std::uint32_t i = 1; i <= n; ++i)
        if (x.Digits[i] >> 31) return ::testing::AssertionFailure() << "digit " << i << " has bit 31 set";
    if (n > 1 && x.Digits[n] == 0) return ::testing::AssertionFailure() << "high zero digit at " << n;
    if (x.Sign != sgnNegative && x.Sign != sgnPositive)
        return ::testing::AssertionFailure() << "sign byte " << int(x.Sign);
    return ::testing::AssertionSuccess();
}

// Equal value and sign byte, and normalised.
inline ::testing::AssertionResult SameAs(const TBigInt& x, const mpz_t want, TBigSign wantSign) {
    auto norm = IsNormalised(x);
    if (!norm) return norm;
    Mpz got(x);
    Mpz w;
    mpz_set(w.v, want);
    if (wantSign == sgnNegative) mpz_neg(w.v, w.v);
    if (mpz_cmp(got.v, w.v) != 0 || x.Sign != wantSign)
        return ::testing::AssertionFailure() << "got " << (x.Sign == sgnNegative ? "(-)" : "(+)") << Mpz(x).str()
                                             << " want " << (wantSign == sgnNegative ? "(-)" : "(+)") << w.str();
    return ::testing::AssertionSuccess();
}

// Random magnitude of exactly `digits` base-2^31 digits (top digit nonzero),
// biased towards the carry edges: some digits all ones, some zero.
inline void RandomMagnitude(std::mt19937_64& rng, std::uint32_t digits, mpz_t out) {
    mpz_set_ui(out, 0);
    for (std::uint32_t i = 0; i < digits; ++i) {
        std::uint32_t d;
        switch (rng() % 8) {
            case 0: d = 0x7FFFFFFFu; break;
            case 1: d = 0; break;
            case 2: d = 1; break;
            default: d = static_cast<std::uint32_t>(rng()) & 0x7FFFFFFFu;
        }
        if (i == 0 && d == 0) d = 1 + (static_cast<std::uint32_t>(rng()) & 0x3FFFFFFFu);
        mpz_mul_2exp(out, out, 31);
        mpz_add_ui(out, out, d);
    }
}

// A random value of `bits` bits, top bit set; odd when asked.
inline void RandomBits(std::mt19937_64& rng, unsigned bits, mpz_t out, bool odd) {
    mpz_set_ui(out, 0);
    for (unsigned i = 0; i < bits; i += 32) {
        mpz_mul_2exp(out, out, 32);
        mpz_add_ui(out, out, static_cast<std::uint32_t>(rng()));
    }
    mpz_fdiv_r_2exp(out, out, bits);
    mpz_setbit(out, bits - 1);
    if (odd) mpz_setbit(out, 0);
}

// The first prime at or above a random number of `digits` decimal digits,
// and above 10000 (so that trial division does not reach it).
inline Mpz RandomPrimeAbove10000(std::mt19937_64& rng, int digits) {
    std::string text = std::to_string(1 + rng() % 9);
    while (static_cast<int>(text.size()) < digits) text += static_cast<char>('0' + rng() % 10);
    Mpz p(text.c_str());
    if (mpz_cmp_ui(p.v, 10000) < 0) mpz_set_ui(p.v, 10000);
    mpz_nextprime(p.v, p.v);
    return p;
}

// The strong probe by its definition, on GMP: with n - 1 = d 2^s, d odd,
// base a passes when a^d = 1 or a^(d 2^j) = n - 1 for some j < s. n odd > 2.
inline bool GmpStrongProbe(const mpz_t n, unsigned long a) {
    Mpz d, nm1, x, base;
    mpz_sub_ui(nm1.v, n, 1);
    const unsigned long s = mpz_scan1(nm1.v, 0);
    mpz_tdiv_q_2exp(d.v, nm1.v, s);
    mpz_set_ui(base.v, a);
    mpz_powm(x.v, base.v, d.v, n);
    if (mpz_cmp_ui(x.v, 1) == 0 || mpz_cmp(x.v, nm1.v) == 0) return true;
    for (unsigned long j = 1; j < s; ++j) {
        mpz_powm_ui(x.v, x.v, 2, n);
        if (mpz_cmp(x.v, nm1.v) == 0) return true;
    }
    return false;
}

// factor is a proper divisor of n: 1 < factor < n and factor | n.
inline ::testing::AssertionResult ProperDivisor(const TBigInt& factor, const Mpz& n) {
    Mpz f(factor);
    if (mpz_cmp_ui(f.v, 1) <= 0 || mpz_cmp(f.v, n.v) >= 0) return ::testing::AssertionFailure() << "not in (1, n)";
    if (!mpz_divisible_p(n.v, f.v)) return ::testing::AssertionFailure() << f.str() << " does not divide";
    return ::testing::AssertionSuccess();
}

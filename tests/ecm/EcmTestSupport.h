// What the curve tests share: GMP values into the field's Montgomery form
// and back, the field of a given limb count, random primes and residues.
#pragma once

#include <gmp.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ecm/EcmCurve.h"
#include "ecm/EcmField.h"
#include "ecm/EcmStages.h"
#include "tests/support/GmpBridge.h"

namespace ecmtest {

using biglimbs::Limb;

// Limbs of v (least significant first), n of them.
inline void ToLimbsGmp(const mpz_t v, Limb* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = 0;
    std::size_t count = 0;
    mpz_export(out, &count, -1, sizeof(Limb), 0, 0, v);
}

inline void FromLimbsGmp(const Limb* in, std::size_t n, mpz_t out) { mpz_import(out, n, -1, sizeof(Limb), 0, 0, in); }

// x R mod m as limbs, R = 2^(64n).
inline void ToFormGmp(const mpz_t x, const mpz_t m, std::size_t n, Limb* out) {
    Mpz t;
    mpz_mul_2exp(t.v, x, 64 * n);
    mpz_mod(t.v, t.v, m);
    ToLimbsGmp(t.v, out, n);
}

// The plain residue of a form.
inline void FromFormGmp(const Limb* in, const mpz_t m, std::size_t n, mpz_t out) {
    Mpz r, rinv;
    FromLimbsGmp(in, n, out);
    mpz_set_ui(r.v, 1);
    mpz_mul_2exp(r.v, r.v, 64 * n);
    mpz_invert(rinv.v, r.v, m);
    mpz_mul(out, out, rinv.v);
    mpz_mod(out, out, m);
}

// x = X / Z mod m of a projective point (m prime, or Z invertible mod m).
template <class F>
inline bool AffineX(const elliptic::TPointXZ<F>& p, const mpz_t m, std::size_t n, mpz_t x) {
    Mpz X, Z;
    FromLimbsGmp(p.X.v, n, X.v);
    FromLimbsGmp(p.Z.v, n, Z.v);
    if (!mpz_invert(Z.v, Z.v, m)) return false;   // the forms' R factors cancel in X/Z
    mpz_mul(x, X.v, Z.v);
    mpz_mod(x, x, m);
    return true;
}

// X1 Z2 = X2 Z1 mod m: the same x (or both at infinity).
template <class F>
inline bool SameX(const elliptic::TPointXZ<F>& a, const elliptic::TPointXZ<F>& b, const mpz_t m, std::size_t n) {
    Mpz ax, az, bx, bz;
    FromLimbsGmp(a.X.v, n, ax.v);
    FromLimbsGmp(a.Z.v, n, az.v);
    FromLimbsGmp(b.X.v, n, bx.v);
    FromLimbsGmp(b.Z.v, n, bz.v);
    mpz_mul(ax.v, ax.v, bz.v);
    mpz_mul(bx.v, bx.v, az.v);
    mpz_sub(ax.v, ax.v, bx.v);
    return mpz_divisible_p(ax.v, m) != 0;
}

template <class F>
inline void SetForm(typename F::Value& out, const mpz_t x, const mpz_t m, std::size_t n) {
    for (auto& limb : out.v) limb = 0;
    ToFormGmp(x, m, n, out.v);
}

template <std::size_t K>
inline elliptic::TFieldFixed<K> MakeFixed(const mpz_t m) {
    elliptic::TFieldFixed<K> f;
    ToLimbsGmp(m, f.m, K);
    f.mInv = biglimbs::MontInverseLimb(f.m[0]);
    return f;
}

inline elliptic::TFieldGeneric MakeGeneric(const mpz_t m, std::size_t n) {
    elliptic::TFieldGeneric f;
    f.n = n;
    ToLimbsGmp(m, f.m, n);
    f.mInv = biglimbs::MontInverseLimb(f.m[0]);
    f.scratch.assign(2 * n + 2, 0);
    return f;
}

// Calls body(field, n) with the field for m on the kernel its limb count
// selects: fixed 1..8, generic above.
template <class Body>
inline void WithField(const mpz_t m, Body&& body) {
    const std::size_t n = (mpz_sizeinbase(m, 2) + 63) / 64;
    switch (n) {
        case 1: body(MakeFixed<1>(m), n); return;
        case 2: body(MakeFixed<2>(m), n); return;
        case 3: body(MakeFixed<3>(m), n); return;
        case 4: body(MakeFixed<4>(m), n); return;
        case 5: body(MakeFixed<5>(m), n); return;
        case 6: body(MakeFixed<6>(m), n); return;
        case 7: body(MakeFixed<7>(m), n); return;
        case 8: body(MakeFixed<8>(m), n); return;
        default: body(MakeGeneric(m, n), n); return;
    }
}

inline void RandomBelow(std::mt19937_64& rng, const mpz_t m, mpz_t out) {
    RandomBits(rng, unsigned(mpz_sizeinbase(m, 2)) + 32, out, false);
    mpz_mod(out, out, m);
}

// A prime of `bits` bits.
inline void RandomPrime(std::mt19937_64& rng, unsigned bits, mpz_t out) {
    do {
        RandomBits(rng, bits, out, true);
        mpz_nextprime(out, out);
    } while (mpz_sizeinbase(out, 2) != bits);
}

// p q for two random primes of `bits` bits each, p drawn first.
inline TBigInt RandomSemiprime(std::mt19937_64& rng, unsigned bits) {
    Mpz p, q;
    RandomPrime(rng, bits, p.v);
    RandomPrime(rng, bits, q.v);
    mpz_mul(p.v, p.v, q.v);
    return ToBig(p.v);
}

// Bit lengths that put a modulus at each kernel's lower and upper end: one
// limb through nine (the first generic length) and a longer generic one.
inline std::vector<unsigned> KernelBitLengths() {
    return {40, 64, 65, 127, 128, 150, 192, 193, 256, 300, 320, 384, 400, 448, 512, 513, 576, 700};
}

// ---- group orders of small primes ------------------------------------------------
// For a prime p near 2^20 the group order of Suyama's curve of sigma modulo
// p is counted by Legendre symbols (p + 1 + chi(f(x0)) sum_x chi(f(x)),
// f(x) = x^3 + A x^2 + x, for the curve or twist that holds x0).

enum TKind { kSmooth, kOneStage2Prime, kRough, kUnclear };

// Which kind of case an order is for (B1, B2): every prime power in it at
// most B1; all but one prime l in (B1, B2] of exponent 1; a prime above B2
// (in the point's order too, unless the point is one of the few in a
// subgroup without it). A power of a small prime above B1 is unclear: the
// point's order may hold less of it than the group's.
inline TKind Classify(std::uint64_t order, std::uint64_t B1, std::uint64_t B2) {
    int above = 0;
    bool unclear = false;
    std::uint64_t r = order;
    for (std::uint64_t l = 2; r > 1; ++l) {
        if (l * l > r) l = r;   // what is left is prime
        if (r % l) continue;
        std::uint64_t power = 1;
        while (r % l == 0) r /= l, power *= l;
        if (power <= B1) continue;
        if (l > B2) return kRough;
        if (power != l) unclear = true;
        ++above;
    }
    if (unclear || above > 1) return kUnclear;
    return above == 0 ? kSmooth : kOneStage2Prime;
}

struct TPointCounter {
    std::uint64_t p;
    std::vector<std::int8_t> chi;   // Legendre symbol of each residue

    explicit TPointCounter(std::uint64_t prime) : p(prime), chi(prime, -1) {
        chi[0] = 0;
        for (std::uint64_t i = 1; i <= p / 2; ++i) chi[i * i % p] = 1;
    }

    // The group order of the curve of sigma mod p that holds x0, or 0 when
    // sigma's setup fails mod p.
    std::uint64_t Order(std::uint64_t sigma) const {
        TBigInt P = Big(std::to_string(p)), x0, a24, g;
        if (!elliptic::EcmSuyama(P, sigma, x0, a24, g)) return 0;
        const std::uint64_t x = std::stoull(Text(x0)), a = (4 * std::stoull(Text(a24)) + p - 2) % p;
        auto f = [&](std::uint64_t t) { return ((t * t % p + a * t % p + 1) % p) * t % p; };
        std::int64_t sum = 0;
        for (std::uint64_t t = 0; t < p; ++t) sum += chi[f(t)];
        return std::uint64_t(std::int64_t(p) + 1 + chi[f(x)] * sum);
    }
};

}  // namespace elliptictest

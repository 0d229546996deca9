// Arithmetic modulo N for the curves: Montgomery forms on 64-bit limbs,
// one type per limb count so that the curve code is written once.
//
// TFieldFixed<K> (K = 1..8) calls the fixed-length kernels of
// bigint/BigMontKernels.h, whose operands stay in registers or in the stack
// frame; TFieldGeneric takes any length up to kGenericMaxLimbs on the
// loop kernels with a scratch array of its own (so a generic field belongs
// to one thread). Values are plain records of limbs, residues in [0, N) in
// Montgomery form x R mod N, R = 2^(64 K). No operation allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bigint/BigLimbs.h"
#include "bigint/BigMontKernels.h"

namespace elliptic {

using biglimbs::Limb;

template <std::size_t K>
struct TFieldFixed {
    struct Value {
        Limb v[K];
    };
    Limb m[K] = {};
    Limb mInv = 0;

    std::size_t Limbs() const { return K; }
    void Mul(Value& r, const Value& a, const Value& b) const { biglimbs::MontMulFixed<K>(r.v, a.v, b.v, m, mInv); }
    void Sqr(Value& r, const Value& a) const { biglimbs::MontSqrFixed<K>(r.v, a.v, m, mInv); }
    void Add(Value& r, const Value& a, const Value& b) const { biglimbs::AddModFixed<K>(r.v, a.v, b.v, m); }
    void Sub(Value& r, const Value& a, const Value& b) const { biglimbs::SubModFixed<K>(r.v, a.v, b.v, m); }
    Limb* Data(Value& a) const { return a.v; }
    const Limb* Data(const Value& a) const { return a.v; }
};

// Longer moduli: 128 limbs (8192 bits, about 2466 digits) is far past the
// sizes the curves are worth running on.
constexpr std::size_t kGenericMaxLimbs = 128;

struct TFieldGeneric {
    struct Value {
        Limb v[kGenericMaxLimbs];
    };
    std::size_t n = 0;
    Limb m[kGenericMaxLimbs] = {};
    Limb mInv = 0;
    mutable std::vector<Limb> scratch;   // 2n + 2 limbs for the kernels

    std::size_t Limbs() const { return n; }
    void Mul(Value& r, const Value& a, const Value& b) const {
        biglimbs::MontMul(r.v, a.v, b.v, m, mInv, n, scratch.data());
    }
    void Sqr(Value& r, const Value& a) const { biglimbs::MontSqr(r.v, a.v, m, mInv, n, scratch.data()); }
    void Add(Value& r, const Value& a, const Value& b) const { biglimbs::AddMod(r.v, a.v, b.v, m, n); }
    void Sub(Value& r, const Value& a, const Value& b) const { biglimbs::SubMod(r.v, a.v, b.v, m, n); }
    Limb* Data(Value& a) const { return a.v; }
    const Limb* Data(const Value& a) const { return a.v; }
};

}  // namespace elliptic

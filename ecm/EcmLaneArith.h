// Eight curves at once: Montgomery arithmetic modulo one N in eight lanes,
// each lane one curve, on 52-bit limbs, written once over a lane policy P:
// the AVX-512 IFMA instructions (ecm/EcmLanesIfma.cpp) or a portable twin
// of the same steps on plain words (ecm/EcmLanesPortable.cpp).
//
// A lane value of L limbs is x = sum v[j] 2^(52 j) with every limb below
// 2^52 between operations, x in [0, N); the Montgomery form is x R mod N,
// R = 2^(52 L) > N. The product is operand scanning: round i adds a b_i and
// q m (q = t_0 mInv mod 2^52 clears the low limb) and drops a limb. Inside
// the rounds the limbs of t are left unnormalised in their 64-bit lanes:
// each round adds at most four terms below 2^52 to a limb, so for L <= 10
// they stay below 2^58; only the low 52 bits of t_0 enter q, and those are
// the value's mod 2^52. At the end the carries are propagated once and the
// result (below 2N) is brought into [0, N) by a subtraction of N kept
// unless it borrows.
//
// P provides: V; Zero(); Set1(u64); Add, Sub, And, AndNot(a, b) = ~a & b,
// Or; Srl52(a) = a >> 52 and Srl63(a) = a >> 63 per lane; Load, Store; Madd52Lo(acc, a, b) = acc + low 52 bits
// of a52 b52; Madd52Hi(acc, a, b) = acc + (a52 b52) >> 52, where x52 is the
// low 52 bits of x.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace elliptic {

constexpr std::size_t kLanes = 8;
constexpr std::size_t kLaneMaxLimbs = 10;   // 520 bits; longer moduli run one curve at a time
constexpr std::uint64_t kLaneMask = (std::uint64_t(1) << 52) - 1;

template <class P, std::size_t L>
struct TLaneArith {
    using V = typename P::V;

    // Carries up the limbs: every limb below 2^52, the excess returned.
    static inline V Normalise(V* t) {
        const V mask = P::Set1(kLaneMask);
        V carry = P::Zero();
#pragma GCC unroll 16
        for (std::size_t j = 0; j < L; ++j) {
            t[j] = P::Add(t[j], carry);
            carry = P::Srl52(t[j]);
            t[j] = P::And(t[j], mask);
        }
        return carry;
    }

    // r := t - m unless that borrows out of (top, t); (top, t) < 2m, normalised.
    static inline void FinalSub(V* r, const V* t, V top, const V* m) {
        const V mask = P::Set1(kLaneMask);
        V d[L];
        V borrow = P::Zero();
#pragma GCC unroll 16
        for (std::size_t j = 0; j < L; ++j) {
            d[j] = P::Sub(P::Sub(t[j], m[j]), borrow);
            borrow = P::Srl63(d[j]);   // a borrow leaves the lane negative
            d[j] = P::And(d[j], mask);
        }
        // keep t where top - borrow < 0, i.e. top = 0 and a borrow
        const V keep = P::Sub(P::Zero(), P::AndNot(top, borrow));   // all ones: keep t
#pragma GCC unroll 16
        for (std::size_t j = 0; j < L; ++j) r[j] = P::Or(P::And(keep, t[j]), P::AndNot(keep, d[j]));
    }

    static inline void Mul(V* r, const V* a, const V* b, const V* m, V mInv) {
        V t[L + 1];
#pragma GCC unroll 16
        for (std::size_t j = 0; j <= L; ++j) t[j] = P::Zero();
#pragma GCC unroll 16
        for (std::size_t i = 0; i < L; ++i) {
            const V bi = b[i];
#pragma GCC unroll 16
            for (std::size_t j = 0; j < L; ++j) {
                t[j] = P::Madd52Lo(t[j], a[j], bi);
                t[j + 1] = P::Madd52Hi(t[j + 1], a[j], bi);
            }
            const V q = P::Madd52Lo(P::Zero(), t[0], mInv);
#pragma GCC unroll 16
            for (std::size_t j = 0; j < L; ++j) {
                t[j] = P::Madd52Lo(t[j], q, m[j]);
                t[j + 1] = P::Madd52Hi(t[j + 1], q, m[j]);
            }
            // t_0 is now a multiple of 2^52: its carry moves up with the shift.
            const V carry = P::Srl52(t[0]);
#pragma GCC unroll 16
            for (std::size_t j = 0; j < L; ++j) t[j] = t[j + 1];
            t[L] = P::Zero();
            t[0] = P::Add(t[0], carry);
        }
        const V top = Normalise(t);
        FinalSub(r, t, top, m);
    }

    // a + b < 2m, then the subtraction.
    static inline void AddMod(V* r, const V* a, const V* b, const V* m) {
        V s[L];
#pragma GCC unroll 16
        for (std::size_t j = 0; j < L; ++j) s[j] = P::Add(a[j], b[j]);
        const V top = Normalise(s);
        FinalSub(r, s, top, m);
    }

    // a - b, then m added back where it borrowed.
    static inline void SubMod(V* r, const V* a, const V* b, const V* m) {
        const V mask = P::Set1(kLaneMask);
        V d[L];
        V borrow = P::Zero();
#pragma GCC unroll 16
        for (std::size_t j = 0; j < L; ++j) {
            d[j] = P::Sub(P::Sub(a[j], b[j]), borrow);
            borrow = P::Srl63(d[j]);
            d[j] = P::And(d[j], mask);
        }
        const V add = P::Sub(P::Zero(), borrow);   // all ones where a < b
        V carry = P::Zero();
#pragma GCC unroll 16
        for (std::size_t j = 0; j < L; ++j) {
            d[j] = P::Add(P::Add(d[j], P::And(add, m[j])), carry);
            carry = P::Srl52(d[j]);
            r[j] = P::And(d[j], mask);
        }
    }

    // The curve steps of ecm/EcmCurve.h on lane values (X, Z each L limbs).
    static inline void Dbl(V* rx, V* rz, const V* px, const V* pz, const V* a24, const V* m, V mInv) {
        V s[L], d[L], t[L];
        AddMod(s, px, pz, m);
        Mul(s, s, s, m, mInv);
        SubMod(d, px, pz, m);
        Mul(d, d, d, m, mInv);
        SubMod(t, s, d, m);
        Mul(rx, s, d, m, mInv);
        Mul(s, t, a24, m, mInv);
        AddMod(s, s, d, m);
        Mul(rz, t, s, m, mInv);
    }

    static inline void AddAffineDiff(V* rx, V* rz, const V* px, const V* pz, const V* qx, const V* qz, const V* xd,
                                     const V* m, V mInv) {
        V u[L], v[L], s[L], t[L];
        SubMod(s, px, pz, m);
        AddMod(t, qx, qz, m);
        Mul(u, s, t, m, mInv);
        AddMod(s, px, pz, m);
        SubMod(t, qx, qz, m);
        Mul(v, s, t, m, mInv);
        AddMod(s, u, v, m);
        SubMod(v, u, v, m);
        Mul(rx, s, s, m, mInv);
        Mul(v, v, v, m, mInv);
        Mul(rz, xd, v, m, mInv);
    }
};

// The state of eight ladders between batches: limb j of lane k at [8 j + k].
struct TLaneLadder {
    std::size_t L = 0;
    std::uint64_t m[kLaneMaxLimbs * kLanes];      // N broadcast to every lane
    std::uint64_t mInv = 0;                       // -N^-1 mod 2^52
    std::uint64_t a24[kLaneMaxLimbs * kLanes];
    std::uint64_t x[kLaneMaxLimbs * kLanes];      // the affine difference, in the form
    std::uint64_t x0[kLaneMaxLimbs * kLanes], z0[kLaneMaxLimbs * kLanes];   // [j]P
    std::uint64_t x1[kLaneMaxLimbs * kLanes], z1[kLaneMaxLimbs * kLanes];   // [j+1]P
};

// The ladder steps for bits[begin, end) on every lane (same bits, the
// stage-1 scalar is shared). A policy's entry point per engine.
template <class P, std::size_t L>
inline void LaneLadderSteps(TLaneLadder& s, const std::uint8_t* bits, std::size_t begin, std::size_t end) {
    using A = TLaneArith<P, L>;
    using V = typename P::V;
    V m[L], a24[L], x[L], x0[L], z0[L], x1[L], z1[L];
    for (std::size_t j = 0; j < L; ++j) {
        m[j] = P::Load(s.m + 8 * j);
        a24[j] = P::Load(s.a24 + 8 * j);
        x[j] = P::Load(s.x + 8 * j);
        x0[j] = P::Load(s.x0 + 8 * j);
        z0[j] = P::Load(s.z0 + 8 * j);
        x1[j] = P::Load(s.x1 + 8 * j);
        z1[j] = P::Load(s.z1 + 8 * j);
    }
    const V mInv = P::Set1(s.mInv);
    for (std::size_t i = begin; i < end; ++i) {
        if (bits[i]) {
            A::AddAffineDiff(x0, z0, x1, z1, x0, z0, x, m, mInv);
            A::Dbl(x1, z1, x1, z1, a24, m, mInv);
        } else {
            A::AddAffineDiff(x1, z1, x1, z1, x0, z0, x, m, mInv);
            A::Dbl(x0, z0, x0, z0, a24, m, mInv);
        }
    }
    for (std::size_t j = 0; j < L; ++j) {
        P::Store(s.x0 + 8 * j, x0[j]);
        P::Store(s.z0 + 8 * j, z0[j]);
        P::Store(s.x1 + 8 * j, x1[j]);
        P::Store(s.z1 + 8 * j, z1[j]);
    }
}

// r = a b R^-1 on lane arrays (for tests and the conversions).
template <class P, std::size_t L>
inline void LaneMulArrays(std::uint64_t* r, const std::uint64_t* a, const std::uint64_t* b, const TLaneLadder& s) {
    using V = typename P::V;
    V va[L], vb[L], vm[L], vr[L];
    for (std::size_t j = 0; j < L; ++j) {
        va[j] = P::Load(a + 8 * j);
        vb[j] = P::Load(b + 8 * j);
        vm[j] = P::Load(s.m + 8 * j);
    }
    TLaneArith<P, L>::Mul(vr, va, vb, vm, P::Set1(s.mInv));
    for (std::size_t j = 0; j < L; ++j) P::Store(r + 8 * j, vr[j]);
}

// Each engine's table of entry points, one per limb count 1..kLaneMaxLimbs.
struct TLaneEngine {
    void (*Steps[kLaneMaxLimbs + 1])(TLaneLadder&, const std::uint8_t*, std::size_t, std::size_t);
    void (*Mul[kLaneMaxLimbs + 1])(std::uint64_t*, const std::uint64_t*, const std::uint64_t*, const TLaneLadder&);
};

template <class P, std::size_t... Ls>
constexpr TLaneEngine MakeLaneEngine(std::index_sequence<Ls...>) {
    return TLaneEngine{{nullptr, &LaneLadderSteps<P, Ls + 1>...}, {nullptr, &LaneMulArrays<P, Ls + 1>...}};
}

}  // namespace elliptic

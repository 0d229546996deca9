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
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "ecm/EcmPlan.h"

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

    // r = p + q given d = p - q (any Z); d may be r.
    static inline void AddDiff(V* rx, V* rz, const V* px, const V* pz, const V* qx, const V* qz, const V* dx,
                               const V* dz, const V* m, V mInv) {
        V u[L], v[L], s[L], t[L];
        SubMod(s, px, pz, m);
        AddMod(t, qx, qz, m);
        Mul(u, s, t, m, mInv);
        AddMod(s, px, pz, m);
        SubMod(t, qx, qz, m);
        Mul(v, s, t, m, mInv);
        AddMod(s, u, v, m);
        SubMod(v, u, v, m);
        Mul(s, s, s, m, mInv);
        Mul(v, v, v, m, mInv);
        Mul(u, dz, s, m, mInv);
        Mul(rz, dx, v, m, mInv);
        for (std::size_t j = 0; j < L; ++j) rx[j] = u[j];
    }

    // (r0, r1) = ([k]p, [k+1]p), k >= 1.
    static inline void LadderPair(V* r0x, V* r0z, V* r1x, V* r1z, const V* px, const V* pz, std::uint64_t k,
                                  const V* a24, const V* m, V mInv) {
        for (std::size_t j = 0; j < L; ++j) r0x[j] = px[j], r0z[j] = pz[j];
        Dbl(r1x, r1z, px, pz, a24, m, mInv);
        for (int b = 62 - __builtin_clzll(k); b >= 0; --b) {
            if ((k >> b) & 1) {
                AddDiff(r0x, r0z, r1x, r1z, r0x, r0z, px, pz, m, mInv);
                Dbl(r1x, r1z, r1x, r1z, a24, m, mInv);
            } else {
                AddDiff(r1x, r1z, r1x, r1z, r0x, r0z, px, pz, m, mInv);
                Dbl(r0x, r0z, r0x, r0z, a24, m, mInv);
            }
        }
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

// What every stage-2 step of eight curves starts from: N, -N^-1 and the
// curves' constant a24 in registers (loaded once per call, so they stay
// there through the step's loops), and the moves of one lane value
// (L limbs of eight lanes, limb j at [8 j]) between memory and registers.
template <class P, std::size_t L>
struct TLaneModulus {
    using V = typename P::V;
    V m[L], a24[L];
    V mInv;

    explicit TLaneModulus(const TLaneLadder& s) : mInv(P::Set1(s.mInv)) {
        for (std::size_t j = 0; j < L; ++j) m[j] = P::Load(s.m + 8 * j), a24[j] = P::Load(s.a24 + 8 * j);
    }
    static void Load(V* v, const std::uint64_t* p) {
        for (std::size_t j = 0; j < L; ++j) v[j] = P::Load(p + 8 * j);
    }
    static void Store(std::uint64_t* p, const V* v) {
        for (std::size_t j = 0; j < L; ++j) P::Store(p + 8 * j, v[j]);
    }
};

// Stage 2 of eight curves (the method of ecm/EcmPlan.h and of Stage2 in
// ecm/EcmStages.cpp), in steps around the one the lanes cannot take
// together: each inversion (done by the caller, ecm/EcmLanes.cpp), of the
// babies' Z product once and of each chunk of giant steps' Z product times
// acc. Lane values are L * 8 words; arrays of them are consecutive.
struct TLaneStage2 {
    const TEcmPlan* plan = nullptr;
    std::uint64_t* qx = nullptr;        // the stage-1 point
    std::uint64_t* qz = nullptr;
    std::uint64_t* multiples = nullptr; // odd multiples [j]q, X then Z, D/4 + 1 of them
    std::uint64_t* prefix = nullptr;    // products Z_0 .. Z_i of the babies, then of a chunk's giants
    std::uint64_t* babyX = nullptr;     // x_j = X_j / Z_j
    std::uint64_t* inverse = nullptr;   // in: the inverse of the last product asked for, per lane
    std::uint64_t* acc = nullptr;       // the product of the differences so far
    std::uint64_t* one = nullptr;       // the form of 1
    std::uint64_t* chunk = nullptr;     // a chunk's giant steps, X then Z each, the plan's GiantChunk of them
    std::uint64_t* giant = nullptr;     // [D]q, the current and the next giant step: X, Z of each
    std::uint64_t* product = nullptr;   // out: the chunk's Z product times acc
};

// First half: the odd multiples of q and the prefix products of the babies' Z.
// Looks at `stop` every kLaneStopMultiples multiples: false when it was set.
constexpr std::size_t kLaneStopMultiples = 64;
template <class P, std::size_t L>
inline bool LaneStage2Prepare(const TLaneLadder& s, TLaneStage2& w, const std::atomic<bool>* stop) {
    using A = TLaneArith<P, L>;
    using V = typename P::V;
    const TLaneModulus<P, L> k(s);
    constexpr std::size_t W = L * kLanes;
    const std::size_t odd = w.plan->D / 4 + 1;
    auto X = [&](std::size_t i) { return w.multiples + 2 * W * i; };
    auto Z = [&](std::size_t i) { return w.multiples + 2 * W * i + W; };
    V qx[L], qz[L], q2x[L], q2z[L], ax[L], az[L], bx[L], bz[L], rx[L], rz[L];
    k.Load(qx, w.qx);
    k.Load(qz, w.qz);
    A::Dbl(q2x, q2z, qx, qz, k.a24, k.m, k.mInv);
    k.Store(X(0), qx);
    k.Store(Z(0), qz);
    if (odd > 1) {
        A::AddDiff(rx, rz, q2x, q2z, qx, qz, qx, qz, k.m, k.mInv);
        k.Store(X(1), rx);
        k.Store(Z(1), rz);
    }
    // [j + 2]q = [j]q + [2]q, difference [j - 2]q
    for (std::size_t i = 2; i < odd; ++i) {
        if (i % kLaneStopMultiples == 0 && stop && stop->load(std::memory_order_relaxed)) return false;
        k.Load(ax, X(i - 1));
        k.Load(az, Z(i - 1));
        k.Load(bx, X(i - 2));
        k.Load(bz, Z(i - 2));
        A::AddDiff(rx, rz, ax, az, q2x, q2z, bx, bz, k.m, k.mInv);
        k.Store(X(i), rx);
        k.Store(Z(i), rz);
    }
    const std::vector<std::uint32_t>& babies = w.plan->Babies;
    V run[L], z[L];
    for (std::size_t i = 0; i < babies.size(); ++i) {
        k.Load(z, Z(babies[i] / 2));
        if (i == 0) {
            for (std::size_t j = 0; j < L; ++j) run[j] = z[j];
        } else {
            A::Mul(run, run, z, k.m, k.mInv);
        }
        k.Store(w.prefix + W * i, run);
    }
    return true;
}

// Next: the babies normalised (w.inverse holds their Z product's inverse),
// the first two giant steps and acc = 1.
template <class P, std::size_t L>
inline void LaneStage2Babies(const TLaneLadder& s, TLaneStage2& w) {
    using A = TLaneArith<P, L>;
    using V = typename P::V;
    const TLaneModulus<P, L> k(s);
    constexpr std::size_t W = L * kLanes;
    const TEcmPlan& plan = *w.plan;
    const std::vector<std::uint32_t>& babies = plan.Babies;
    V run[L], t[L], bx[L], bz[L];
    k.Load(run, w.inverse);
    for (std::size_t i = babies.size(); i-- > 0;) {
        const std::size_t at = babies[i] / 2;
        k.Load(bx, w.multiples + 2 * W * at);
        k.Load(bz, w.multiples + 2 * W * at + W);
        if (i > 0) {
            k.Load(t, w.prefix + W * (i - 1));
            A::Mul(t, run, t, k.m, k.mInv);      // Z_i^-1
            A::Mul(run, run, bz, k.m, k.mInv);
        } else {
            for (std::size_t j = 0; j < L; ++j) t[j] = run[j];
        }
        A::Mul(t, bx, t, k.m, k.mInv);
        k.Store(w.babyX + W * i, t);
    }

    V qx[L], qz[L], gx[L], gz[L], cx[L], cz[L], nx[L], nz[L];
    k.Load(qx, w.qx);
    k.Load(qz, w.qz);
    A::LadderPair(cx, cz, nx, nz, qx, qz, plan.D, k.a24, k.m, k.mInv);
    for (std::size_t j = 0; j < L; ++j) gx[j] = cx[j], gz[j] = cz[j];
    const std::uint64_t firstK = plan.FirstGiant > 1 ? plan.FirstGiant : 1;
    if (firstK > 1) A::LadderPair(cx, cz, nx, nz, gx, gz, firstK, k.a24, k.m, k.mInv);
    else A::Dbl(nx, nz, gx, gz, k.a24, k.m, k.mInv);
    k.Store(w.giant, gx);
    k.Store(w.giant + W, gz);
    k.Store(w.giant + 2 * W, cx);
    k.Store(w.giant + 3 * W, cz);
    k.Store(w.giant + 4 * W, nx);
    k.Store(w.giant + 5 * W, nz);
    for (std::size_t j = 0; j < W; ++j) w.acc[j] = w.one[j];
}

// The next n <= GiantChunk giant steps into w.chunk, their Z prefix
// products into w.prefix and (Z_0 .. Z_(n-1)) acc into w.product.
template <class P, std::size_t L>
inline void LaneStage2Giants(const TLaneLadder& s, TLaneStage2& w, std::size_t n) {
    using A = TLaneArith<P, L>;
    using V = typename P::V;
    const TLaneModulus<P, L> k(s);
    constexpr std::size_t W = L * kLanes;
    V gx[L], gz[L], cx[L], cz[L], nx[L], nz[L], run[L];
    k.Load(gx, w.giant);
    k.Load(gz, w.giant + W);
    k.Load(cx, w.giant + 2 * W);
    k.Load(cz, w.giant + 3 * W);
    k.Load(nx, w.giant + 4 * W);
    k.Load(nz, w.giant + 5 * W);
    for (std::size_t i = 0; i < n; ++i) {
        k.Store(w.chunk + 2 * W * i, cx);
        k.Store(w.chunk + 2 * W * i + W, cz);
        if (i == 0) {
            for (std::size_t j = 0; j < L; ++j) run[j] = cz[j];
        } else {
            A::Mul(run, run, cz, k.m, k.mInv);
        }
        k.Store(w.prefix + W * i, run);
        // [(k + 2)D]q = [(k + 1)D]q + [D]q, difference [kD]q
        A::AddDiff(cx, cz, nx, nz, gx, gz, cx, cz, k.m, k.mInv);
        for (std::size_t j = 0; j < L; ++j) {
            const V tx = cx[j], tz = cz[j];
            cx[j] = nx[j], cz[j] = nz[j];
            nx[j] = tx, nz[j] = tz;
        }
    }
    k.Store(w.giant + 2 * W, cx);
    k.Store(w.giant + 3 * W, cz);
    k.Store(w.giant + 4 * W, nx);
    k.Store(w.giant + 5 * W, nz);
    V acc[L];
    k.Load(acc, w.acc);
    A::Mul(run, run, acc, k.m, k.mInv);
    k.Store(w.product, run);
}

// The chunk of giant steps gi .. gi + n - 1 (of the plan's list) normalised
// by w.inverse = its product's inverse, then acc times x_k - x_j for each of
// their pairs. Looks at `stop` every kLaneStopGiants giant steps: false when
// it was set (acc then incomplete).
constexpr std::size_t kLaneStopGiants = 4;
template <class P, std::size_t L>
inline bool LaneStage2Pairs(const TLaneLadder& s, TLaneStage2& w, std::size_t gi, std::size_t n,
                            const std::atomic<bool>* stop) {
    using A = TLaneArith<P, L>;
    using V = typename P::V;
    const TLaneModulus<P, L> k(s);
    constexpr std::size_t W = L * kLanes;
    const TEcmPlan& plan = *w.plan;
    V run[L], acc[L], t[L], z[L], x[L];
    k.Load(run, w.inverse);
    k.Load(acc, w.acc);
    A::Mul(run, run, acc, k.m, k.mInv);   // (Z_0 .. Z_(n-1))^-1
    for (std::size_t i = n; i-- > 0;) {
        k.Load(x, w.chunk + 2 * W * i);
        if (i > 0) {
            k.Load(z, w.chunk + 2 * W * i + W);
            k.Load(t, w.prefix + W * (i - 1));
            A::Mul(t, run, t, k.m, k.mInv);
            A::Mul(run, run, z, k.m, k.mInv);
        } else {
            for (std::size_t j = 0; j < L; ++j) t[j] = run[j];
        }
        A::Mul(x, x, t, k.m, k.mInv);
        k.Store(w.chunk + 2 * W * i, x);
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (i % kLaneStopGiants == kLaneStopGiants - 1 && stop && stop->load(std::memory_order_relaxed))
            return false;
        k.Load(x, w.chunk + 2 * W * i);
        const std::size_t g = gi + i;
        for (std::uint32_t p = plan.GiantStart[g]; p < plan.GiantStart[g + 1]; ++p) {
            k.Load(z, w.babyX + W * plan.Pairs[p]);
            A::SubMod(t, x, z, k.m);
            A::Mul(acc, acc, t, k.m, k.mInv);
        }
    }
    k.Store(w.acc, acc);
    return true;
}

// Each engine's table of entry points, one per limb count 1..kLaneMaxLimbs.
struct TLaneEngine {
    void (*Steps[kLaneMaxLimbs + 1])(TLaneLadder&, const std::uint8_t*, std::size_t, std::size_t);
    void (*Mul[kLaneMaxLimbs + 1])(std::uint64_t*, const std::uint64_t*, const std::uint64_t*, const TLaneLadder&);
    bool (*Stage2Prepare[kLaneMaxLimbs + 1])(const TLaneLadder&, TLaneStage2&, const std::atomic<bool>*);
    void (*Stage2Babies[kLaneMaxLimbs + 1])(const TLaneLadder&, TLaneStage2&);
    void (*Stage2Giants[kLaneMaxLimbs + 1])(const TLaneLadder&, TLaneStage2&, std::size_t);
    bool (*Stage2Pairs[kLaneMaxLimbs + 1])(const TLaneLadder&, TLaneStage2&, std::size_t, std::size_t,
                                           const std::atomic<bool>*);
};

template <class P, std::size_t... Ls>
constexpr TLaneEngine MakeLaneEngine(std::index_sequence<Ls...>) {
    return TLaneEngine{{nullptr, &LaneLadderSteps<P, Ls + 1>...},
                       {nullptr, &LaneMulArrays<P, Ls + 1>...},
                       {nullptr, &LaneStage2Prepare<P, Ls + 1>...},
                       {nullptr, &LaneStage2Babies<P, Ls + 1>...},
                       {nullptr, &LaneStage2Giants<P, Ls + 1>...},
                       {nullptr, &LaneStage2Pairs<P, Ls + 1>...}};
}

}  // namespace elliptic

#include "factor/RhoArithmetic.h"

#include <algorithm>
#include <cstddef>

#include "bigint/BigCheck.h"
#include "bigint/BigMontKernels.h"

namespace {

using biglimbs::Limb;

// The loops for N of K limbs. The operands are copied into local arrays of
// fixed length, which the unrolled kernels keep in registers or in the stack
// frame, away from the record's heap arrays (no aliasing the compiler must
// assume); they are written back once at the end.
// One step x := x^2 + c in the form, t a scratch value.
template <std::size_t K>
inline void StepFixed(Limb* x, const Limb* c, const Limb* m, Limb mInv, Limb* t) {
    biglimbs::MontSqrFixed<K>(t, x, m, mInv);
    biglimbs::AddModFixed<K>(x, t, c, m);
}

template <std::size_t K>
void SkipFixed(TRhoArithmetic& a, std::int32_t steps) {
    Limb x[K], c[K], m[K], t[K];
    std::copy_n(a.x.data(), K, x);
    std::copy_n(a.c.data(), K, c);
    std::copy_n(a.m.data(), K, m);
    const Limb mInv = a.mInv;
    for (std::int32_t i = 0; i < steps; ++i) {
        StepFixed<K>(x, c, m, mInv, t);
    }
    std::copy_n(x, K, a.x.data());
}

template <std::size_t K>
void CollectFixed(TRhoArithmetic& a, std::int32_t steps) {
    Limb x[K], y[K], q[K], c[K], m[K], t[K];
    std::copy_n(a.x.data(), K, x);
    std::copy_n(a.y.data(), K, y);
    std::copy_n(a.q.data(), K, q);
    std::copy_n(a.c.data(), K, c);
    std::copy_n(a.m.data(), K, m);
    const Limb mInv = a.mInv;
    for (std::int32_t i = 0; i < steps; ++i) {
        StepFixed<K>(x, c, m, mInv, t);
        biglimbs::SubModFixed<K>(t, y, x, m);
        biglimbs::MontMulFixed<K>(q, q, t, m, mInv);
    }
    std::copy_n(x, K, a.x.data());
    std::copy_n(q, K, a.q.data());
}

// Any n: the same steps on the generic kernels. scratch holds the kernels'
// 2n + 2 limbs, then one value of n limbs.
void StepGeneric(TRhoArithmetic& a, Limb* t, Limb* work) {
    biglimbs::MontSqr(t, a.x.data(), a.m.data(), a.mInv, a.n, work);
    biglimbs::AddMod(a.x.data(), t, a.c.data(), a.m.data(), a.n);
}

void SkipGeneric(TRhoArithmetic& a, std::int32_t steps) {
    const std::size_t n = a.n;
    Limb* work = a.scratch.data();
    Limb* t = work + 2 * n + 2;
    for (std::int32_t i = 0; i < steps; ++i) {
        StepGeneric(a, t, work);
    }
}

void CollectGeneric(TRhoArithmetic& a, std::int32_t steps) {
    const std::size_t n = a.n;
    Limb* work = a.scratch.data();
    Limb* t = work + 2 * n + 2;
    for (std::int32_t i = 0; i < steps; ++i) {
        StepGeneric(a, t, work);
        biglimbs::SubMod(t, a.y.data(), a.x.data(), a.m.data(), n);
        biglimbs::MontMul(a.q.data(), a.q.data(), t, a.m.data(), a.mInv, n, work);
    }
}

// r := a*b*R^-1 mod N for a, b in [0, N), on the kernel for N's length.
void MontMulAny(TRhoArithmetic& a, Limb* r, const Limb* u, const Limb* v) {
    switch (a.n) {
        case 1: biglimbs::MontMulFixed<1>(r, u, v, a.m.data(), a.mInv); return;
        case 2: biglimbs::MontMulFixed<2>(r, u, v, a.m.data(), a.mInv); return;
        case 3: biglimbs::MontMulFixed<3>(r, u, v, a.m.data(), a.mInv); return;
        case 4: biglimbs::MontMulFixed<4>(r, u, v, a.m.data(), a.mInv); return;
        default: biglimbs::MontMul(r, u, v, a.m.data(), a.mInv, a.n, a.scratch.data()); return;
    }
}

}  // namespace

// Setup runs once per search: R^2 mod N from the kernels' doublings, R mod N
// as the form of 1 (R^2 times 1), c reduced modulo N by one division (it may
// be far longer than N) and then taken into the form.
void RhoSetup(TRhoArithmetic& a, const TBigInt& N, const TBigInt& c) {
    // Montgomery reduction needs an odd N; the residue of c is taken as c mod N.
    BIG_CHECK(bigcheck::IsNormalised(N) && BigIsOdd(N) && !BigIsOne(N));
    BIG_CHECK(bigcheck::IsNormalised(c) && c.Sign == sgnPositive);
    const std::size_t n = biglimbs::LimbCount(N);
    a.n = n;
    for (std::vector<Limb>* v : {&a.m, &a.r2, &a.one, &a.c, &a.x, &a.y, &a.q}) v->assign(n, 0);
    a.scratch.assign(3 * n + 2, 0);
    biglimbs::ToLimbs(N, a.m.data(), n);
    a.mInv = biglimbs::MontInverseLimb(a.m[0]);
    biglimbs::MontRSquared(a.r2.data(), a.m.data(), a.mInv, n, a.scratch.data());

    Limb* plain = a.scratch.data() + 2 * n + 2;
    plain[0] = 1;
    MontMulAny(a, a.one.data(), plain, a.r2.data());
    BigMod(c, N, a.residue);  // c >= 0: the least non-negative residue
    biglimbs::ToLimbs(a.residue, plain, n);
    MontMulAny(a, a.c.data(), plain, a.r2.data());

    a.q[0] = 1;  // plain 1 (N > 1)
    a.qRecord.Digits.reserve(2 * n + 3);
}

void RhoSkip(TRhoArithmetic& a, std::int32_t steps) {
    switch (a.n) {
        case 1: SkipFixed<1>(a, steps); return;
        case 2: SkipFixed<2>(a, steps); return;
        case 3: SkipFixed<3>(a, steps); return;
        case 4: SkipFixed<4>(a, steps); return;
        default: SkipGeneric(a, steps); return;
    }
}

void RhoCollect(TRhoArithmetic& a, std::int32_t steps) {
    switch (a.n) {
        case 1: CollectFixed<1>(a, steps); return;
        case 2: CollectFixed<2>(a, steps); return;
        case 3: CollectFixed<3>(a, steps); return;
        case 4: CollectFixed<4>(a, steps); return;
        default: CollectGeneric(a, steps); return;
    }
}

void RhoProductGcd(TRhoArithmetic& a, const TBigInt& N, TBigInt& g) {
    biglimbs::FromLimbs(a.q.data(), a.n, a.qRecord);
    BigGcd(a.qRecord, N, g);
}

// c + 1 in Montgomery form is cR + R mod N.
void RhoRaiseConstant(TRhoArithmetic& a) {
    switch (a.n) {
        case 1: biglimbs::AddModFixed<1>(a.c.data(), a.c.data(), a.one.data(), a.m.data()); return;
        case 2: biglimbs::AddModFixed<2>(a.c.data(), a.c.data(), a.one.data(), a.m.data()); return;
        case 3: biglimbs::AddModFixed<3>(a.c.data(), a.c.data(), a.one.data(), a.m.data()); return;
        case 4: biglimbs::AddModFixed<4>(a.c.data(), a.c.data(), a.one.data(), a.m.data()); return;
        default: biglimbs::AddMod(a.c.data(), a.c.data(), a.one.data(), a.m.data(), a.n); return;
    }
}

void RhoResetProduct(TRhoArithmetic& a) {
    std::fill(a.q.begin(), a.q.end(), 0);
    a.q[0] = 1;
}

// xR times 1, reduced once: x.
void RhoCurrentValue(TRhoArithmetic& a, TBigInt& x) {
    Limb* plain = a.scratch.data() + 2 * a.n + 2;
    std::fill_n(plain, a.n, 0);
    plain[0] = 1;
    MontMulAny(a, plain, a.x.data(), plain);
    biglimbs::FromLimbs(plain, a.n, x);
}

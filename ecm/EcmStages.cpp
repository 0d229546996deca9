#include "ecm/EcmStages.h"
#include "bigint/BigWord.h"

#include <algorithm>
#include <string>

#include "bigint/BigCheck.h"
#include "bigint/BigMontKernels.h"
#include "ecm/EcmCurve.h"
#include "ecm/EcmField.h"

namespace elliptic {

using biglimbs::Limb;

namespace {


bool Stopped(const std::atomic<bool>* stop) { return stop && stop->load(std::memory_order_relaxed); }

void Count(TCurveTrace* trace, std::atomic<std::uint64_t> TCurveTrace::*field) {
    if (trace) (trace->*field).fetch_add(1, std::memory_order_relaxed);
}

TBigInt Word(std::uint64_t w) {
    TBigInt x;
    BigFromDecimal(std::to_string(w), x);
    return x;
}

// (a - b) mod N for a, b in [0, N).
void SubModN(const TBigInt& a, const TBigInt& b, const TBigInt& N, TBigInt& r) {
    TBigInt bb = b;
    BigSub(a, bb, r);
    BigMod(r, N, r);
}

// The value into Montgomery form: plain residue -> limbs -> times R^2.
void ToForm(const TEcmModulus& mod, const TBigInt& x, Limb* out) {
    std::vector<Limb> plain(mod.n, 0), scratch(2 * mod.n + 2);
    biglimbs::ToLimbs(x, plain.data(), mod.n);
    biglimbs::MontMul(out, plain.data(), mod.r2.data(), mod.m.data(), mod.mInv, mod.n, scratch.data());
}

void FromForm(const TEcmModulus& mod, const Limb* a, TBigInt& x) {
    std::vector<Limb> plain(mod.n), scratch(2 * mod.n + 2);
    biglimbs::FromMont(plain.data(), a, mod.m.data(), mod.mInv, mod.n, scratch.data());
    biglimbs::FromLimbs(plain.data(), mod.n, x);
}

// g = gcd(a, N) for a Montgomery form a (R is prime to N, so the form's gcd
// is the value's). Returns whether g is a proper factor; ok says g = 1.
bool ProperGcd(const TEcmModulus& mod, const Limb* a, TBigInt& g, bool& one) {
    TBigInt x;
    biglimbs::FromLimbs(a, mod.n, x);
    BigGcd(x, mod.N, g);
    BigAbs(g);
    one = BigIsOne(g);
    return !one && BigCompareAbs(g, mod.N) != crEqual && !BigIsZero(g);
}

template <class F>
struct TCurveState {
    const F& f;
    const TEcmModulus& mod;
    typename F::Value one, x0, a24;
};

template <class F>
void Load(const TEcmModulus& mod, typename F::Value& v, const TBigInt& x) {
    std::fill(std::begin(v.v), std::end(v.v), Limb(0));
    ToForm(mod, x, v.v);
}

// The form's plain value, inverted modulo N and back into the form:
// false when it has no inverse (g = its gcd with N).
template <class F>
bool Invert(const TCurveState<F>& c, typename F::Value& v, TBigInt& g) {
    TBigInt plain, inv;
    FromForm(c.mod, c.f.Data(v), plain);
    BigGcd(plain, c.mod.N, g);
    BigAbs(g);
    if (!BigIsOne(g)) return false;
    BigModInverse(plain, c.mod.N, inv);
    Load<F>(c.mod, v, inv);
    return true;
}

// Stage 1: the blocks of s one after the other, each by the ladder with the
// affine difference x; between blocks x := X/Z. A Z without inverse there
// ends the stage early (g holds gcd(Z, N)).
template <class F>
TCurveOutcome Stage1(const TCurveState<F>& c, const TEcmPlan& plan, const std::atomic<bool>* stop, TPointXZ<F>& q,
                     TBigInt& g, TCurveTrace* trace) {
    const F& f = c.f;
    typename F::Value x = c.x0;
    const std::uint8_t* bits = plan.Stage1Bits.data();
    TPointXZ<F> r0, r1;
    for (std::size_t b = 0; b + 1 < plan.Stage1Blocks.size(); ++b) {
        if (b > 0) {
            if (!Invert(c, r0.Z, g)) {
                FoundIn(trace, std::int64_t(b) - 1, -1);
                return coStage1;
            }
            f.Mul(x, r0.X, r0.Z);
        }
        r0 = {x, c.one};
        XDbl(f, r1, r0, c.a24);
        const std::size_t count = plan.Stage1Blocks[b + 1];
        for (std::size_t i = plan.Stage1Blocks[b] + 1; i < count;) {
            if (Stopped(stop)) return coStopped;
            const std::size_t end = std::min(count, i + kEcmStopSteps);
            for (; i < end; ++i) {
                if (bits[i]) {
                    XAddAffineDiff(f, r0, r1, r0, x);
                    XDbl(f, r1, r1, c.a24);
                } else {
                    XAddAffineDiff(f, r1, r1, r0, x);
                    XDbl(f, r0, r0, c.a24);
                }
            }
            Count(trace, &TCurveTrace::Stage1Batches);
        }
    }
    q = r0;
    return coNothing;
}

// The ladder of EcmCurve.h, keeping both ends: (r0, r1) = ([k]p, [k+1]p), k >= 1.
template <class F>
void LadderPair(const F& f, TPointXZ<F>& r0, TPointXZ<F>& r1, const TPointXZ<F>& p, std::uint64_t k,
                const typename F::Value& a24) {
    r0 = p;
    XDbl(f, r1, p, a24);
    for (int b = 62 - __builtin_clzll(k); b >= 0; --b) {
        if ((k >> b) & 1) {
            XAdd(f, r0, r1, r0, p);
            XDbl(f, r1, r1, a24);
        } else {
            XAdd(f, r1, r1, r0, p);
            XDbl(f, r0, r0, a24);
        }
    }
}

// Stage 2 from the stage-1 point q. Returns coStopped, coStage2 (factor set)
// or coNothing.
template <class F>
TCurveOutcome Stage2(const TCurveState<F>& c, const TEcmPlan& plan, const TPointXZ<F>& q,
                     const std::atomic<bool>* stop, TBigInt& factor, TCurveTrace* trace) {
    using V = typename F::Value;
    const F& f = c.f;
    const std::uint32_t D = plan.D;
    // Odd multiples [1]q, [3]q, .. below D/2: [j + 2]q = [j]q + [2]q, difference [j - 2]q.
    const std::size_t odd = D / 4 + 1;
    std::vector<TPointXZ<F>> multiples(odd);
    TPointXZ<F> q2;
    XDbl(f, q2, q, c.a24);
    multiples[0] = q;
    if (odd > 1) XAdd(f, multiples[1], q2, q, q);
    for (std::size_t i = 2; i < odd; ++i) XAdd(f, multiples[i], multiples[i - 1], q2, multiples[i - 2]);

    // The baby steps normalised to x_j = X_j / Z_j by one inversion
    // (Montgomery's trick). A Z_j = 0 mod p is [j]q = O: found here.
    const std::size_t nb = plan.Babies.size();
    std::vector<V> x(nb), prefix(nb);
    for (std::size_t i = 0; i < nb; ++i) {
        const TPointXZ<F>& b = multiples[plan.Babies[i] / 2];
        if (i == 0) prefix[0] = b.Z;
        else f.Mul(prefix[i], prefix[i - 1], b.Z);
    }
    TBigInt g;
    V running = prefix[nb - 1];
    if (!Invert(c, running, g)) {   // (Z_0 .. Z_(nb-1))^-1 in the form
        if (BigCompareAbs(g, c.mod.N) == crEqual) return coNothing;
        FoundIn(trace, -1, 0);
        factor = g;
        return coStage2;
    }
    bool one = false;
    for (std::size_t i = nb; i-- > 0;) {
        const TPointXZ<F>& b = multiples[plan.Babies[i] / 2];
        V zinv;
        if (i > 0) {
            f.Mul(zinv, running, prefix[i - 1]);
            f.Mul(running, running, b.Z);
        } else {
            zinv = running;
        }
        f.Mul(x[i], b.X, zinv);
    }

    // Giant steps [kD]q from k = max(FirstGiant, 1); k = 0 would be the
    // babies themselves, covered by the gcd above. They come in chunks
    // (EcmChunkGiants), normalised to x = X/Z by one inversion per chunk, so
    // each pair costs one product: acc *= x_k - x_j. The inversion is of
    // (Z_0 .. Z_(n-1)) acc, so its gcd also shows a factor that acc already
    // holds (and a giant step at O): the curve ends at that chunk.
    TPointXZ<F> giant, cur, next;
    LadderPair(f, cur, next, q, D, c.a24);
    giant = cur;
    const std::uint64_t firstK = std::max<std::uint64_t>(plan.FirstGiant, 1);
    if (firstK > 1) LadderPair(f, cur, next, giant, firstK, c.a24);
    else XDbl(f, next, giant, c.a24);
    V acc = c.one, t;
    std::vector<TPointXZ<F>> chunk(plan.GiantChunk);
    std::vector<V> zs(plan.GiantChunk);
    const std::size_t giants = plan.GiantStart.size() - 1;
    for (std::size_t gi = firstK - plan.FirstGiant, chunkNo = 0; gi < giants; ++chunkNo) {
        if (Stopped(stop)) return coStopped;
        const std::size_t n = std::min(giants - gi, EcmChunkGiants(plan, chunkNo));
        for (std::size_t i = 0; i < n; ++i) {
            chunk[i] = cur;
            if (i == 0) zs[0] = cur.Z;
            else f.Mul(zs[i], zs[i - 1], cur.Z);
            // [(k + 2)D]q = [(k + 1)D]q + [D]q, difference [kD]q.
            XAdd(f, cur, next, giant, cur);
            std::swap(cur, next);
        }
        f.Mul(running, zs[n - 1], acc);
        if (!Invert(c, running, g)) {
            if (BigCompareAbs(g, c.mod.N) == crEqual) return coNothing;
            FoundIn(trace, -1, std::int64_t(gi));
            factor = g;
            return coStage2;
        }
        f.Mul(running, running, acc);   // (Z_0 .. Z_(n-1))^-1
        for (std::size_t i = n; i-- > 0;) {
            V zinv;
            if (i > 0) {
                f.Mul(zinv, running, zs[i - 1]);
                f.Mul(running, running, chunk[i].Z);
            } else {
                zinv = running;
            }
            f.Mul(chunk[i].X, chunk[i].X, zinv);
        }
        for (std::size_t i = 0; i < n; ++i, ++gi) {
            if (i % kEcmStopGiants == kEcmStopGiants - 1 && Stopped(stop)) return coStopped;
            const V& xk = chunk[i].X;
            for (std::uint32_t p = plan.GiantStart[gi]; p < plan.GiantStart[gi + 1]; ++p) {
                f.Sub(t, xk, x[plan.Pairs[p]]);
                f.Mul(acc, acc, t);
            }
        }
        Count(trace, &TCurveTrace::Stage2Batches);
    }
    if (ProperGcd(c.mod, f.Data(acc), g, one)) {
        FoundIn(trace, -1, std::int64_t(giants));
        factor = g;
        return coStage2;
    }
    return coNothing;
}

template <class F>
TCurveOutcome RunOn(const F& f, const TEcmModulus& mod, const TEcmPlan& plan, const TBigInt& x0, const TBigInt& a24,
                    const std::atomic<bool>* stop, TBigInt& factor, TCurveTrace* trace) {
    TCurveState<F> c{f, mod, {}, {}, {}};
    TBigInt oneValue = Word(1);
    Load<F>(mod, c.one, oneValue);
    Load<F>(mod, c.x0, x0);
    Load<F>(mod, c.a24, a24);
    TPointXZ<F> q;
    TBigInt g;
    switch (Stage1(c, plan, stop, q, g, trace)) {
        case coStopped: return coStopped;
        case coStage1:   // a block's Z had no inverse: g = gcd(Z, N) > 1
            if (BigCompareAbs(g, mod.N) == crEqual) return coNothing;
            factor = g;
            return coStage1;
        default: break;
    }
    bool one = false;
    if (ProperGcd(mod, f.Data(q.Z), g, one)) {
        FoundIn(trace, std::int64_t(plan.Stage1Blocks.size()) - 2, -1);
        factor = g;
        return coStage1;
    }
    if (!one || plan.B2 <= plan.B1) return coNothing;
    if (!EcmAwaitStage2(plan, stop)) return coStopped;
    return Stage2(c, plan, q, stop, factor, trace);
}

template <std::size_t K>
TFieldFixed<K> FixedField(const TEcmModulus& mod) {
    TFieldFixed<K> f;
    std::copy_n(mod.m.data(), K, f.m);
    f.mInv = mod.mInv;
    return f;
}

TFieldGeneric GenericField(const TEcmModulus& mod) {
    TFieldGeneric f;
    f.n = mod.n;
    std::copy_n(mod.m.data(), mod.n, f.m);
    f.mInv = mod.mInv;
    f.scratch.assign(2 * mod.n + 2, 0);
    return f;
}

template <std::size_t K>
TCurveOutcome RunFixed(const TEcmModulus& mod, const TEcmPlan& plan, const TBigInt& x0, const TBigInt& a24,
                       const std::atomic<bool>* stop, TBigInt& factor, TCurveTrace* trace) {
    return RunOn(FixedField<K>(mod), mod, plan, x0, a24, stop, factor, trace);
}

}  // namespace

void EcmPrepareModulus(const TBigInt& N, TEcmModulus& mod) {
    if (N.Digits.empty() || !BigIsOdd(N) || BigIsOne(N))
        throw EBigArgument("curves need an odd modulus above 1");
    const std::size_t n = biglimbs::LimbCount(N);
    if (n > kGenericMaxLimbs) throw EBigArgument("modulus too long for the curves");
    mod.N = N;
    BigAbs(mod.N);
    mod.n = n;
    mod.m.assign(n, 0);
    biglimbs::ToLimbs(N, mod.m.data(), n);
    mod.mInv = biglimbs::MontInverseLimb(mod.m[0]);
    mod.r2.assign(n, 0);
    std::vector<Limb> scratch(2 * n + 2);
    biglimbs::MontRSquared(mod.r2.data(), mod.m.data(), mod.mInv, n, scratch.data());
}

bool EcmSuyama(const TBigInt& N, std::uint64_t sigma, TBigInt& x0, TBigInt& a24, TBigInt& factor) {
    TBigInt s = Word(sigma), u, v, t, u3, v3, w, winv, g;
    BigMod(s, N, s);
    BigSquareMod(s, N, u);
    SubModN(u, Word(5), N, u);                   // sigma^2 - 5
    BigMulMod(s, Word(4), N, v);                 // 4 sigma
    BigSquareMod(u, N, t);
    BigMulMod(t, u, N, u3);
    BigSquareMod(v, N, t);
    BigMulMod(t, v, N, v3);
    BigMulMod(u3, v3, N, w);
    BigMulMod(w, Word(16), N, w);                // 16 u^3 v^3
    BigGcd(w, N, g);
    BigAbs(g);
    if (!BigIsOne(g)) {
        factor = g;
        return false;
    }
    BigModInverse(w, N, winv);
    // x0 = 16 u^6 / w
    BigSquareMod(u3, N, t);
    BigMulMod(t, Word(16), N, t);
    BigMulMod(t, winv, N, x0);
    // a24 = (v - u)^3 (3u + v) v^2 / w
    TBigInt d, d3, e;
    SubModN(v, u, N, d);
    BigSquareMod(d, N, t);
    BigMulMod(t, d, N, d3);
    BigMulMod(u, Word(3), N, e);
    BigAdd(e, v, e);
    BigMod(e, N, e);
    BigMulMod(d3, e, N, t);
    BigSquareMod(v, N, e);
    BigMulMod(t, e, N, t);
    BigMulMod(t, winv, N, a24);
    return true;
}

TCurveOutcome EcmRunCurve(const TEcmModulus& mod, const TEcmPlan& plan, std::uint64_t sigma,
                          const std::atomic<bool>* stop, TBigInt& factor, TCurveTrace* trace) {
    Count(trace, &TCurveTrace::Curves);
    TBigInt x0, a24, g;
    if (!EcmSuyama(mod.N, sigma, x0, a24, g)) {
        if (BigCompareAbs(g, mod.N) == crEqual) return coNothing;
        factor = g;
        return coStage1;
    }
    switch (mod.n) {
        case 1: return RunFixed<1>(mod, plan, x0, a24, stop, factor, trace);
        case 2: return RunFixed<2>(mod, plan, x0, a24, stop, factor, trace);
        case 3: return RunFixed<3>(mod, plan, x0, a24, stop, factor, trace);
        case 4: return RunFixed<4>(mod, plan, x0, a24, stop, factor, trace);
        case 5: return RunFixed<5>(mod, plan, x0, a24, stop, factor, trace);
        case 6: return RunFixed<6>(mod, plan, x0, a24, stop, factor, trace);
        case 7: return RunFixed<7>(mod, plan, x0, a24, stop, factor, trace);
        case 8: return RunFixed<8>(mod, plan, x0, a24, stop, factor, trace);
        default: return RunOn(GenericField(mod), mod, plan, x0, a24, stop, factor, trace);
    }
}

}  // namespace elliptic

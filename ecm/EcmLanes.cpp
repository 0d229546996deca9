#include "ecm/EcmLanes.h"
#include "bigint/BigWord.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "bigint/BigLimbs.h"
#include "bigint/BigMontKernels.h"

namespace elliptic {

using biglimbs::Limb;

namespace {


bool IsOne(const TBigInt& g) { return BigIsOne(g); }

// x (in [0, N)) into lane k's limbs of a lane array.
void PutLane(std::uint64_t* lanes, std::size_t L, std::size_t k, const TBigInt& x) {
    std::vector<Limb> w((52 * L + 63) / 64 + 1, 0);
    biglimbs::ToLimbs(x, w.data(), w.size());
    for (std::size_t j = 0; j < L; ++j) {
        const std::size_t bit = 52 * j, i = bit / 64, s = bit % 64;
        Limb v = w[i] >> s;
        if (s > 12 && i + 1 < w.size()) v |= w[i + 1] << (64 - s);
        lanes[8 * j + k] = v & kLaneMask;
    }
}

void GetLane(const std::uint64_t* lanes, std::size_t L, std::size_t k, TBigInt& x) {
    std::vector<Limb> w((52 * L + 63) / 64 + 1, 0);
    for (std::size_t j = 0; j < L; ++j) {
        const std::size_t bit = 52 * j, i = bit / 64, s = bit % 64;
        const Limb v = lanes[8 * j + k];
        w[i] |= v << s;
        if (s > 12) w[i + 1] |= v >> (64 - s);
    }
    biglimbs::FromLimbs(w.data(), w.size(), x);
}

// Each live lane's value z_k (a lane array in the form) inverted modulo N,
// into the lane form of its inverse in `out` (1 in the others): one
// inversion for all the lanes (Montgomery's trick across them). A lane
// whose z_k has a gcd g > 1 with N ends: `found` with factor g when g < N,
// coNothing otherwise. Returns whether a lane found a factor.
bool InvertLanes(const TBigInt& N, const TBigInt& R, const TBigInt& R2, std::size_t L, std::size_t count,
                 const std::uint64_t* lanes, std::uint64_t* out, bool* live, TCurveOutcome found,
                 TCurveOutcome* outcomes, TBigInt* factors) {
    TBigInt z[kLanes], prefix[kLanes], g, inv, t;
    bool any = false;
    for (bool retry = true; retry;) {
        retry = false;
        TBigInt product;
        bool first = true;
        for (std::size_t k = 0; k < count; ++k) {
            if (!live[k]) continue;
            GetLane(lanes, L, k, z[k]);
            if (first) product = z[k];
            else BigMulMod(product, z[k], N, product);
            prefix[k] = product;
            first = false;
        }
        if (first) break;   // no lane left
        BigGcd(product, N, g);
        BigAbs(g);
        if (IsOne(g)) {
            BigModInverse(product, N, inv);
            for (std::size_t k = count; k-- > 0;) {
                if (!live[k]) continue;
                // inv is (z_0 .. z_k)^-1 over the live lanes
                std::size_t before = k;
                while (before > 0 && !live[before - 1]) --before;
                if (before > 0) BigMulMod(inv, prefix[before - 1], N, t);
                else t = inv;
                BigMulMod(t, R2, N, t);   // the lane form of z_k^-1: Mul(t, z_k) = R
                PutLane(out, L, k, t);
                if (before > 0) BigMulMod(inv, z[k], N, inv);
            }
            break;
        }
        // Some lane has no inverse: find which, then the others once more.
        for (std::size_t k = 0; k < count; ++k) {
            if (!live[k]) continue;
            BigGcd(z[k], N, g);
            BigAbs(g);
            if (IsOne(g)) continue;
            live[k] = false;
            if (BigCompareAbs(g, N) != crEqual) {
                outcomes[k] = found;
                factors[k] = g;
                any = true;
            }
        }
        retry = true;
    }
    for (std::size_t k = 0; k < kLanes; ++k)
        if (k >= count || !live[k]) PutLane(out, L, k, R);
    return any;
}

// Every live lane's curve stopped.
void StopLive(const bool* live, std::size_t count, TCurveOutcome* outcomes) {
    for (std::size_t k = 0; k < count; ++k)
        if (live[k]) outcomes[k] = coStopped;
}

}  // namespace

bool EcmHasIfma() {
#if defined(__x86_64__)
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512ifma");
    return has;
#else
    return false;
#endif
}

std::size_t EcmLaneLimbs(const TEcmModulus& mod) {
    const std::size_t bits = 64 * (mod.n - 1) + biglimbs::BitLength(mod.m[mod.n - 1]);
    const std::size_t L = (bits + 51) / 52;
    return L <= kLaneMaxLimbs ? L : 0;
}

void EcmRunCurvesInLanes(const TEcmModulus& mod, const TEcmPlan& plan, const std::uint64_t* sigmas, std::size_t count,
                         const TLaneEngine& engine, const std::atomic<bool>* stop, TCurveOutcome* outcomes,
                         TBigInt* factors, TCurveTrace* trace, bool firstEnds) {
    if (trace) trace->Curves.fetch_add(count, std::memory_order_relaxed);
    const std::size_t L = EcmLaneLimbs(mod);
    const TBigInt& N = mod.N;
    // R = 2^(52 L) mod N: the lane form of x is x R mod N.
    TBigInt R, one, t;
    BigFromDecimal("1", one);
    R = one;
    for (std::size_t i = 0; i < 52 * L; i += 26) {
        BigMulWordInPlace(R, 1u << 26);
        BigMod(R, N, R);
    }
    auto form = [&](const TBigInt& v, TBigInt& out) { BigMulMod(v, R, N, out); };

    auto ladder = std::make_unique<TLaneLadder>();
    TLaneLadder& s = *ladder;
    s.L = L;
    s.mInv = biglimbs::MontInverseLimb(mod.m[0]) & kLaneMask;
    std::vector<TBigInt> a24(kLanes), x(kLanes);
    bool live[kLanes] = {};
    bool any = false;   // some lane has found a factor
    for (std::size_t k = 0; k < kLanes; ++k) {
        PutLane(s.m, L, k, N);
        TBigInt x0, a, g;
        if (k < count) {
            outcomes[k] = coNothing;
            if (EcmSuyama(N, sigmas[k], x0, a, g)) {
                live[k] = true;
            } else if (BigCompareAbs(g, N) != crEqual) {
                outcomes[k] = coStage1;
                factors[k] = g;
                any = true;
            }
        }
        if (!live[k]) {   // a spare lane: any curve will do, its result is not read
            BigFromDecimal("2", x0);
            a = x0;
        }
        a24[k] = a;
        form(a, t);
        PutLane(s.a24, L, k, t);
        x[k] = x0;
    }

    if (any && firstEnds) return StopLive(live, count, outcomes);
    const std::uint8_t* bits = plan.Stage1Bits.data();
    TBigInt Z, g, R2;
    BigMulMod(R, R, N, R2);
    // The lanes' x in the form, and 1 and 0 in every lane.
    const std::size_t W = L * kLanes;
    std::vector<std::uint64_t> xs(W), ones(W), zeros(W, 0), zinv(W);
    for (std::size_t k = 0; k < kLanes; ++k) {
        form(x[k], t);
        PutLane(xs.data(), L, k, t);
        PutLane(ones.data(), L, k, R);
    }
    for (std::size_t b = 0; b + 1 < plan.Stage1Blocks.size(); ++b) {
        // (R0, R1) = (O, P): the block's leading 1 bit makes them (P, 2P).
        std::copy(xs.begin(), xs.end(), s.x);
        std::copy(xs.begin(), xs.end(), s.x1);
        std::copy(ones.begin(), ones.end(), s.x0);
        std::copy(ones.begin(), ones.end(), s.z1);
        std::copy(zeros.begin(), zeros.end(), s.z0);
        for (std::size_t i = plan.Stage1Blocks[b]; i < plan.Stage1Blocks[b + 1];) {
            if (stop && stop->load(std::memory_order_relaxed)) return StopLive(live, count, outcomes);
            const std::size_t end = std::min(plan.Stage1Blocks[b + 1], i + kEcmLaneStopSteps);
            engine.Steps[L](s, bits, i, end);
            i = end;
            if (trace) trace->Stage1Batches.fetch_add(1, std::memory_order_relaxed);
        }
        // x := X/Z per lane; a Z without inverse ends its curve.
        const bool last = b + 2 == plan.Stage1Blocks.size();
        if (last) break;
        if (InvertLanes(N, R, R2, L, count, s.z0, zinv.data(), live, coStage1, outcomes, factors)) {
            any = true;
            FoundIn(trace, std::int64_t(b), -1);
        }
        if (any && firstEnds) return StopLive(live, count, outcomes);
        if (std::none_of(live, live + count, [](bool b) { return b; })) return;
        engine.Mul[L](xs.data(), s.x0, zinv.data(), s);
    }

    // The end of stage 1: gcd(Z, N) per curve.
    for (std::size_t k = 0; k < count; ++k) {
        if (!live[k]) continue;
        GetLane(s.z0, L, k, Z);
        BigGcd(Z, N, g);
        BigAbs(g);
        if (IsOne(g)) continue;
        live[k] = false;
        if (BigCompareAbs(g, N) != crEqual) {
            outcomes[k] = coStage1;
            factors[k] = g;
            any = true;
            FoundIn(trace, std::int64_t(plan.Stage1Blocks.size()) - 2, -1);
        }
    }
    auto none = [&] { return std::none_of(live, live + count, [](bool b) { return b; }); };
    if (any && firstEnds) return StopLive(live, count, outcomes);
    if (plan.B2 <= plan.B1 || none()) return;
    if (!EcmAwaitStage2(plan, stop)) return StopLive(live, count, outcomes);

    // Stage 2 in the lanes: the engine's steps, the inversions between them here.
    const std::size_t nb = plan.Babies.size(), odd = plan.D / 4 + 1;
    std::vector<std::uint64_t> multiples(2 * W * odd), prefix(W * std::max(nb, plan.GiantChunk)), babyX(W * nb),
        inverse(W), acc(W), oneForm(W), chunk(2 * W * plan.GiantChunk), giant(6 * W), product(W);
    TLaneStage2 w;
    w.plan = &plan;
    w.qx = s.x0;
    w.qz = s.z0;
    w.multiples = multiples.data();
    w.prefix = prefix.data();
    w.babyX = babyX.data();
    w.inverse = inverse.data();
    w.acc = acc.data();
    w.one = oneForm.data();
    w.chunk = chunk.data();
    w.giant = giant.data();
    w.product = product.data();
    for (std::size_t k = 0; k < kLanes; ++k) PutLane(oneForm.data(), L, k, R);
    if (!engine.Stage2Prepare[L](s, w, stop)) return StopLive(live, count, outcomes);
    // some [j]q = O modulo a prime: found among the babies
    if (InvertLanes(N, R, R2, L, count, prefix.data() + W * (nb - 1), inverse.data(), live, coStage2, outcomes,
                    factors)) {
        any = true;
        FoundIn(trace, -1, 0);
    }
    if (any && firstEnds) return StopLive(live, count, outcomes);
    if (none()) return;
    engine.Stage2Babies[L](s, w);
    const std::size_t giants = plan.GiantStart.size() - 1;
    for (std::size_t gi = (plan.FirstGiant > 1 ? plan.FirstGiant : 1) - plan.FirstGiant, c = 0; gi < giants; ++c) {
        if (stop && stop->load(std::memory_order_relaxed)) return StopLive(live, count, outcomes);
        const std::size_t n = std::min(giants - gi, EcmChunkGiants(plan, c));
        engine.Stage2Giants[L](s, w, n);
        if (InvertLanes(N, R, R2, L, count, product.data(), inverse.data(), live, coStage2, outcomes, factors)) {
            any = true;
            FoundIn(trace, -1, std::int64_t(gi));
        }
        if (any && firstEnds) return StopLive(live, count, outcomes);
        if (none()) return;
        if (!engine.Stage2Pairs[L](s, w, gi, n, stop)) return StopLive(live, count, outcomes);
        gi += n;
        if (trace) trace->Stage2Batches.fetch_add(1, std::memory_order_relaxed);
    }
    for (std::size_t k = 0; k < count; ++k) {
        if (!live[k]) continue;
        GetLane(acc.data(), L, k, Z);
        BigGcd(Z, N, g);
        BigAbs(g);
        if (!IsOne(g) && BigCompareAbs(g, N) != crEqual) {
            outcomes[k] = coStage2;
            factors[k] = g;
            FoundIn(trace, -1, std::int64_t(giants));
        }
    }
}

}  // namespace elliptic

// The search's Montgomery arithmetic against a GMP model of the plain
// iteration (x := (x^2 + c) mod N, q := (q * |y - x|) mod N, one gcd per
// batch): after every batch, x out of Montgomery form and g must agree.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "factor/RhoArithmetic.h"
#include "tests/support/GmpBridge.h"

namespace {

// The plain iteration, one value per member.
struct TPlainModel {
    Mpz N, c, x, y, q, g, t;
    TPlainModel(const Mpz& n, const Mpz& c0) : N(n), c(c0), x("0"), y("0"), q("1"), g("1") {
        mpz_mod(c.v, c.v, N.v);  // only c mod N enters the sequence
    }
    void Step() {
        mpz_mul(x.v, x.v, x.v);
        mpz_add(x.v, x.v, c.v);
        mpz_mod(x.v, x.v, N.v);
    }
    void Skip(std::int32_t steps) {
        for (std::int32_t i = 0; i < steps; ++i) Step();
    }
    void Collect(std::int32_t steps) {
        for (std::int32_t i = 0; i < steps; ++i) {
            Step();
            mpz_sub(t.v, y.v, x.v);
            mpz_abs(t.v, t.v);
            mpz_mul(q.v, q.v, t.v);
            mpz_mod(q.v, q.v, N.v);
        }
        mpz_gcd(g.v, q.v, N.v);
    }
};

enum TShape { shSmallFactor, shTwoLargePrimes, shTopLimbOne, shTopLimbFull, shRandom };
const char* ShapeName(TShape s) {
    switch (s) {
        case shSmallFactor: return "small prime times a cofactor";
        case shTwoLargePrimes: return "two primes of half the length";
        case shTopLimbOne: return "top limb 1";
        case shTopLimbFull: return "top limb all ones";
        default: return "random";
    }
}

// An odd composite N of exactly `limbs` 64-bit limbs in the given shape.
// A small prime factor makes batches find it, so g takes values other than 1
// and N; two large primes keep g at 1 through long stages; the extreme top limbs put the carries of the modular sums and the
// final subtraction of the Montgomery reduction at their edges.
Mpz CompositeOf(std::mt19937_64& rng, unsigned limbs, TShape shape) {
    const unsigned bits = 64 * limbs;
    Mpz n, p;
    for (;;) {
        switch (shape) {
            case shSmallFactor: {
                RandomBits(rng, 14 + rng() % 12, p.v, true);
                mpz_nextprime(p.v, p.v);
                Mpz lo, hi, k;
                mpz_setbit(lo.v, bits - 1);
                mpz_cdiv_q(lo.v, lo.v, p.v);
                RandomBits(rng, bits - static_cast<unsigned>(mpz_sizeinbase(p.v, 2)), k.v, true);
                if (mpz_cmp(k.v, lo.v) < 0) mpz_set(k.v, lo.v);
                mpz_setbit(k.v, 0);
                mpz_mul(n.v, p.v, k.v);
                break;
            }
            case shTwoLargePrimes: {
                Mpz q;
                RandomBits(rng, bits / 2, p.v, true);
                mpz_nextprime(p.v, p.v);
                RandomBits(rng, bits / 2, q.v, true);
                mpz_nextprime(q.v, q.v);
                mpz_mul(n.v, p.v, q.v);
                break;
            }
            case shTopLimbOne:  // for one limb: a short value instead
                RandomBits(rng, limbs == 1 ? 30 : bits - 63, n.v, true);
                break;
            case shTopLimbFull:
                RandomBits(rng, 64 * (limbs - 1) + 1, n.v, true);
                mpz_clrbit(n.v, 64 * (limbs - 1));
                for (unsigned b = 64 * (limbs - 1); b < bits; ++b) mpz_setbit(n.v, b);
                mpz_setbit(n.v, 0);
                break;
            default:
                RandomBits(rng, bits, n.v, true);
        }
        const std::size_t size = mpz_sizeinbase(n.v, 2);
        if (size > bits - 64 && size <= bits && mpz_odd_p(n.v) && mpz_probab_prime_p(n.v, 25) == 0) return n;
    }
}

// Constants: 0 (x stays 0, the first product vanishes), small ones, one just
// below N, and values far longer than N.
std::vector<Mpz> ConstantsFor(std::mt19937_64& rng, const Mpz& n) {
    std::vector<Mpz> cs(5);
    mpz_set_ui(cs[1].v, 1 + rng() % 7);
    mpz_sub_ui(cs[2].v, n.v, 1);
    RandomBits(rng, static_cast<unsigned>(mpz_sizeinbase(n.v, 2)) * 3 + 5, cs[3].v, true);
    mpz_mul_2exp(cs[4].v, n.v, 70);
    mpz_add_ui(cs[4].v, cs[4].v, 2 + rng() % 1000);
    return cs;
}

}  // namespace

// The search's schedule (stage r: skip r steps, then batches of min(r, 1024)
// steps), with every batch checked. After a batch with g != 1 both sides start
// a new attempt as the search does on g = N: c + 1, q = 1, r = 1, x carried on.
TEST(RhoArithmetic, FollowsPlainModelBatchForBatch) {
    std::mt19937_64 rng(0x5eed2026);
    constexpr int kBatches = 16;
    int properFactors = 0, wholeN = 0;  // batches with 1 < g < N, and with g = N
    for (unsigned limbs = 1; limbs <= 6; ++limbs) {
        for (TShape shape : {shSmallFactor, shTwoLargePrimes, shTopLimbOne, shTopLimbFull, shRandom}) {
            const Mpz n = CompositeOf(rng, limbs, shape);
            const TBigInt N = ToBig(n.v);
            for (const Mpz& c0 : ConstantsFor(rng, n)) {
                SCOPED_TRACE(std::to_string(limbs) + " limbs, " + ShapeName(shape) + ", N = " + n.str() +
                             ", c = " + c0.str());
                TPlainModel model(n, c0);
                TRhoArithmetic a;
                RhoSetup(a, N, ToBig(c0.v));
                TBigInt x, g;
                RhoCurrentValue(a, x);
                ASSERT_TRUE(SameAs(x, model.x.v, sgnPositive));

                int batch = 0, attempts = 0;
                std::int32_t r = 1;
                while (batch < kBatches) {
                    RhoSaveStart(a);
                    mpz_set(model.y.v, model.x.v);
                    RhoSkip(a, r);
                    model.Skip(r);
                    const std::int32_t L = r < 1024 ? r : 1024;
                    bool newAttempt = false;
                    for (std::int32_t k = 0; k < r && batch < kBatches && !newAttempt; k += 1024) {
                        RhoCollect(a, L);
                        model.Collect(L);
                        ++batch;
                        RhoProductGcd(a, N, g);
                        RhoCurrentValue(a, x);
                        ASSERT_TRUE(SameAs(x, model.x.v, sgnPositive)) << "batch " << batch;
                        ASSERT_TRUE(SameAs(g, model.g.v, sgnPositive)) << "batch " << batch;
                        if (mpz_cmp_ui(model.g.v, 1) != 0) {
                            ++(mpz_cmp(model.g.v, n.v) == 0 ? wholeN : properFactors);
                            ++attempts;
                            RhoRaiseConstant(a);
                            RhoResetProduct(a);
                            mpz_add_ui(model.c.v, model.c.v, 1);
                            mpz_mod(model.c.v, model.c.v, model.N.v);
                            mpz_set_ui(model.q.v, 1);
                            newAttempt = true;
                        }
                    }
                    r = newAttempt ? 1 : 2 * r;
                }
                if (mpz_cmp_ui(c0.v, 0) == 0) {
                    EXPECT_GE(attempts, 1) << "c = 0 keeps x at 0: the first product vanishes";
                }
            }
        }
    }
    // The cases reach both outcomes of a batch that is not 1.
    EXPECT_GE(properFactors, 10);
    EXPECT_GE(wholeN, 10);
}

// Raising the constant wraps modulo N: from c = N - 1 the next constant is 0,
// which keeps a zero x at zero.
TEST(RhoArithmetic, RaisedConstantWrapsModuloN) {
    for (const char* text : {"100160063", "340282366920938463463374607431768211297",
                             "6277101735386680763835789423207666416102355444464034512659"}) {
        SCOPED_TRACE(text);
        const Mpz n(text);
        Mpz c;
        mpz_sub_ui(c.v, n.v, 1);
        const TBigInt N = ToBig(n.v);
        TRhoArithmetic a;
        RhoSetup(a, N, ToBig(c.v));
        RhoRaiseConstant(a);
        RhoSkip(a, 5);
        TBigInt x;
        RhoCurrentValue(a, x);
        EXPECT_TRUE(SameAs(x, Mpz("0").v, sgnPositive));
        RhoRaiseConstant(a);  // c = 1: 0, 1, 2, 5, 26
        RhoSkip(a, 4);
        RhoCurrentValue(a, x);
        EXPECT_TRUE(SameAs(x, Mpz("26").v, sgnPositive));
    }
}

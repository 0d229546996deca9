// The x:z curve arithmetic against the affine group law on GMP. On a random
// Montgomery curve B y^2 = x^3 + A x^2 + x modulo a prime p = 3 mod 4 (so a
// square root is one power), points with y are added and doubled by the
// chord and tangent formulas; the projective results, with random Z
// scalings on the inputs, must have the same x. The ladders against affine
// scalar multiples, and [m]([n]P) = [mn]P on composite moduli, where no
// affine reference exists. Every limb count of the fixed kernels and the
// generic one take part.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "ecm/EcmCurve.h"
#include "tests/ecm/EcmTestSupport.h"

namespace {

using namespace ecmtest;

// While infinity is set, x and y carry no meaning. Otherwise both must be reduced to 0..p-1,
// because Add compares x values as plain integers.
struct TAffine {
    Mpz x, y;
    bool infinity = false;
};

// The reference curve B y^2 = x^3 + A x^2 + x modulo p. Results go out through a reference because
// the ASSERT macros need a function that returns void.
struct TCurveGmp {
    Mpz p, A, B;

    void Add(const TAffine& P, const TAffine& Q, TAffine& R) const {
        if (P.infinity) { R = Q; return; }
        if (Q.infinity) { R = P; return; }
        Mpz lam, t, u;
        // With equal x the points are either the same or opposite. A y sum of 0 modulo p covers
        // opposite points and also the doubling of a point with y = 0, so the tangent's divisor
        // 2By below is never 0.
        if (mpz_cmp(P.x.v, Q.x.v) == 0) {
            mpz_add(t.v, P.y.v, Q.y.v);
            mpz_mod(t.v, t.v, p.v);
            if (mpz_sgn(t.v) == 0) { R.infinity = true; return; }
            // tangent: (3x^2 + 2Ax + 1) / (2By)
            mpz_mul(lam.v, P.x.v, P.x.v);
            mpz_mul_ui(lam.v, lam.v, 3);
            mpz_mul(t.v, A.v, P.x.v);
            mpz_mul_ui(t.v, t.v, 2);
            mpz_add(lam.v, lam.v, t.v);
            mpz_add_ui(lam.v, lam.v, 1);
            mpz_mul(u.v, B.v, P.y.v);
            mpz_mul_ui(u.v, u.v, 2);
        } else {
            mpz_sub(lam.v, Q.y.v, P.y.v);
            mpz_sub(u.v, Q.x.v, P.x.v);
        }
        mpz_mod(u.v, u.v, p.v);
        // A failed assertion returns from Add only; the caller goes on with R unchanged.
        ASSERT_NE(mpz_invert(u.v, u.v, p.v), 0);
        mpz_mul(lam.v, lam.v, u.v);
        mpz_mod(lam.v, lam.v, p.v);
        // x3 = B lam^2 - A - x1 - x2 and y3 = lam (x1 - x3) - y1. Both are built in temporaries
        // and stored last, because R may be the same object as P or Q, as in Multiple.
        Mpz x3, y3;
        mpz_mul(x3.v, lam.v, lam.v);
        mpz_mul(x3.v, x3.v, B.v);
        mpz_sub(x3.v, x3.v, A.v);
        mpz_sub(x3.v, x3.v, P.x.v);
        mpz_sub(x3.v, x3.v, Q.x.v);
        mpz_mod(x3.v, x3.v, p.v);
        mpz_sub(y3.v, P.x.v, x3.v);
        mpz_mul(y3.v, y3.v, lam.v);
        mpz_sub(y3.v, y3.v, P.y.v);
        mpz_mod(y3.v, y3.v, p.v);
        R.x = x3;
        R.y = y3;
        R.infinity = false;
    }

    // The final mpz_mod brings -y back into 0..p-1, and keeps 0 as 0.
    void Negate(const TAffine& P, TAffine& R) const {
        R = P;
        mpz_neg(R.y.v, R.y.v);
        mpz_mod(R.y.v, R.y.v, p.v);
    }

    // Double and add from the top bit. Leading zero bits only double infinity; for k = 5 (binary
    // 101) acc then goes P, 2P, 4P, 5P. This shares no step with the ladders it checks.
    void Multiple(const TAffine& P, std::uint64_t k, TAffine& R) const {
        TAffine acc;
        acc.infinity = true;
        for (int b = 63; b >= 0; --b) {
            Add(acc, acc, acc);
            if ((k >> b) & 1) Add(acc, P, acc);
        }
        R = acc;
    }

    // f(x) = x^3 + A x^2 + x
    void Rhs(const mpz_t x, mpz_t out) const {
        // Evaluated as ((x + A) x + 1) x, which takes two multiplications and one reduction at the
        // end.
        Mpz t;
        mpz_add(t.v, x, A.v);
        mpz_mul(t.v, t.v, x);
        mpz_add_ui(t.v, t.v, 1);
        mpz_mul(out, t.v, x);
        mpz_mod(out, out, p.v);
    }

    // A point with x of the curve's B-twist class: y^2 = f(x)/B must be a square.
    void RandomPoint(std::mt19937_64& rng, TAffine& P) const {
        Mpz rhs, binv, e;
        mpz_invert(binv.v, B.v, p.v);
        for (;;) {
            RandomBelow(rng, p.v, P.x.v);
            Rhs(P.x.v, rhs.v);
            mpz_mul(rhs.v, rhs.v, binv.v);
            mpz_mod(rhs.v, rhs.v, p.v);
            // About half of the x values have no y on this curve and are drawn again. A right side
            // of 0 is passed over too, since it would give y = 0, a point whose double is
            // infinity.
            if (mpz_sgn(rhs.v) == 0 || mpz_legendre(rhs.v, p.v) != 1) continue;
            // For p = 3 mod 4 a square r has the root r^((p+1)/4). With p = 7 and r = 2 the
            // exponent is 2, the root is 4, and 4^2 = 16 = 2 modulo 7.
            mpz_add_ui(e.v, p.v, 1);
            mpz_fdiv_q_2exp(e.v, e.v, 2);
            mpz_powm(P.y.v, rhs.v, e.v, p.v);
            P.infinity = false;
            return;
        }
    }
};

// A random curve through a random point (B chosen to fit it).
TCurveGmp RandomCurve(std::mt19937_64& rng, unsigned bits, TAffine& P) {
    // Only primes that are 3 mod 4 are kept, because RandomPoint takes its square roots by a
    // single power.
    TCurveGmp c;
    do RandomPrime(rng, bits, c.p.v);
    while (mpz_fdiv_ui(c.p.v, 4) != 3);
    Mpz rhs, y2;
    // y^2 = 0 could not be inverted, and f(x) = 0 would make B zero, so both are drawn again.
    do {
        RandomBelow(rng, c.p.v, c.A.v);
        RandomBelow(rng, c.p.v, P.x.v);
        RandomBelow(rng, c.p.v, P.y.v);
        c.Rhs(P.x.v, rhs.v);
        mpz_mul(y2.v, P.y.v, P.y.v);
        mpz_mod(y2.v, y2.v, c.p.v);
    } while (mpz_sgn(rhs.v) == 0 || mpz_sgn(y2.v) == 0);
    // B = f(x) / y^2 puts the chosen point on the curve. For p = 7, A = 1 and the point (1, 2), f
    // is 3, y^2 is 4 with inverse 2, and B = 6; indeed 6 * 4 = 24 = 3 modulo 7.
    mpz_invert(y2.v, y2.v, c.p.v);
    mpz_mul(c.B.v, rhs.v, y2.v);
    mpz_mod(c.B.v, c.B.v, c.p.v);
    P.infinity = false;
    return c;
}

// (x z : z) in the form for a random z != 0.
template <class F>
elliptic::TPointXZ<F> Projective(std::mt19937_64& rng, const mpz_t x, const mpz_t m, std::size_t n) {
    // The random Z makes a formula that forgets to use it fail, which Z = 1 would hide. On a
    // composite modulus z is only known to be non-zero, not to be invertible.
    Mpz z, X;
    do RandomBelow(rng, m, z.v);
    while (mpz_sgn(z.v) == 0);
    mpz_mul(X.v, x, z.v);
    mpz_mod(X.v, X.v, m);
    elliptic::TPointXZ<F> p;
    SetForm<F>(p.X, X.v, m, n);
    SetForm<F>(p.Z, z.v, m, n);
    return p;
}

// The doubling constant is (A + 2) / 4 modulo p. The inverse of 4 exists because p is odd.
template <class F>
void SetA24(typename F::Value& a24, const TCurveGmp& c, std::size_t n) {
    Mpz t, four;
    mpz_add_ui(t.v, c.A.v, 2);
    mpz_set_ui(four.v, 4);
    mpz_invert(four.v, four.v, c.p.v);
    mpz_mul(t.v, t.v, four.v);
    mpz_mod(t.v, t.v, c.p.v);
    SetForm<F>(a24, t.v, c.p.v, n);
}

::testing::AssertionResult HasX(const mpz_t got, const TAffine& want) {
    // Integers are compared directly, so both sides must be fully reduced. The strings come from
    // GMP's allocator, malloc by default, and are freed here after the message has copied them.
    if (mpz_cmp(got, want.x.v) == 0) return ::testing::AssertionSuccess();
    char* g = mpz_get_str(nullptr, 10, got);
    char* w = mpz_get_str(nullptr, 10, want.x.v);
    auto r = ::testing::AssertionFailure() << "x " << g << " want " << w;
    free(g);
    free(w);
    return r;
}

// The seed is fixed, so a failure repeats. Differential addition needs the x of P - Q as well as P
// and Q, hence the negated Q and the third affine sum.
TEST(EcmCurve, DoublingAndDifferentialAdditionMatchTheAffineLaw) {
    std::mt19937_64 rng(19);
    for (const unsigned bits : KernelBitLengths()) {
        for (int round = 0; round < 12; ++round) {
            SCOPED_TRACE(::testing::Message() << bits << " bits, round " << round);
            TAffine P, Q, negQ, sum, diff, twoP;
            const TCurveGmp c = RandomCurve(rng, bits, P);
            c.RandomPoint(rng, Q);
            c.Add(P, Q, sum);
            c.Negate(Q, negQ);
            c.Add(P, negQ, diff);
            c.Add(P, P, twoP);
            // A point at infinity has no affine x to compare with, so such a round is skipped.
            if (sum.infinity || diff.infinity || twoP.infinity) continue;
            WithField(c.p.v, [&](const auto& f, std::size_t n) {
                using F = std::decay_t<decltype(f)>;
                typename F::Value a24;
                SetA24<F>(a24, c, n);
                // The three inputs get independent Z values, so a mix-up between their coordinates
                // cannot cancel out.
                const auto p = Projective<F>(rng, P.x.v, c.p.v, n);
                const auto q = Projective<F>(rng, Q.x.v, c.p.v, n);
                const auto d = Projective<F>(rng, diff.x.v, c.p.v, n);
                Mpz x;
                elliptic::TPointXZ<F> r;
                elliptic::XDbl(f, r, p, a24);
                ASSERT_TRUE(AffineX(r, c.p.v, n, x.v));
                EXPECT_TRUE(HasX(x.v, twoP)) << "xDBL";
                elliptic::XAdd(f, r, p, q, d);
                ASSERT_TRUE(AffineX(r, c.p.v, n, x.v));
                EXPECT_TRUE(HasX(x.v, sum)) << "xADD";
                // The results written over each input in turn.
                for (int over = 0; over < 3; ++over) {
                    // Fresh copies for each turn, since the previous one overwrote an input. XAdd
                    // must have read all it needs from a coordinate before it writes there.
                    elliptic::TPointXZ<F> pp = p, qq = q, dd = d;
                    elliptic::TPointXZ<F>& target = over == 0 ? pp : over == 1 ? qq : dd;
                    elliptic::XAdd(f, target, pp, qq, dd);
                    ASSERT_TRUE(AffineX(target, c.p.v, n, x.v));
                    EXPECT_TRUE(HasX(x.v, sum)) << "xADD written over input " << over;
                }
                elliptic::TPointXZ<F> self = p;
                elliptic::XDbl(f, self, self, a24);
                EXPECT_TRUE(SameX(self, r = self, c.p.v, n));
                ASSERT_TRUE(AffineX(self, c.p.v, n, x.v));
                EXPECT_TRUE(HasX(x.v, twoP)) << "xDBL in place";
                // The difference given as its affine x (Z = 1).
                typename F::Value xd;
                // The difference is passed as a single field value instead of a point, but it must
                // still be converted to the form of F.
                SetForm<F>(xd, diff.x.v, c.p.v, n);
                elliptic::XAddAffineDiff(f, r, p, q, xd);
                ASSERT_TRUE(AffineX(r, c.p.v, n, x.v));
                EXPECT_TRUE(HasX(x.v, sum)) << "xADD, affine difference";
                elliptic::TPointXZ<F> pp = p;
                elliptic::XAddAffineDiff(f, pp, pp, q, xd);
                ASSERT_TRUE(AffineX(pp, c.p.v, n, x.v));
                EXPECT_TRUE(HasX(x.v, sum)) << "xADD, affine difference, in place";
            });
        }
    }
}

TEST(EcmCurve, LadderGivesTheAffineMultiple) {
    std::mt19937_64 rng(1987);
    // Small values, the neighbours of powers of two, all-ones and single-one patterns, and two
    // values with bit 63 set, so that the full word length is laddered.
    const std::uint64_t ks[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 255, 256, 1000003, 0x8000000000000001ull,
                                0xFFFFFFFFFFFFFFFFull};
    for (const unsigned bits : KernelBitLengths()) {
        SCOPED_TRACE(::testing::Message() << bits << " bits");
        TAffine P;
        const TCurveGmp c = RandomCurve(rng, bits, P);
        WithField(c.p.v, [&](const auto& f, std::size_t n) {
            using F = std::decay_t<decltype(f)>;
            typename F::Value a24;
            SetA24<F>(a24, c, n);
            const auto p = Projective<F>(rng, P.x.v, c.p.v, n);
            for (const std::uint64_t k : ks) {
                TAffine want;
                c.Multiple(P, k, want);
                elliptic::TPointXZ<F> r;
                elliptic::LadderWord(f, r, p, k, a24);
                Mpz x;
                // When k is a multiple of the order of P, which small primes make possible, the
                // ladder must end at infinity, and AffineX reports that by returning false.
                if (want.infinity) {
                    EXPECT_FALSE(AffineX(r, c.p.v, n, x.v)) << "k = " << k;
                    continue;
                }
                ASSERT_TRUE(AffineX(r, c.p.v, n, x.v)) << "k = " << k;
                EXPECT_TRUE(HasX(x.v, want)) << "k = " << k;
            }
        });
    }
}

// [m]([n]P) = [mn]P = [n]([m]P) modulo a random odd composite; mn is laddered
// from its bits (more than one word).
TEST(EcmCurve, LaddersComposeOnCompositeModuli) {
    std::mt19937_64 rng(276);
    for (const unsigned bits : KernelBitLengths()) {
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(::testing::Message() << bits << " bits, round " << round);
            Mpz N, x, a24v;
            // No curve point has to be found here: the ladders work with x and a24 alone, so
            // random values for both will do.
            RandomBits(rng, bits, N.v, true);
            RandomBelow(rng, N.v, x.v);
            RandomBelow(rng, N.v, a24v.v);
            // m is odd and up to 64 bits long. The shift by 0 to 59 varies the length of the
            // second factor, and its | 1 at each use keeps it odd and above zero.
            const std::uint64_t m = rng() | 1, k = rng() >> (rng() % 60);
            Mpz mk;
            mpz_set_ui(mk.v, m);
            mpz_mul_ui(mk.v, mk.v, k | 1);
            std::vector<std::uint8_t> mkBits;
            // The bits go in from the top, so 5 would give 1, 0, 1. The size in base 2 is exact,
            // which makes the first entry a 1, and testing b before the decrement ends the
            // unsigned loop after bit 0.
            for (std::size_t b = mpz_sizeinbase(mk.v, 2); b-- > 0;) mkBits.push_back(std::uint8_t(mpz_tstbit(mk.v, b)));
            WithField(N.v, [&](const auto& f, std::size_t n) {
                using F = std::decay_t<decltype(f)>;
                typename F::Value a24;
                SetForm<F>(a24, a24v.v, N.v, n);
                const auto p = Projective<F>(rng, x.v, N.v, n);
                // Both orders of the two word ladders must agree with the one ladder over the bits
                // of the product. Points are compared by SameX, as Z need not have an inverse
                // modulo a composite N.
                elliptic::TPointXZ<F> pm, pk, pmk, pkm, direct;
                elliptic::LadderWord(f, pm, p, m, a24);
                elliptic::LadderWord(f, pk, p, k | 1, a24);
                elliptic::LadderWord(f, pmk, pm, k | 1, a24);
                elliptic::LadderWord(f, pkm, pk, m, a24);
                elliptic::LadderBits(f, direct, p, mkBits.data(), mkBits.size(), a24);
                EXPECT_TRUE(SameX(pmk, direct, N.v, n));
                EXPECT_TRUE(SameX(pkm, direct, N.v, n));
                EXPECT_FALSE(SameX(pm, direct, N.v, n));   // not trivially equal
            });
        }
    }
}

}  // namespace

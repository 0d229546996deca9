// Montgomery kernels against GMP: a b R^-1 mod m computed with mpz_invert, for
// random odd moduli of 1 .. 12 limbs and the edge moduli 2^(64n) - 1 (every
// limb all ones), 2^(64(n-1)) + odd (top limb 1) and top bit set. The fixed
// kernels (1 .. 4 limbs) and the generic ones must agree with GMP and each
// other, with the output aliased to either input.
#include <random>
#include <vector>

#include "bigint/BigMontKernels.h"
#include "tests/bigint/LimbTestSupport.h"

using namespace biglimbs;

namespace {

constexpr std::size_t kMaxLimbs = 12;

struct Modulus {
    Limbs m;
    Mpz M, Rinv, R;   // R = 2^(64n)
    Limb mInv;
    explicit Modulus(const Limbs& limbs) : m(limbs), M(FromSpan(limbs)), R(PowerOfTwo(64 * limbs.size())) {
        mpz_invert(Rinv.v, R.v, M.v);
        mInv = MontInverseLimb(m[0]);
    }
    std::size_t n() const { return m.size(); }
};

// The moduli of one length: edge forms first, then random odd ones.
std::vector<Modulus> ModuliOf(std::size_t n, std::mt19937_64& rng) {
    std::vector<Limbs> forms;
    forms.push_back(Limbs(n, ~Limb(0)));                       // 2^(64n) - 1
    Limbs top1(n, 0);
    top1[n - 1] = 1;
    top1[0] |= 1;
    if (n == 1) top1[0] = 3;
    forms.push_back(top1);                                     // 2^(64(n-1)) + 1, or 3
    Limbs top1Random = RandomSpan(rng, n);
    top1Random[n - 1] = 1;
    forms.push_back(top1Random);                               // top limb 1, the rest random
    Limbs topBit = RandomSpan(rng, n);
    topBit[n - 1] |= Limb(1) << 63;
    forms.push_back(topBit);
    for (int i = 0; i < 6; ++i) {
        Limbs r = RandomSpan(rng, n);
        if (r[n - 1] == 0) r[n - 1] = rng() >> (rng() % 64);
        if (r[n - 1] == 0) r[n - 1] = 5;
        forms.push_back(r);
    }
    std::vector<Modulus> out;
    for (Limbs& f : forms) {
        f[0] |= 1;
        if (n == 1 && f[0] == 1) f[0] = 3;
        out.emplace_back(f);
    }
    return out;
}

// A residue in [0, m): random (reduced), or one of 0, 1, m - 1.
Limbs Residue(std::mt19937_64& rng, const Modulus& mod) {
    Mpz v;
    switch (rng() % 6) {
        case 0: break;
        case 1: mpz_set_ui(v.v, 1); break;
        case 2: mpz_sub_ui(v.v, mod.M.v, 1); break;
        default: mpz_mod(v.v, FromSpan(RandomSpan(rng, mod.n())).v, mod.M.v);
    }
    return ToSpan(v.v, mod.n());
}

// a b R^-1 mod m by GMP.
Limbs WantMontMul(const Modulus& mod, const Limbs& a, const Limbs& b) {
    Mpz t;
    mpz_mul(t.v, FromSpan(a).v, FromSpan(b).v);
    mpz_mul(t.v, t.v, mod.Rinv.v);
    mpz_mod(t.v, t.v, mod.M.v);
    return ToSpan(t.v, mod.n());
}

template <std::size_t N>
void CheckFixed(const Modulus& mod, const Limbs& a, const Limbs& b) {
    const Limbs want = WantMontMul(mod, a, b);
    Limbs r(N);
    MontMulFixed<N>(r.data(), a.data(), b.data(), mod.m.data(), mod.mInv);
    EXPECT_EQ(r, want) << "MontMulFixed<" << N << "> m=" << mod.M.str();
    Limbs ra = a;
    MontMulFixed<N>(ra.data(), ra.data(), b.data(), mod.m.data(), mod.mInv);
    EXPECT_EQ(ra, want) << "r = a";
    Limbs rb = b;
    MontMulFixed<N>(rb.data(), a.data(), rb.data(), mod.m.data(), mod.mInv);
    EXPECT_EQ(rb, want) << "r = b";

    const Limbs wantSq = WantMontMul(mod, a, a);
    MontSqrFixed<N>(r.data(), a.data(), mod.m.data(), mod.mInv);
    EXPECT_EQ(r, wantSq) << "MontSqrFixed<" << N << "> m=" << mod.M.str();
    ra = a;
    MontSqrFixed<N>(ra.data(), ra.data(), mod.m.data(), mod.mInv);
    EXPECT_EQ(ra, wantSq) << "square r = a";

    Mpz s;
    mpz_add(s.v, FromSpan(a).v, FromSpan(b).v);
    mpz_mod(s.v, s.v, mod.M.v);
    AddModFixed<N>(r.data(), a.data(), b.data(), mod.m.data());
    EXPECT_EQ(r, ToSpan(s.v, N)) << "AddModFixed<" << N << ">";
    ra = a;
    AddModFixed<N>(ra.data(), ra.data(), b.data(), mod.m.data());
    EXPECT_EQ(ra, ToSpan(s.v, N));
    mpz_sub(s.v, FromSpan(a).v, FromSpan(b).v);
    mpz_mod(s.v, s.v, mod.M.v);
    SubModFixed<N>(r.data(), a.data(), b.data(), mod.m.data());
    EXPECT_EQ(r, ToSpan(s.v, N)) << "SubModFixed<" << N << ">";
    rb = b;
    SubModFixed<N>(rb.data(), a.data(), rb.data(), mod.m.data());
    EXPECT_EQ(rb, ToSpan(s.v, N));

    // R^2 mod m, the entry constant, by the fixed route (word remainders for one limb).
    mpz_mul(s.v, mod.R.v, mod.R.v);
    mpz_mod(s.v, s.v, mod.M.v);
    MontRSquaredFixed<N>(r.data(), mod.m.data(), mod.mInv);
    EXPECT_EQ(r, ToSpan(s.v, N)) << "MontRSquaredFixed<" << N << "> m=" << mod.M.str();

    // Leaving the form: a R^-1 mod m.
    mpz_mul(s.v, FromSpan(a).v, mod.Rinv.v);
    mpz_mod(s.v, s.v, mod.M.v);
    FromMontFixed<N>(r.data(), a.data(), mod.m.data(), mod.mInv);
    EXPECT_EQ(r, ToSpan(s.v, N)) << "FromMontFixed<" << N << ">";
}

void CheckFixedFor(const Modulus& mod, const Limbs& a, const Limbs& b) {
    switch (mod.n()) {
        case 1: CheckFixed<1>(mod, a, b); break;
        case 2: CheckFixed<2>(mod, a, b); break;
        case 3: CheckFixed<3>(mod, a, b); break;
        case 4: CheckFixed<4>(mod, a, b); break;
        default: break;
    }
}

void CheckGeneric(const Modulus& mod, const Limbs& a, const Limbs& b) {
    const std::size_t n = mod.n();
    Limbs scratch(2 * n + 2);
    const Limbs want = WantMontMul(mod, a, b);
    Limbs r(n);
    MontMul(r.data(), a.data(), b.data(), mod.m.data(), mod.mInv, n, scratch.data());
    EXPECT_EQ(r, want) << "MontMul n=" << n << " m=" << mod.M.str();
    Limbs ra = a;
    MontMul(ra.data(), ra.data(), b.data(), mod.m.data(), mod.mInv, n, scratch.data());
    EXPECT_EQ(ra, want) << "r = a";
    Limbs rb = b;
    MontMul(rb.data(), a.data(), rb.data(), mod.m.data(), mod.mInv, n, scratch.data());
    EXPECT_EQ(rb, want) << "r = b";

    const Limbs wantSq = WantMontMul(mod, a, a);
    MontSqr(r.data(), a.data(), mod.m.data(), mod.mInv, n, scratch.data());
    EXPECT_EQ(r, wantSq) << "MontSqr n=" << n;
    ra = a;
    MontSqr(ra.data(), ra.data(), mod.m.data(), mod.mInv, n, scratch.data());
    EXPECT_EQ(ra, wantSq) << "square r = a";

    Mpz s;
    mpz_add(s.v, FromSpan(a).v, FromSpan(b).v);
    mpz_mod(s.v, s.v, mod.M.v);
    ra = a;
    AddMod(ra.data(), ra.data(), b.data(), mod.m.data(), n);
    EXPECT_EQ(ra, ToSpan(s.v, n)) << "AddMod n=" << n;
    mpz_sub(s.v, FromSpan(a).v, FromSpan(b).v);
    mpz_mod(s.v, s.v, mod.M.v);
    rb = b;
    SubMod(rb.data(), a.data(), rb.data(), mod.m.data(), n);
    EXPECT_EQ(rb, ToSpan(s.v, n)) << "SubMod n=" << n;

    // Entering and leaving: ToMont(a) = a R mod m, FromMont of that is a again.
    Limbs r2(n);
    MontRSquared(r2.data(), mod.m.data(), mod.mInv, n, scratch.data());
    mpz_mul(s.v, mod.R.v, mod.R.v);
    mpz_mod(s.v, s.v, mod.M.v);
    EXPECT_EQ(r2, ToSpan(s.v, n)) << "R^2 mod m, n=" << n << " m=" << mod.M.str();
    Limbs am(n);
    ToMont(am.data(), a.data(), r2.data(), mod.m.data(), mod.mInv, n, scratch.data());
    mpz_mul(s.v, FromSpan(a).v, mod.R.v);
    mpz_mod(s.v, s.v, mod.M.v);
    EXPECT_EQ(am, ToSpan(s.v, n)) << "ToMont n=" << n;
    FromMont(am.data(), am.data(), mod.m.data(), mod.mInv, n, scratch.data());
    EXPECT_EQ(am, a) << "FromMont n=" << n;
}

}  // namespace

TEST(BigMontKernels, InverseLimb) {
    std::mt19937_64 rng(1);
    for (int i = 0; i < 10000; ++i) {
        const Limb m0 = i < 3 ? Limb(2 * i + 1) : (i == 3 ? ~Limb(0) : rng() | 1);
        EXPECT_EQ(m0 * MontInverseLimb(m0), ~Limb(0)) << m0;   // m0 * (-m0^-1) = -1
    }
}

TEST(BigMontKernels, FixedAndGenericAgainstGmp) {
    std::mt19937_64 rng(2024);
    for (std::size_t n = 1; n <= kMaxLimbs; ++n)
        for (const Modulus& mod : ModuliOf(n, rng))
            for (int round = 0; round < 12; ++round) {
                const Limbs a = Residue(rng, mod), b = Residue(rng, mod);
                CheckFixedFor(mod, a, b);
                CheckGeneric(mod, a, b);
            }
}

// A long chain of squarings and products in the form, then out of it, equals
// mpz_powm: an error that only shows on results near m would add up here.
TEST(BigMontKernels, PowerChainAgainstPowm) {
    std::mt19937_64 rng(77);
    for (std::size_t n = 1; n <= kMaxLimbs; ++n)
        for (const Modulus& mod : ModuliOf(n, rng)) {
            Limbs scratch(2 * n + 2), r2(n), x(n), acc(n);
            MontRSquared(r2.data(), mod.m.data(), mod.mInv, n, scratch.data());
            const Limbs base = Residue(rng, mod);
            const Limb e = rng();
            ToMont(x.data(), base.data(), r2.data(), mod.m.data(), mod.mInv, n, scratch.data());
            Limbs one(n, 0);
            one[0] = 1;
            ToMont(acc.data(), one.data(), r2.data(), mod.m.data(), mod.mInv, n, scratch.data());
            for (int bit = 0; bit < 64; ++bit) {
                if ((e >> bit) & 1) MontMul(acc.data(), acc.data(), x.data(), mod.m.data(), mod.mInv, n, scratch.data());
                MontSqr(x.data(), x.data(), mod.m.data(), mod.mInv, n, scratch.data());
            }
            FromMont(acc.data(), acc.data(), mod.m.data(), mod.mInv, n, scratch.data());
            Mpz want;
            mpz_powm_ui(want.v, FromSpan(base).v, e, mod.M.v);
            EXPECT_EQ(acc, ToSpan(want.v, n)) << "n=" << n << " m=" << mod.M.str();
        }
}

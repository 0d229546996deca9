// Montgomery exponentiation and its digit-level helpers.
#include <vector>

#include "tests/bigint/ModTestSupport.h"

namespace {

void RandomSigned(std::mt19937_64& rng, std::uint32_t digits, Mpz& out) {
    RandomMagnitude(rng, digits, out.v);
    if (rng() & 1) mpz_neg(out.v, out.v);
}

// Runs BigModExp on one triple against mpz_powm with |e|, checking the inputs
// are left as they were and the output is normalised and positive.
void CheckPower(const TBigInt& base, const TBigInt& e, const TBigInt& m) {
    const TBigInt base0 = base, e0 = e, m0 = m;
    Mpz B(base), E(e), M(m), want;
    mpz_abs(E.v, E.v);
    mpz_powm(want.v, B.v, E.v, M.v);
    TBigInt out = Big("-77777777777777777777777777777777777777777777777777777777777");
    BigModExp(base, e, m, out);
    EXPECT_TRUE(SameAs(out, want.v, sgnPositive)) << Text(base) << " ^ " << Text(e) << " mod " << Text(m);
    EXPECT_TRUE(Unchanged(base, base0));
    EXPECT_TRUE(Unchanged(e, e0));
    EXPECT_TRUE(Unchanged(m, m0));
}

// The radix parameters of an odd modulus: R = 2^(bit length), the digit count
// L and the mask of the top digit's t bits.
struct TRadix {
    Mpz R;
    std::uint32_t L, topMask;
};

TRadix RadixOf(const mpz_t m) {
    TRadix r;
    const std::size_t bits = mpz_sizeinbase(m, 2);
    mpz_set_ui(r.R.v, 0);
    mpz_setbit(r.R.v, bits);
    r.L = std::uint32_t((bits + 30) / 31);
    const std::uint32_t t = std::uint32_t(bits - 31 * (r.L - 1));
    r.topMask = t == 31 ? 0x7FFFFFFFu : (1u << t) - 1;
    return r;
}

}  // namespace

TEST(BigModExp, EdgeTable) {
    struct Case {
        const char *base, *e, *m, *want;
    };
    const std::vector<Case> cases = {
        {"14", "0", "7", "0"},
        {"3", "0", "7", "1"},
        {"5", "3", "1", "0"},
        {"0", "0", "1", "0"},
        {"-0", "4", "7", "0"},
        {"3", "5", "7", "5"},
        {"2", "10", "1001", "23"},
        {"5", "10", "2147483649", "9765625"},
        {"-2", "3", "7", "6"},
        {"2", "-3", "7", "1"},
        {"3", "2147483646", "2147483647", "1"},
        {"2", "31", "2147483647", "1"},
        {"2", "1", "3", "2"},
        {"-1", "1", "3", "2"},
        {"2", "64", "18446744073709551557", "59"},   // 2^64 - 59: a modulus of exactly one limb
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " ^ " + c.e + " mod " + c.m);
        TBigInt out;
        BigModExp(Big(c.base), Big(c.e), Big(c.m), out);
        EXPECT_EQ(Text(out), c.want);
        EXPECT_TRUE(IsNormalised(out));
    }
}

TEST(BigModExp, BadModulusThrows) {
    TBigInt out;
    for (const char* m : {"0", "-0", "2", "10", "-7", "-1", "4294967296"})
        EXPECT_THROW(BigModExp(Big("3"), Big("5"), Big(m), out), EBigArgument) << m;
}

// Random odd moduli of 1 to 40 digits; bases of either sign up to twice the
// modulus' length, exponents of either sign up to its length.
TEST(BigModExp, AgainstGmpRandom) {
    std::mt19937_64 rng(21);
    Mpz base, e, m;
    for (std::uint32_t nm = 1; nm <= 40; ++nm)
        for (int round = 0; round < 4; ++round) {
            RandomMagnitude(rng, nm, m.v);
            mpz_setbit(m.v, 0);
            RandomSigned(rng, 1 + rng() % (2 * nm), base);
            RandomSigned(rng, 1 + rng() % nm, e);
            CheckPower(ToBig(base.v), ToBig(e.v), ToBig(m.v));
        }
}

// Moduli at the edges of the radix: 3, 2^31 - 1 (a full top digit, so R is
// one digit longer than m), 2^31 + 1 (top digit 1), and 2^k - 1, 2^k + 1 and
// 2^k - 59 for k around whole 64-bit limbs and whole digits.
TEST(BigModExp, SpecialModuli) {
    std::mt19937_64 rng(22);
    std::vector<Mpz> moduli;
    for (const char* s : {"3", "2147483647", "2147483649"}) moduli.emplace_back(s);
    for (unsigned k : {31u, 32u, 62u, 63u, 64u, 65u, 93u, 124u, 127u, 128u, 129u, 186u, 192u, 256u, 310u, 512u}) {
        Mpz p;
        mpz_setbit(p.v, k);
        Mpz a = p, b = p, c = p;
        mpz_sub_ui(a.v, a.v, 1);
        mpz_add_ui(b.v, b.v, 1);
        mpz_sub_ui(c.v, c.v, 59);
        moduli.push_back(a);
        moduli.push_back(b);
        moduli.push_back(c);
    }
    Mpz base, e, big;
    for (const Mpz& m : moduli) {
        const std::uint32_t nm = std::uint32_t((mpz_sizeinbase(m.v, 2) + 30) / 31);
        for (int round = 0; round < 4; ++round) {
            RandomSigned(rng, 1 + rng() % (nm + 1), base);
            RandomMagnitude(rng, 1 + rng() % (nm + 1), e.v);
            CheckPower(ToBig(base.v), ToBig(e.v), ToBig(m.v));
        }
        mpz_sub_ui(big.v, m.v, 1);   // (m - 1)^e: the largest residue
        CheckPower(ToBig(big.v), ToBig(e.v), ToBig(m.v));
    }
}

TEST(BigLowBits, Table) {
    struct Case {
        const char* x;
        std::uint32_t L, topMask;
        const char* want;
    };
    const std::vector<Case> cases = {
        {"-5", 2, 1, "-5"},                                   // fewer digits than L: a copy, sign kept
        {"-0", 2, 1, "-0"},
        {"7", 1, 3, "3"},                                     // x mod 4
        {"-7", 1, 3, "3"},                                    // the magnitude's bits, positive
        {"4294967297", 2, 1, "1"},                            // 2^32 + 1 mod 2^32
        {"4611686018427387903", 2, 0x7FFFFFFF, "4611686018427387903"},   // 2^62 - 1 mod 2^62
        {"9223372036854775807", 2, 0x7FFFFFFF, "4611686018427387903"},
        {"4611686018427387904", 2, 1, "0"},                   // high digit only: masked to 0, count 1
    };
    for (const auto& c : cases) {
        TBigInt out = Big("123456789012345678901234567890");
        BigLowBits(Big(c.x), out, c.L, c.topMask);
        EXPECT_EQ(Text(out), c.want) << c.x << " L=" << c.L;
        EXPECT_TRUE(IsNormalised(out));
    }
}

// (|a| |b|) mod R with the sign of the product, for every top-digit width t
// and operands shorter and longer than half of L.
TEST(BigMulLow, AgainstGmpRandom) {
    std::mt19937_64 rng(23);
    Mpz a, b, want, R;
    for (std::uint32_t L = 1; L <= 9; ++L)
        for (std::uint32_t t = 1; t <= 31; t += (L == 1 ? 1 : 5)) {
            const std::uint32_t topMask = t == 31 ? 0x7FFFFFFFu : (1u << t) - 1;
            mpz_set_ui(R.v, 0);
            mpz_setbit(R.v, 31 * (L - 1) + t);
            for (int round = 0; round < 4; ++round) {
                RandomSigned(rng, 1 + rng() % L, a);
                RandomSigned(rng, round == 0 ? 1 : 1 + rng() % L, b);
                const TBigInt A = ToBig(a.v), Bb = ToBig(b.v);
                mpz_mul(want.v, a.v, b.v);
                mpz_abs(want.v, want.v);
                mpz_mod(want.v, want.v, R.v);
                const TBigInt A0 = A, B0 = Bb;
                TBigInt out;
                BigMulLow(A, Bb, out, L, topMask);
                EXPECT_TRUE(Unchanged(A, A0));
                EXPECT_TRUE(Unchanged(Bb, B0));
                EXPECT_TRUE(SameAs(out, want.v, A.Sign == Bb.Sign ? sgnPositive : sgnNegative))
                    << Text(A) << " * " << Text(Bb) << " L=" << L << " t=" << t;
            }
        }
}

// T * R^(-1) mod m for T in [0, m R), with m' = -m^(-1) mod R, also with the
// output in T's own record; T = 0 gives 0.
TEST(BigMontReduce, AgainstGmpRandom) {
    std::mt19937_64 rng(24);
    Mpz m, mp, T, want, rInv, limit;
    for (std::uint32_t nm = 1; nm <= 12; ++nm)
        for (int round = 0; round < 6; ++round) {
            if (round == 0) {   // a full top digit: t = 31
                mpz_set_ui(m.v, 0);
                mpz_setbit(m.v, 31 * nm);
                mpz_sub_ui(m.v, m.v, 1 + 2 * (rng() % 1000));
            } else {
                RandomMagnitude(rng, nm, m.v);
                mpz_setbit(m.v, 0);
            }
            const TRadix r = RadixOf(m.v);
            mpz_invert(mp.v, m.v, r.R.v);
            mpz_sub(mp.v, r.R.v, mp.v);
            mpz_mul(limit.v, m.v, r.R.v);
            RandomMagnitude(rng, 1 + rng() % (2 * nm + 1), T.v);
            mpz_mod(T.v, T.v, limit.v);
            if (round == 1) mpz_sub_ui(T.v, limit.v, 1);
            mpz_invert(rInv.v, r.R.v, m.v);
            mpz_mul(want.v, T.v, rInv.v);
            mpz_mod(want.v, want.v, m.v);

            const TBigInt M = ToBig(m.v), MP = ToBig(mp.v), TT = ToBig(T.v);
            const TBigInt M0 = M, MP0 = MP, T0 = TT;
            TBigInt out;
            BigMontReduce(TT, M, MP, out, r.L, r.topMask);
            EXPECT_TRUE(SameAs(out, want.v, sgnPositive)) << Text(TT) << " mod " << Text(M);
            EXPECT_TRUE(Unchanged(TT, T0));
            EXPECT_TRUE(Unchanged(M, M0));
            EXPECT_TRUE(Unchanged(MP, MP0));
            TBigInt inPlace = TT;
            BigMontReduce(inPlace, M, MP, inPlace, r.L, r.topMask);
            EXPECT_TRUE(SameAs(inPlace, want.v, sgnPositive)) << "in place";

            Mpz zero;
            TBigInt z;
            BigMontReduce(ToBig(zero.v), M, MP, z, r.L, r.topMask);
            EXPECT_TRUE(SameAs(z, zero.v, sgnPositive));
        }
}

// Every output of the exponentiation and its helpers may share its record with
// any input: each aliased call must give the unaliased result, as the record
// that was both.
TEST(BigMontAliasing, OutputMayBeAnyInput) {
    std::mt19937_64 rng(31);
    Mpz v;
    for (std::uint32_t nm = 1; nm <= 10; ++nm)
        for (int round = 0; round < 4; ++round) {
            RandomMagnitude(rng, nm, v.v);
            mpz_setbit(v.v, 0);
            const TBigInt m = ToBig(v.v);
            const TRadix r = RadixOf(v.v);
            RandomSigned(rng, 1 + rng() % (nm + 1), v);
            const TBigInt base = ToBig(v.v);
            RandomSigned(rng, 1 + rng() % nm, v);
            const TBigInt e = ToBig(v.v);

            TBigInt want;
            BigModExp(base, e, m, want);
            TBigInt x = base;
            BigModExp(x, e, m, x);
            EXPECT_EQ(x.Digits, want.Digits) << "out = base";
            x = e;
            BigModExp(base, x, m, x);
            EXPECT_EQ(x.Digits, want.Digits) << "out = e";
            x = m;
            BigModExp(base, e, x, x);
            EXPECT_EQ(x.Digits, want.Digits) << "out = m";
            x = m;
            BigModExp(x, x, x, x);   // m^m mod m
            EXPECT_EQ(Text(x), "0") << "all one record";
            x = base;
            TBigInt want2;
            BigModExp(base, base, m, want2);
            BigModExp(x, x, m, x);
            EXPECT_EQ(x.Digits, want2.Digits) << "out = base = e";

            // BigMulLow: out = a, out = b, and a = b = out.
            RandomSigned(rng, 1 + rng() % r.L, v);
            const TBigInt a = ToBig(v.v);
            TBigInt low;
            BigMulLow(a, base.Digits[0] <= r.L ? base : a, low, r.L, r.topMask);
            const TBigInt& b = base.Digits[0] <= r.L ? base : a;
            x = a;
            BigMulLow(x, b, x, r.L, r.topMask);
            EXPECT_EQ(Text(x), Text(low)) << "MulLow out = a";
            x = b;
            BigMulLow(a, x, x, r.L, r.topMask);
            EXPECT_EQ(Text(x), Text(low)) << "MulLow out = b";
            TBigInt sq;
            BigMulLow(a, a, sq, r.L, r.topMask);
            x = a;
            BigMulLow(x, x, x, r.L, r.topMask);
            EXPECT_EQ(Text(x), Text(sq)) << "MulLow a = b = out";

            // BigLowBits: out = x.
            TBigInt bits;
            BigLowBits(e, bits, r.L, r.topMask);
            x = e;
            BigLowBits(x, x, r.L, r.topMask);
            EXPECT_EQ(Text(x), Text(bits)) << "LowBits out = x";
            EXPECT_TRUE(IsNormalised(x));

            // BigMontReduce: out = m and out = m' (out = T is the case above).
            Mpz mp, M(m);
            mpz_invert(mp.v, M.v, r.R.v);
            mpz_sub(mp.v, r.R.v, mp.v);
            const TBigInt mPrime = ToBig(mp.v);
            Mpz T;
            mpz_mul(T.v, M.v, r.R.v);
            mpz_sub_ui(T.v, T.v, 1 + rng() % 1000);
            const TBigInt TT = ToBig(T.v);
            TBigInt red;
            BigMontReduce(TT, m, mPrime, red, r.L, r.topMask);
            x = m;
            BigMontReduce(TT, x, mPrime, x, r.L, r.topMask);
            EXPECT_EQ(Text(x), Text(red)) << "MontReduce out = m";
            x = mPrime;
            BigMontReduce(TT, m, x, x, r.L, r.topMask);
            EXPECT_EQ(Text(x), Text(red)) << "MontReduce out = m'";
        }
}

// Strong probable-prime test to bases drawn from the table of odd primes.
#include <vector>

#include "bigint/BigPrimeDraw.h"
#include "tests/bigint/ModTestSupport.h"

namespace {

constexpr std::uint32_t kBases = 1227;   // 3 .. 9967; 9973 is never a base


// Passes, but only after at least one squaring.
bool PassesAfterSquaring(const mpz_t n, unsigned long a) {
    Mpz d, nm1, x, base;
    mpz_sub_ui(nm1.v, n, 1);
    mpz_tdiv_q_2exp(d.v, nm1.v, mpz_scan1(nm1.v, 0));
    mpz_set_ui(base.v, a);
    mpz_powm(x.v, base.v, d.v, n);
    return GmpStrongProbe(n, a) && mpz_cmp_ui(x.v, 1) != 0 && mpz_cmp(x.v, nm1.v) != 0;
}

// One probe to table entry i.
bool ProbeAt(const TBigInt& n, std::uint32_t i) {
    bool isPrime = false;
    BigIsProbablePrimeWithDraws(n, 1, isPrime, [i] { return i; });
    return isPrime;
}

// Every single-probe answer for n agrees with the reference; returns how many
// table bases pass.
std::uint32_t CheckEveryBase(const mpz_t n) {
    const TBigInt N = ToBig(n);
    const TBigInt N0 = N;
    Mpz copy;
    mpz_set(copy.v, n);
    const std::string text = copy.str();
    std::uint32_t passing = 0;
    for (std::uint32_t i = 0; i < kBases; ++i) {
        const bool want = GmpStrongProbe(n, PrimeBaseTable[i]);
        EXPECT_EQ(ProbeAt(N, i), want) << text << " base " << PrimeBaseTable[i];
        passing += want;
    }
    EXPECT_TRUE(Unchanged(N, N0));
    return passing;
}

bool IsPrime(const mpz_t n) { return mpz_probab_prime_p(n, 40) > 0; }

// Chernick's Carmichael numbers (6k+1)(12k+1)(18k+1) with 6k+1 > 10000, for
// the first k where all three factors are prime.
std::vector<Mpz> CarmichaelNumbers(int count) {
    std::vector<Mpz> out;
    Mpz p, q, r;
    for (unsigned long k = 1667; int(out.size()) < count; ++k) {
        mpz_set_ui(p.v, 6 * k + 1);
        mpz_set_ui(q.v, 12 * k + 1);
        mpz_set_ui(r.v, 18 * k + 1);
        if (!IsPrime(p.v) || !IsPrime(q.v) || !IsPrime(r.v)) continue;
        Mpz n;
        mpz_mul(n.v, p.v, q.v);
        mpz_mul(n.v, n.v, r.v);
        out.push_back(n);
    }
    return out;
}

}  // namespace

// The odd primes below 10000, in order, by trial division.
TEST(PrimeBaseTable, IsTheOddPrimesBelow10000) {
    std::vector<std::uint32_t> want;
    for (std::uint32_t v = 3; v < 10000; v += 2) {
        bool prime = true;
        for (std::uint32_t d = 3; d * d <= v && prime; d += 2) prime = v % d != 0;
        if (prime) want.push_back(v);
    }
    ASSERT_EQ(want.size(), 1228u);
    EXPECT_EQ(std::vector<std::uint32_t>(PrimeBaseTable, PrimeBaseTable + 1228), want);
}

// Primes above 10000 pass every base; products of two such primes and the
// square of the smallest fail every base.
TEST(BigIsProbablePrime, PrimesPassAndSmallProductsFailForEveryBase) {
    Mpz p("10007"), q, n;
    mpz_nextprime(q.v, p.v);   // 10009
    for (const char* prime : {"10007", "2147483647", "2305843009213693951", "618970019642690137449562111"}) {
        Mpz v(prime);
        EXPECT_EQ(CheckEveryBase(v.v), kBases) << prime;
    }
    mpz_mul(n.v, p.v, q.v);
    EXPECT_EQ(CheckEveryBase(n.v), 0u) << "10007 * 10009";
    mpz_mul(n.v, p.v, p.v);
    EXPECT_EQ(CheckEveryBase(n.v), 0u) << "10007^2";
}

// Random primes of 1 to 12 digits above 10000, their products and squares,
// through the public entry with several random probes.
TEST(BigIsProbablePrime, RandomPrimesAndProducts) {
    std::mt19937_64 rng(31);
    Mpz p, q, n, floor("10000");
    for (std::uint32_t digits = 1; digits <= 12; ++digits)
        for (int round = 0; round < 3; ++round) {
            RandomMagnitude(rng, digits, p.v);
            if (mpz_cmp(p.v, floor.v) < 0) mpz_add(p.v, p.v, floor.v);
            mpz_nextprime(p.v, p.v);
            RandomMagnitude(rng, 1 + rng() % digits, q.v);
            if (mpz_cmp(q.v, floor.v) < 0) mpz_add(q.v, q.v, floor.v);
            mpz_nextprime(q.v, q.v);
            bool isPrime = false;
            const TBigInt P = ToBig(p.v);
            BigIsProbablePrime(P, 8, isPrime);
            EXPECT_TRUE(isPrime) << p.str();
            mpz_mul(n.v, p.v, q.v);
            isPrime = true;
            BigIsProbablePrime(ToBig(n.v), 8, isPrime);
            EXPECT_FALSE(isPrime) << p.str() << " * " << q.str();
            mpz_mul(n.v, p.v, p.v);
            isPrime = true;
            BigIsProbablePrime(ToBig(n.v), 8, isPrime);
            EXPECT_FALSE(isPrime) << p.str() << "^2";
        }
}

// Carmichael numbers whose factors exceed 10000: some table bases pass them,
// each single probe agrees with the reference, and several random probes
// find them composite.
TEST(BigIsProbablePrime, CarmichaelNumbers) {
    for (const Mpz& n : CarmichaelNumbers(4)) {
        const std::uint32_t passing = CheckEveryBase(n.v);
        EXPECT_GT(passing, 0u) << n.str() << ": no strong liar in the table";
        EXPECT_LT(passing, kBases / 4) << n.str();
        bool isPrime = true;
        BigIsProbablePrime(ToBig(n.v), 20, isPrime);
        EXPECT_FALSE(isPrime) << n.str();
    }
}

// Probes are judged one by one: a base that passes after squarings does not
// carry the next probe, the first failure ends the run, and count 0 draws
// nothing.
TEST(BigIsProbablePrime, ProbeSequence) {
    const Mpz n = CarmichaelNumbers(1)[0];   // 6323547512449; its liars pass after squarings
    std::vector<std::uint32_t> liars, fails;
    for (std::uint32_t i = 0; i < kBases; ++i) {
        if (PassesAfterSquaring(n.v, PrimeBaseTable[i])) liars.push_back(i);
        if (!GmpStrongProbe(n.v, PrimeBaseTable[i])) fails.push_back(i);
    }
    ASSERT_GE(liars.size(), 2u);
    ASSERT_FALSE(fails.empty());
    const TBigInt N = ToBig(n.v);

    struct Case {
        std::vector<std::uint32_t> draws;
        bool want;
        std::size_t drawsUsed;
    };
    const std::vector<Case> cases = {
        {{liars[0], liars[1]}, true, 2},
        {{liars[0], fails[0]}, false, 2},
        {{liars[1], liars[0], fails[0]}, false, 3},
        {{fails[0], liars[0], liars[1]}, false, 1},
        {{}, true, 0},
    };
    for (const auto& c : cases) {
        std::size_t used = 0;
        bool isPrime = !c.want;
        BigIsProbablePrimeWithDraws(N, std::uint32_t(c.draws.size()), isPrime, [&] {
            EXPECT_LT(used, c.draws.size()) << "drew more bases than probes";
            return c.draws[used++ % c.draws.size()];
        });
        EXPECT_EQ(isPrime, c.want) << "probes: " << c.draws.size();
        EXPECT_EQ(used, c.drawsUsed);
    }
    bool isPrime = false;
    BigIsProbablePrime(N, 0, isPrime);
    EXPECT_TRUE(isPrime);
}

// Values no caller passes (even, up to 9967, zero, negative) get the exact
// answer instead of a probe's: every value from -20 to 12000 against GMP.
TEST(BigIsProbablePrime, OutsideTheProbeRangeIsExact) {
    Mpz v;
    for (long x = -20; x <= 12000; ++x) {
        if (x > 9967 && x % 2 != 0) continue;   // those are the probes' to judge
        mpz_set_si(v.v, x);
        bool isPrime = !(x > 1 && IsPrime(v.v));
        BigIsProbablePrime(ToBig(v.v), 3, isPrime);
        EXPECT_EQ(isPrime, x > 1 && IsPrime(v.v)) << x;
    }
    bool isPrime = true;
    BigIsProbablePrime(Big("-0"), 1, isPrime);
    EXPECT_FALSE(isPrime);
}

// The sieve's set-up on both sides of the bounds it switches at: A's prime
// cap, which holds from 55 digits on.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "qs/QsParams.h"
#include "qs/QsSieve.h"
#include "tests/qs/QsTestSupport.h"

// A's primes are the fewest that keep the ideal prime exp(ln A / s) below
// the cap: 1500 from 55 digits on, 4000 below (or the 90th percentile of the
// sieved primes, where that is lower). At 53 and 54 digits the 1500 is not
// in force, at 55 and 56 it is, and s is the fewest that meet it. (A set-up
// only: no number is factored.)
TEST(QsSieveBounds, APrimeCapFrom55Digits) {
    gmp_randstate_t state;
    gmp_randinit_mt(state);
    gmp_randseed_ui(state, 54);
    for (const std::uint32_t digits : {53u, 54u, 55u, 56u}) {
        SCOPED_TRACE(::testing::Message() << digits << " digits");
        Mpz p = RandomPrime(state, digits / 2), q = RandomPrime(state, digits - digits / 2), n;
        mpz_mul(n.v, p.v, q.v);
        if (mpz_sizeinbase(n.v, 10) != digits) {   // one digit short: a larger q
            mpz_mul_ui(q.v, q.v, 3);
            mpz_nextprime(q.v, q.v);
            mpz_mul(n.v, p.v, q.v);
        }
        ASSERT_EQ(Mpz(n).str().size(), digits);
        TQsParams params = QsParamsFor(digits);
        params.APrimes = 0;   // the sieve's own choice
        TQsContext ctx;
        ASSERT_EQ(QsPrepare(ToBig(n.v), params, ctx), 0u);
        const double s = ctx.APrimes;
        ASSERT_GE(s, 2);
        const double ideal = std::exp(ctx.ATargetLog / s), fewer = std::exp(ctx.ATargetLog / (s - 1));
        if (digits >= 55) {
            EXPECT_LE(ideal, 1500.0);
            EXPECT_GT(fewer, 1500.0);   // one prime fewer would pass the cap
        } else {
            EXPECT_GT(ideal, 1500.0);   // the 55-digit cap would have taken another prime
            EXPECT_LE(ideal, 4000.0);
        }
    }
    gmp_randclear(state);
}

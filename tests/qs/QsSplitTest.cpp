#include <gtest/gtest.h>

#include "qs/QsSplit.h"
#include "tests/qs/QsTestSupport.h"

TEST(QsSmoke, FortyDigits) {
    gmp_randstate_t st;
    gmp_randinit_default(st);
    gmp_randseed_ui(st, 7);
    for (unsigned d : {30u, 40u, 50u, 60u}) {
        Mpz p = RandomPrime(st, d / 2), q = RandomPrime(st, d - d / 2), n;
        mpz_mul(n.v, p.v, q.v);
        TBigInt N = ToBig(n.v), f;
        TQuietHost host;
        TQsRequest req;
        req.Threads = 1;
        TQsReport rep;
        TSplitOutcome o = QsSplit(N, req, host, f, &rep, nullptr);
        ASSERT_EQ(o, spFactor);
        Mpz fm(f);
        EXPECT_TRUE(mpz_cmp(fm.v, p.v) == 0 || mpz_cmp(fm.v, q.v) == 0) << n.str();
        printf("%u digits: k=%u fb=%u rel=%llu full=%llu part=%llu sieve %.3fs la %.3fs polys %llu cand %llu (rb %.3f s %.3f c %.3f)\n", d,
               rep.Multiplier, rep.Params.FactorBaseSize, (unsigned long long)rep.Relations, (unsigned long long)rep.Fulls,
               (unsigned long long)rep.Partials, rep.SieveSeconds, rep.AlgebraSeconds, (unsigned long long)rep.Work.Polynomials,
               (unsigned long long)rep.Work.CandidateCount, rep.Work.RootsAndBuckets, rep.Work.Sieve, rep.Work.Candidates);
    }
    gmp_randclear(st);
}

// The internal check macro: live (aborting with file, line and condition) in a
// build with ALIQUOT_CHECKS, compiled but never evaluated otherwise; and the
// normal-form predicate it is used with.
#include <gtest/gtest.h>

#include "bigint/BigCheck.h"

TEST(BigCheck, LiveOnlyWithChecks) {
    int evaluated = 0;
    BIG_CHECK(++evaluated > 0);
#ifdef ALIQUOT_CHECKS
    EXPECT_EQ(evaluated, 1);
    EXPECT_DEATH(BIG_CHECK(evaluated == 2), "BigCheckTest.cpp:[0-9]+: check failed: evaluated == 2");
#else
    EXPECT_EQ(evaluated, 0);
    BIG_CHECK(evaluated == 2);   // a no-op
#endif
}

TEST(BigCheck, NormalFormPredicate) {
    struct Case {
        TBigSign sign;
        std::vector<std::uint32_t> digits;
        bool normal;
    };
    const std::vector<Case> cases = {
        {sgnPositive, {1, 0}, true},               // zero
        {sgnNegative, {1, 0}, true},               // negative zero
        {sgnPositive, {2, 5, 7}, true},
        {sgnPositive, {}, false},                  // empty record
        {sgnPositive, {0}, false},                 // count 0
        {sgnPositive, {2, 5, 0}, false},           // high zero digit
        {sgnPositive, {1, 5, 0}, false},           // array longer than count + 1
        {sgnPositive, {2, 5}, false},              // array shorter
        {sgnPositive, {1, 0x80000000u}, false},    // bit 31 set
        {TBigSign(2), {1, 3}, false},              // sign byte other than 0 and 1
    };
    for (const Case& c : cases) {
        TBigInt x;
        x.Sign = c.sign;
        x.Digits = c.digits;
        EXPECT_EQ(bigcheck::IsNormalised(x), c.normal) << ::testing::PrintToString(c.digits);
    }
}

// Decimal and base-2 text.
#include <random>
#include <string>
#include <vector>

#include "tests/support/GmpBridge.h"

namespace {

// Decimal goes through Mpz's own str(); another base is written by mpz_get_str into a buffer sized
// beforehand and then cut to the text's real length.
std::string GmpText(const mpz_t v, int base) {
    Mpz t;
    mpz_set(t.v, v);
    if (base == 10) return t.str();
    // mpz_sizeinbase counts neither a minus sign nor the terminating NUL, so two extra characters
    // leave room for both.
    std::string s(mpz_sizeinbase(v, base) + 2, '\0');
    mpz_get_str(s.data(), base, v);
    // The length stops at the NUL that mpz_get_str wrote. Without the cut, the unused tail would
    // stay in the string and every comparison with a converter's output would fail.
    s.resize(std::char_traits<char>::length(s.c_str()));
    return s;
}

// Returns the exception's message, or, when the text converts after all, a string holding the
// value. That string can't equal an expected message, so the caller's comparison fails and shows
// what was read.
std::string ConvertErrorOf(const std::string& text) {
    TBigInt x;
    try {
        BigFromDecimal(text, x);
    } catch (const EConvertError& e) {
        return e.what();
    }
    return std::string("no error, value ").append(Text(x));
}

}  // namespace

// Text as typed, with the value and sign it reads as ("-0" is a negative zero).
TEST(BigFromDecimal, AcceptedTexts) {
    struct Case {
        const char *text, *value;
    };
    const std::vector<Case> cases = {
        {"276", "276"},      {"-276", "-276"},    {"   276", "276"},   {"+276", "276"},
        {"abc276", "276"},   {"007", "7"},        {"0", "0"},         {"0000", "0"},
        {"-0", "-0"},        {"-000", "-0"},      {"x-15", "-15"},    {"2147483648", "2147483648"},
        {"2147483647", "2147483647"},             {"999999999", "999999999"},
        {"1000000000", "1000000000"},             {"12345678901234567890", "12345678901234567890"},
        {"-0000000000000000000004611686018427387904", "-4611686018427387904"},
    };
    for (const auto& c : cases) {
        TBigInt x = Big("-98765432109876543210987654321");   // stale longer value
        BigFromDecimal(c.text, x);
        EXPECT_EQ(Text(x), c.value) << "'" << c.text << "'";
        EXPECT_TRUE(IsNormalised(x)) << c.text;
    }
}

// The first chunk, counted from the least significant end in fours, that is
// not all decimal digits is the one named.
TEST(BigFromDecimal, ConversionErrorNamesTheFailingChunk) {
    struct Case {
        const char *text, *chunk;
    };
    // Traced examples: "1x20000" splits from the right into "0000", which is fine, and "1x2",
    // which is named. "12345678x" already fails at its last four characters, "678x". One leading
    // minus is taken as the sign, so "--5" names "-5" and "-" leaves an empty chunk. The leading
    // zero of "0x1F" is not part of the named chunk either.
    const std::vector<Case> cases = {
        {"x", "x"},           {"12a4", "12a4"},   {"1x20000", "1x2"}, {"", ""},
        {"-", ""},            {"276 ", "276 "},   {"1 234", " 234"},  {"1-234", "-234"},
        {"--5", "-5"},        {"0x1F", "x1F"},    {"12345678x", "678x"}, {"-+7", "+7"},
        {"99999999999999999999.5", "99.5"},       {"7\t", "7\t"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertErrorOf(c.text), std::string("'").append(c.chunk).append("' is not a valid integer value"))
            << "'" << c.text << "'";
}

TEST(BigToDecimal, Edges) {
    // Runs of zeros inside and at the end of a number must survive: 1000000001000000000 loses
    // digits if a group in the middle is written without its leading zeros.
    const std::vector<const char*> cases = {"0",          "-0",         "10000",      "-276",
                                            "2147483648", "999999999",  "1000000000", "-1000000000000000000",
                                            "1000000001000000000", "4611686018427387904"};
    for (const char* c : cases) {
        std::string s = "stale text that is longer than the result";
        BigToDecimal(Big(c), s);
        EXPECT_EQ(s, c);
    }
}

// Every value in a small range, through both conversions.
TEST(BigDecimal, SmallRangeRoundTrip) {
    // Both outputs are reused for the whole loop, so each conversion must replace the previous
    // sign, digits and text, also where the values pass from -1 to 0.
    TBigInt x;
    std::string s;
    for (long v = -70000; v <= 70000; ++v) {
        const std::string want = std::to_string(v);
        BigFromDecimal(want, x);
        ASSERT_TRUE(IsNormalised(x));
        ASSERT_EQ(Text(x), want);
        BigToDecimal(x, s);
        ASSERT_EQ(s, want);
    }
}

// Random values against GMP's decimal and binary text, both directions.
TEST(BigText, MatchesGmpOnRandomValues) {
    std::mt19937_64 rng(8);
    std::vector<std::uint32_t> sizes;
    for (std::uint32_t n = 1; n <= 40; ++n) sizes.push_back(n);
    sizes.insert(sizes.end(), {150, 333, 700});
    Mpz m;
    TBigInt x;
    std::string s;
    for (std::uint32_t n : sizes)
        for (int rep = 0; rep < 6; ++rep) {
            RandomMagnitude(rng, n, m.v);
            // The parity of rep picks the sign, and rep is also the number of zeros put in front
            // of the text, 0 to 5.
            const TBigSign sign = rep & 1 ? sgnNegative : sgnPositive;
            const TBigInt v = ToBig(m.v, sign);
            std::string dec(sign == sgnNegative ? "-" : "");
            dec.append(GmpText(m.v, 10));
            const std::string bin = GmpText(m.v, 2);

            BigToDecimal(v, s);
            EXPECT_EQ(s, dec) << n;
            // The text is built from the magnitude, without dec's minus, so the result is positive
            // even in the rounds where v is negative.
            BigFromDecimal(std::string(rep, '0') + GmpText(m.v, 10), x);   // leading zeros too
            EXPECT_TRUE(SameAs(x, m.v, sgnPositive)) << n;
            BigFromDecimal(dec, x);
            EXPECT_TRUE(SameAs(x, m.v, sign)) << n;

            BigToBinary(v, s);
            EXPECT_EQ(s, bin) << n;
            BigFromBinary(std::string(rep, '0') + bin, x);
            // Base-2 text carries no sign, so a negative v comes back as its magnitude.
            EXPECT_TRUE(SameAs(x, m.v, sgnPositive)) << n;
        }
}

TEST(BigBinary, Edges) {
    struct Case {
        const char* value;
        const char* bits;
    };
    const std::vector<Case> toCases = {{"0", "0"}, {"-0", "0"}, {"5", "101"}, {"-5", "101"},
                                       {"2147483648", "10000000000000000000000000000000"}};
    for (const auto& c : toCases) {
        std::string s = "stale";
        BigToBinary(Big(c.value), s);
        EXPECT_EQ(s, c.bits) << c.value;
    }

    // The digits are the raw record: the count first, then base-2^31 digits from the lowest up.
    // Thirty-two ones are 2^32 - 1 = 1 * 2^31 + 0x7FFFFFFF, hence {2, 0x7FFFFFFF, 1}; a one and 62
    // zeros are 2^62, hence {3, 0, 0, 1}.
    struct FromCase {
        std::string bits;
        std::vector<std::uint32_t> digits;
    };
    const std::vector<FromCase> fromCases = {
        {"000101", {1, 5}},
        {"0", {1, 0}},
        {"0000", {1, 0}},
        {std::string(32, '1'), {2, 0x7FFFFFFF, 1}},
        {std::string(31, '1'), {1, 0x7FFFFFFF}},
        {"1" + std::string(62, '0'), {3, 0, 0, 1}},
        {"2101", {1, 5}},                        // any character but '1' is a 0 bit
        {"x" + std::string(31, '1'), {1, 0x7FFFFFFF}},   // and cannot leave a high zero digit
        {"", {1, 0}},
    };
    for (const auto& c : fromCases) {
        // A longer negative value beforehand shows that the digits, the count and the sign are all
        // overwritten, also by empty text.
        TBigInt x = Big("-98765432109876543210987654321");
        BigFromBinary(c.bits, x);
        // Comparing whole vectors also checks their length, so no stale digits may remain behind
        // the counted ones.
        EXPECT_EQ(x.Digits, c.digits) << "'" << c.bits << "'";
        EXPECT_EQ(x.Sign, sgnPositive) << "'" << c.bits << "'";
    }
}

// The digit count against GMP's text, on both sides of the 128-bit path's
// bound (four base-2^31 digits, 2^124) and of every power of ten up to 10^45:
// 10^k - 1, 10^k, 10^k + 1, 2^j - 1, 2^j and 2^j + 1, zero, both signs, and
// random values of 1 to 12 digits.
TEST(BigText, DecimalDigitsMatchGmp) {
    std::vector<Mpz> values(1);   // zero
    // base^k - 1, base^k and base^k + 1 for k = 1 .. top
    auto aroundPowers = [&values](unsigned base, unsigned top) {
        for (unsigned k = 1; k <= top; ++k)
            for (int d : {-1, 0, 1}) {
                Mpz v;
                mpz_ui_pow_ui(v.v, base, k);
                if (d < 0) mpz_sub_ui(v.v, v.v, 1);
                if (d > 0) mpz_add_ui(v.v, v.v, 1);
                values.push_back(v);
            }
    };
    aroundPowers(10, 45);
    aroundPowers(2, 160);
    std::mt19937_64 rng(124);
    for (std::uint32_t n = 1; n <= 12; ++n)
        for (int rep = 0; rep < 20; ++rep) {
            Mpz v;
            RandomMagnitude(rng, n, v.v);
            values.push_back(v);
        }
    for (const Mpz& v : values)
        for (const TBigSign sign : {sgnPositive, sgnNegative}) {
            // The text is that of the unsigned value, so its size is the digit count without a
            // minus sign; zero counts as one digit under either sign.
            const std::uint32_t want = static_cast<std::uint32_t>(GmpText(v.v, 10).size());
            ASSERT_EQ(BigDecimalDigits(ToBig(v.v, sign)), want) << v.str() << (sign == sgnNegative ? " negative" : "");
        }
}

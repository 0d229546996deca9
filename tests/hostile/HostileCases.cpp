/*
 * Builds the table of hostile start and count texts, with the memo lines and error text expected
 * for each. Expected terms come from repeating a plain divisor sum from the start value, except
 * for the 5000-digit start, whose single term is too large for 64 bits and comes from a closed
 * formula in GMP. Start and count cases are built as two lists and joined; a short normal run is
 * supplied beside them.
 */
#include "tests/hostile/HostileCases.h"

#include <gmp.h>

#include <cstdint>
#include <string>

namespace {

// s(n) = sigma(n) - n by pairing divisors up to the square root.
std::uint64_t AliquotSum(std::uint64_t n) {
    if (n == 1) return 0;
    std::uint64_t sum = 1;
    // Each d found brings its partner n / d, and an exact square root is counted once: 12 gives 1
    // + (2 + 6) + (3 + 4) = 16, and 9 gives 1 + 3 = 4.
    for (std::uint64_t d = 2; d * d <= n; ++d)
        if (n % d == 0) sum += d + (d * d == n ? 0 : n / d);
    return sum;
}

// The memo of a run from a start value that fits 64 bits: the start line as
// shown, then a term line per step until the count, 1, 0 or the start value.
std::vector<std::string> Run(const std::string& shown, std::uint64_t start, std::int32_t count) {
    std::vector<std::string> lines{"1\t" + shown};
    // Done after the start line is stored, so "00" stays as typed in the memo while the run goes
    // on from 1 and gives 0 as term 2.
    if (start == 0) start = 1;
    std::uint64_t n = start;
    for (std::int32_t term = 2;; ++term) {
        n = AliquotSum(n);
        lines.push_back(std::to_string(term) + "\t" + std::to_string(n));
        // Tested after the line is added, so even a count of -5 yields term 2: from 12 that is the
        // line with 16.
        if (!(term < count && n != 1 && n != 0 && n != start)) break;
    }
    return lines;
}

std::string Rejected(const std::string& chunkShown) {
    return "'" + chunkShown + "' is not a valid integer value";
}

// s(10^k) = (2^(k+1) - 1)(5^(k+1) - 1)/4 - 10^k.
std::string AliquotSumOfPowerOfTen(unsigned long k) {
    mpz_t a, b, n;
    mpz_inits(a, b, n, nullptr);
    mpz_ui_pow_ui(a, 2, k + 1);
    mpz_sub_ui(a, a, 1);
    mpz_ui_pow_ui(b, 5, k + 1);
    mpz_sub_ui(b, b, 1);
    mpz_mul(a, a, b);
    // Exact, because 5^(k+1) - 1 is a multiple of 4. For k = 1: 3 * 24 / 4 = 18, less 10 gives 8 =
    // 1 + 2 + 5.
    mpz_divexact_ui(a, a, 4);
    mpz_ui_pow_ui(n, 10, k);
    mpz_sub(a, a, n);
    // In base 10 mpz_sizeinbase may be one too high, and mpz_get_str wants room for a sign and the
    // terminator; the string is then cut at the first null.
    std::string s(mpz_sizeinbase(a, 10) + 2, '\0');
    mpz_get_str(s.data(), 10, a);
    s.resize(s.find('\0'));
    mpz_clears(a, b, n, nullptr);
    return s;
}

}  // namespace

// FollowUpLines repeats these two values as numbers, so a change here has to be made there too.
const char* const FollowUpStart = "276";
const char* const FollowUpCount = "3";
std::vector<std::string> FollowUpLines() { return Run("276", 276, 3); }

std::vector<THostileCase> HostileCases() {
    const std::string zeros(4998, '0');
    const std::string bigStart = "1" + zeros + "0";  // 10^4999: 5000 digits
    const std::string bigBad = "1" + zeros + "x";    // 5000 characters

    // Start field, with a count of 3 unless the case is about the count.
    std::vector<THostileCase> cases = {
        {"start_empty", "", "3", Run("1", 1, 3), ""},
        {"start_zero", "0", "3", Run("1", 1, 3), ""},
        {"start_minus", "-", "3", Run("1", 1, 3), ""},
        {"start_negative", "-276", "3", Run("1", 1, 3), ""},
        {"start_zeros", "00", "3", Run("00", 0, 3), ""},
        {"start_blank", " ", "3", {"1\t "}, Rejected(" ")},
        {"start_blanks_before", "   276", "3", Run("   276", 276, 3), ""},
        {"start_plus", "+276", "3", Run("+276", 276, 3), ""},
        {"start_plus_minus", "+-5", "3", Run("+-5", 5, 3), ""},
        {"start_double_minus", "--5", "3", Run("1", 1, 3), ""},
        {"start_plus_double_minus", "+--5", "3", {"1\t+--5"}, Rejected("-5")},
        {"start_letters_before", "abc276", "3", Run("abc276", 276, 3), ""},
        {"start_letter_inside", "27a6", "3", {"1\t27a6"}, Rejected("27a6")},
        {"start_letter_at_end", "276a", "3", {"1\t276a"}, Rejected("276a")},
        {"start_blank_at_end", "276 ", "3", {"1\t276 "}, Rejected("276 ")},
        {"start_inner_blank", "1 234", "3", {"1\t1 234"}, Rejected(" 234")},
        {"start_inner_minus", "1-234", "3", {"1\t1-234"}, Rejected("-234")},
        {"start_hex_c", "0x10", "3", {"1\t0x10"}, Rejected("x10")},
        {"start_hex_pascal", "$10", "3", Run("$10", 10, 3), ""},
        {"start_arabic_indic_digits", "\u0662\u0667\u0666", "3", {"1\t???"}, Rejected("?")},
        {"start_fullwidth_digits", "\uFF12\uFF17\uFF16", "3", {"1\t???"}, Rejected("?")},
        {"start_cyrillic_before", "\u0447\u0438\u0441\u043B\u043E276", "3",
         Run("?????276", 276, 3), ""},
        {"start_emoji_inside", "27\U0001F642" "6", "3", {"1\t27?6"}, Rejected("27?6")},
        {"start_latin1_before", "\u00B276", "3", Run("\u00B276", 76, 3), ""},
        {"start_latin1_inside", "27\u00B26", "3", {"1\t27\u00B26"}, Rejected("27\u00B26")},
        {"start_5000_digits", bigStart, "2", {"1\t" + bigStart, "2\t" + AliquotSumOfPowerOfTen(4999)}, ""},
        {"start_5000_with_letter_at_end", bigBad, "3", {"1\t" + bigBad}, Rejected("000x")},
    };

    // Count field, from 12: 12, 16, 15, 9, 4, 3, 1 ends by itself at term 7.
    const std::vector<THostileCase> counts = {
        {"count_empty", "12", "", {}, Rejected("")},
        {"count_blank", "12", " ", {}, Rejected(" ")},
        {"count_blanks_before", "12", "  5", Run("12", 12, 5), ""},
        {"count_plus", "12", "+5", Run("12", 12, 5), ""},
        {"count_leading_zeros", "12", "0005", Run("12", 12, 5), ""},
        {"count_negative", "12", "-5", Run("12", 12, -5), ""},
        {"count_sign_alone", "12", "+", {}, Rejected("+")},
        {"count_minus_alone", "12", "-", {}, Rejected("-")},
        {"count_blank_at_end", "12", "5 ", {}, Rejected("5 ")},
        {"count_letter_at_end", "12", "5a", {}, Rejected("5a")},
        {"count_letter_before", "12", "a5", {}, Rejected("a5")},
        {"count_inner_blank", "12", "1 234", {}, Rejected("1 234")},
        {"count_inner_minus", "12", "1-234", {}, Rejected("1-234")},
        {"count_hex_c", "12", "0x10", {}, Rejected("0x10")},
        {"count_hex_pascal", "12", "$10", {}, Rejected("$10")},
        {"count_arabic_indic_digit", "12", "\u0665", {}, Rejected("?")},
        {"count_fullwidth_digit", "12", "\uFF15", {}, Rejected("?")},
        {"count_int32_max", "12", "2147483647", Run("12", 12, 2147483647), ""},
        {"count_int32_min", "12", "-2147483648", Run("12", 12, -2147483647 - 1), ""},
        {"count_above_int32", "12", "2147483648", {}, Rejected("2147483648")},
        {"count_below_int32", "12", "-2147483649", {}, Rejected("-2147483649")},
        {"count_wraps_to_5_in_32_bits", "12", "4294967301", {}, Rejected("4294967301")},
        {"count_twenty_digits", "12", "99999999999999999999", {}, Rejected("99999999999999999999")},
    };
    // Names must stay unique across both lists, since they become the names of parameterised
    // tests; the start_ and count_ prefixes keep them apart.
    cases.insert(cases.end(), counts.begin(), counts.end());
    return cases;
}

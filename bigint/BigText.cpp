// Decimal and base-2 text of TBigInt values.
//
// Reading decimal text cuts it into four-character chunks from the least
// significant end and checks them in that order; the first chunk that is not
// made of decimal digits alone is the one the conversion error names (so
// "1x20000" names "1x2"). Only once every chunk is known to be good is the
// value built, nine decimal digits per pass of a multiply-add over the
// output's digits. Writing decimal text divides by 10^9 and emits nine digits
// per remainder; both directions take time quadratic in the length.
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "bigint/BigDigits.h"
#include "bigint/BigLimbs.h"
#include "bigint/BigInt.h"

using namespace bigdigits;

EConvertError::EConvertError(const std::string& text)
    : std::runtime_error("'" + text + "' is not a valid integer value") {}

namespace {

constexpr std::uint32_t kDecBase = 1000000000u;   // 10^9 < 2^31
constexpr std::uint32_t kDecDigits = 9;

bool IsDecimalDigit(char ch) { return ch >= '0' && ch <= '9'; }

std::uint32_t ParseDigits(const char* p, std::size_t len) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < len; ++i) v = v * 10 + std::uint32_t(p[i] - '0');
    return v;
}

}  // namespace

// Leading characters that are neither '-' nor a digit are skipped (never the
// last one), then one '-' gives a negative result (also for zero: "-0" is a
// negative zero), then leading zeros are skipped (never the last character).
// An empty remainder converts as an empty chunk and fails. x is left
// untouched when the text is rejected.
void BigFromDecimal(const std::string& s, TBigInt& x) {
    const std::size_t end = s.size();
    std::size_t p = 0;
    while (end - p >= 2 && s[p] != '-' && !IsDecimalDigit(s[p])) ++p;
    const bool negative = p < end && s[p] == '-';
    if (negative) ++p;
    while (end - p >= 2 && s[p] == '0') ++p;
    if (p == end) throw EConvertError("");

    for (std::size_t stop = end; stop > p;) {
        const std::size_t start = stop - p > 4 ? stop - 4 : p;
        for (std::size_t i = start; i < stop; ++i)
            if (!IsDecimalDigit(s[i])) throw EConvertError(s.substr(start, stop - start));
        stop = start;
    }

    // len decimal digits need at most len * log2(10) + 1 bits; 3.33 > log2(10).
    const std::size_t len = end - p;
    const std::size_t maxDigits = (len * 333 / 100 + 1) / kBits + 2;
    x.Digits.resize(maxDigits + 1);
    std::uint32_t* d = x.Digits.data();
    std::uint32_t n = 1;
    d[1] = 0;
    std::size_t group = len % kDecDigits;
    if (group == 0) group = kDecDigits;
    for (std::size_t q = p; q < end; q += group, group = kDecDigits) {
        std::uint64_t carry = ParseDigits(s.data() + q, group);
        for (std::uint32_t i = 1; i <= n; ++i) {
            const std::uint64_t t = std::uint64_t(d[i]) * kDecBase + carry;   // < 2^61
            d[i] = std::uint32_t(t) & kMask;
            carry = t >> kBits;
        }
        while (carry != 0) {
            d[++n] = std::uint32_t(carry) & kMask;
            carry >>= kBits;
        }
    }
    x.Sign = negative ? sgnNegative : sgnPositive;
    Trim(x, n);
}

// Repeated division of a scratch copy of the magnitude by 10^9; the
// remainders are the nine-digit groups of the text, least significant first.
// The scratch buffers keep their capacity across calls.
// Up to four digits (below 2^124 < 10^38) |x| fits a 128-bit word and is
// counted there, without the text: the splitters ask this of every piece.
std::uint32_t BigDecimalDigits(const TBigInt& x) {
    const std::uint32_t count = x.Digits[0];
    if (count <= 4) {
        biglimbs::DLimb value = 0;
        for (std::uint32_t i = count; i >= 1; --i) value = (value << biglimbs::kDigitBits) | x.Digits[i];
        // 10^38 < 2^128: no power here overflows
        std::uint32_t digits = 1;
        for (biglimbs::DLimb power = 10; value >= power; power *= 10) ++digits;
        return digits;
    }
    std::string text;
    BigToDecimal(x, text);
    return static_cast<std::uint32_t>(text.size() - (text[0] == '-' ? 1 : 0));
}

void BigToDecimal(const TBigInt& x, std::string& s) {
    thread_local std::vector<std::uint32_t> work;
    thread_local std::vector<std::uint32_t> groups;
    std::uint32_t n = x.Digits[0];
    work.assign(x.Digits.begin() + 1, x.Digits.begin() + n + 1);
    while (n > 1 && work[n - 1] == 0) --n;
    groups.clear();
    std::uint32_t* w = work.data();
    while (n > 1 || w[0] != 0) {
        std::uint64_t rem = 0;
        for (std::uint32_t i = n; i-- > 0;) {
            const std::uint64_t t = (rem << kBits) | w[i];
            w[i] = std::uint32_t(t / kDecBase);
            rem = t % kDecBase;
        }
        groups.push_back(std::uint32_t(rem));
        if (w[n - 1] == 0 && n > 1) --n;
    }
    if (groups.empty()) groups.push_back(0);

    char head[16];
    const auto res = std::to_chars(head, head + sizeof head, groups.back());
    const std::size_t headLen = std::size_t(res.ptr - head);
    const std::size_t neg = x.Sign == sgnNegative ? 1 : 0;
    s.resize(neg + headLen + (groups.size() - 1) * kDecDigits);
    char* out = s.data();
    if (neg) *out++ = '-';
    for (std::size_t i = 0; i < headLen; ++i) *out++ = head[i];
    for (std::size_t g = groups.size() - 1; g-- > 0;) {
        std::uint32_t v = groups[g];
        for (std::uint32_t i = kDecDigits; i-- > 0;) {
            out[i] = char('0' + v % 10);
            v /= 10;
        }
        out += kDecDigits;
    }
}

// Bits are read from the end of the text, 31 to a digit; any character other
// than '1' is a 0 bit. Leading '0' characters are skipped, and the result is
// trimmed as well, so other leading characters cannot leave a high zero digit.
// An empty text gives zero.
void BigFromBinary(const std::string& s, TBigInt& x) {
    std::size_t p = 0;
    const std::size_t end = s.size();
    while (end - p > 1 && s[p] == '0') ++p;
    const std::size_t len = end - p;
    const std::uint32_t n = len == 0 ? 1 : std::uint32_t((len + kBits - 1) / kBits);
    x.Digits.resize(n + 1);
    std::uint32_t* d = x.Digits.data();
    const char* c = s.data();
    std::size_t q = end;
    for (std::uint32_t i = 1; i <= n; ++i) {
        std::uint32_t word = 0;
        for (std::uint32_t bit = 0; bit < kBits && q > p; ++bit) word |= std::uint32_t(c[--q] == '1') << bit;
        d[i] = word;
    }
    x.Sign = sgnPositive;
    Trim(x, n);
}

// The magnitude's bits, most significant first, without leading zeros.
void BigToBinary(const TBigInt& x, std::string& s) {
    std::uint32_t n = x.Digits[0];
    const std::uint32_t* d = x.Digits.data();
    while (n > 1 && d[n] == 0) --n;
    if (d[n] == 0) {
        s.assign(1, '0');
        return;
    }
    std::uint32_t topBits = 0;
    while (topBits < kBits && (d[n] >> topBits) != 0) ++topBits;
    s.resize(std::size_t(n - 1) * kBits + topBits);
    char* out = s.data() + s.size();
    for (std::uint32_t i = 1; i <= n; ++i) {
        const std::uint32_t bits = i == n ? topBits : kBits;
        for (std::uint32_t b = 0; b < bits; ++b) *--out = char('0' + ((d[i] >> b) & 1u));
    }
}

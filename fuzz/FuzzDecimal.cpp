// Fuzz target for the decimal reader. For every byte string, BigFromDecimal
// either
//   - yields a normalised value whose decimal text reads back to the same
//     value (sign included, so a negative zero survives the round trip), or
//   - throws EConvertError naming one chunk of the text in its message.
// Besides that, whatever the reader's treatment of odd chunks, a text whose
// significant part is plain decimal digits must give exactly those digits, and
// an empty significant part must fail with an empty chunk.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "bigint/BigInt.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& text) {
    std::fprintf(stderr, "decimal reader fault: %s (input of %zu bytes)\n", what, text.size());
    std::abort();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(const std::string& s) {
    for (char c : s)
        if (!IsDigit(c)) return false;
    return true;
}

bool IsNormalised(const TBigInt& x) {
    if (x.Digits.empty()) return false;
    std::uint32_t n = x.Digits[0];
    if (n < 1 || x.Digits.size() != std::size_t(n) + 1) return false;
    for (std::uint32_t i = 1; i <= n; ++i)
        if (x.Digits[i] >= (1u << 31)) return false;
    return n == 1 || x.Digits[n] != 0;
}

// The text as the reader sees it after its prefix rules: leading characters
// that are neither '-' nor a digit dropped (never the last one), one '-' taken
// as the sign, then leading zeros dropped (never the last character).
struct Significant {
    bool negative = false;
    std::string body;
};

Significant SignificantPart(const std::string& s) {
    Significant r;
    std::size_t i = 0;
    while (s.size() - i >= 2 && s[i] != '-' && !IsDigit(s[i])) ++i;
    if (i < s.size() && s[i] == '-') {
        r.negative = true;
        ++i;
    }
    while (s.size() - i >= 2 && s[i] == '0') ++i;
    r.body = s.substr(i);
    return r;
}

// The four-character chunks of the body, least significant first; the most
// significant one holds the 1 to 4 characters that are left over.
std::vector<std::string> Chunks(const std::string& body) {
    std::vector<std::string> chunks;
    std::size_t end = body.size();
    while (end > 4) {
        chunks.push_back(body.substr(end - 4, 4));
        end -= 4;
    }
    chunks.push_back(body.substr(0, end));
    return chunks;
}

// The message as what() hands it over: a C string, so a chunk holding a NUL
// byte shows only up to that byte.
std::string MessageFor(const std::string& chunk) {
    std::string m = "'" + chunk + "' is not a valid integer value";
    return m.substr(0, m.find('\0'));
}

void CheckError(const std::string& text, const Significant& sig, const std::string& message) {
    if (sig.body.empty()) {
        if (message != MessageFor("")) Fail("empty text must name an empty chunk", text);
        return;
    }
    if (AllDigits(sig.body)) Fail("plain decimal digits were rejected", text);
    // The chunk named must be one of the text's chunks, and one that is not
    // plain digits (those always convert).
    for (const std::string& c : Chunks(sig.body))
        if (!AllDigits(c) && message == MessageFor(c)) return;
    Fail("error names no failing chunk of the text", text);
}

void CheckValue(const std::string& text, const Significant& sig, const TBigInt& x) {
    if (!IsNormalised(x)) Fail("result not normalised", text);
    if (x.Sign != (sig.negative ? sgnNegative : sgnPositive)) Fail("wrong sign", text);

    std::string dec;
    BigToDecimal(x, dec);
    std::size_t start = (!dec.empty() && dec[0] == '-') ? 1 : 0;
    if (start != (x.Sign == sgnNegative ? 1u : 0u)) Fail("decimal text carries the wrong sign", text);
    std::string digits = dec.substr(start);
    if (digits.empty() || !AllDigits(digits) || (digits.size() > 1 && digits[0] == '0'))
        Fail("decimal text is not canonical", text);

    if (AllDigits(sig.body) && digits != sig.body) Fail("value differs from the digits read", text);
    // Every chunk that converts stands for at most as many decimal digits as
    // it has characters; more means a chunk value escaped 0..9999.
    if (digits.size() > sig.body.size()) Fail("value has more digits than the text", text);

    TBigInt y;
    try {
        BigFromDecimal(dec, y);
    } catch (const EConvertError&) {
        Fail("decimal text of a value does not read back", text);
    }
    if (y.Sign != x.Sign || y.Digits != x.Digits) Fail("round trip changed the value", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Significant sig = SignificantPart(text);
    TBigInt x;
    try {
        BigFromDecimal(text, x);
    } catch (const EConvertError& e) {
        CheckError(text, sig, e.what());
        return 0;
    }
    if (sig.body.empty()) Fail("empty text was accepted", text);
    CheckValue(text, sig, x);
    return 0;
}

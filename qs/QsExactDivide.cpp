#include "qs/QsExactDivide.h"

std::uint32_t QsInverse31(std::uint32_t p) {
    std::uint32_t inv = p;   // p * p = 1 mod 8: three bits, doubled by each step
    for (int k = 0; k < 4; ++k) inv *= 2 - p * inv;
    return inv & 0x7fffffffu;
}

bool QsDivideExact(const TBigInt& x, std::uint32_t p, std::uint32_t inverse31, TBigInt& q) {
    constexpr std::uint32_t Mask = 0x7fffffffu;
    const std::uint32_t n = x.Digits[0];
    const std::uint32_t* d = x.Digits.data();
    q.Digits.resize(n + 1);
    std::uint32_t* out = q.Digits.data();
    // p * digit + carry - d_i is a multiple of 2^31 in [0, p * 2^31): the
    // next carry is below p
    std::uint64_t carry = 0;
    for (std::uint32_t i = 1; i <= n; ++i) {
        const std::uint32_t t = static_cast<std::uint32_t>(d[i] - carry);
        const std::uint32_t digit = (t * inverse31) & Mask;
        out[i] = digit;
        carry = (static_cast<std::uint64_t>(digit) * p + carry - d[i]) >> 31;
    }
    if (carry != 0) return false;
    std::uint32_t m = n;
    while (m > 1 && out[m] == 0) --m;
    out[0] = m;
    q.Digits.resize(m + 1);
    q.Sign = sgnPositive;
    return true;
}

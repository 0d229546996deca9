#include "cli/FlintBridge.h"

#include <gmp.h>

void FmpzFromBig(const TBigInt& x, fmpz_t out) {
    mpz_t z;
    mpz_init(z);
    // Least significant word first, native byte order, one nail bit per word.
    mpz_import(z, x.Digits[0], -1, sizeof(std::uint32_t), 0, 1, x.Digits.data() + 1);
    if (x.Sign == sgnNegative) mpz_neg(z, z);
    fmpz_set_mpz(out, z);
    mpz_clear(z);
}

void BigFromFmpz(const fmpz_t x, TBigInt& out) {
    mpz_t z;
    mpz_init(z);
    fmpz_get_mpz(z, x);
    out.Sign = mpz_sgn(z) < 0 ? sgnNegative : sgnPositive;
    const std::size_t words = (mpz_sizeinbase(z, 2) + 30) / 31;
    out.Digits.assign(words + 1, 0);
    std::size_t written = 0;
    if (mpz_sgn(z) != 0) mpz_export(out.Digits.data() + 1, &written, -1, sizeof(std::uint32_t), 0, 1, z);
    // mpz_sizeinbase is exact in base 2, so written == words; zero is one digit 0.
    out.Digits.resize((written == 0 ? 1 : written) + 1);
    out.Digits[0] = static_cast<std::uint32_t>(written == 0 ? 1 : written);
    mpz_clear(z);
}

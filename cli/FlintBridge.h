// TBigInt and FLINT's fmpz, converted through GMP's word import and export:
// a TBigInt digit is a 32-bit word whose top bit is a nail, so the digit
// array goes across as it stands, without a decimal round trip.
// Only the fast stage and its tests see FLINT.
#pragma once

#include <flint/fmpz.h>

#include "bigint/BigInt.h"

void FmpzFromBig(const TBigInt& x, fmpz_t out);
void BigFromFmpz(const fmpz_t x, TBigInt& out);

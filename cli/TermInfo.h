// What --info tells of a term: its digit count and its driver or guide, as
// tab-separated columns ("5\tguide 2^2", "73\tdriver 2^3 * 3 * 5",
// "41\tnone" for an odd term).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "bigint/BigInt.h"
#include "run/TermFactors.h"

std::string TermInfoColumns(const TBigInt& value, const TTermFactors& factors);

// In .elf modes the lines stay clean: "index\tdigits\tdriver" on err.
void ShowInfo(std::FILE* err, std::int64_t index, const TBigInt& value, const TTermFactors& factors);

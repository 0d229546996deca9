// From a dependency to a congruence of squares X^2 = Y^2 (mod N), and the
// integer square root the splitter needs for square inputs.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "bigint/BigInt.h"
#include "qs/QsGather.h"
#include "qs/QsTeam.h"

// X = prod Y_r, Y = sqrt(prod of the relations' values) over every relation
// of the dependency's units (a relation met twice counts twice), both mod N.
// False when some exponent is odd (the units do not form a dependency), and
// when poll (asked every few hundred steps, if given) answers true.
bool QsCongruence(const TQsGather& g, const TQsFactorBase& fb, const std::vector<std::vector<std::uint32_t>>& units,
                  const std::vector<std::uint32_t>& dependency, TBigInt& x, TBigInt& y,
                  const std::function<bool()>& poll = nullptr);

// The same, X's product shared by the team: the dependency's relations in
// slices, each slice's product mod N made by whichever thread takes it, then
// the slices' products by the caller. poll is asked on the caller's thread
// only (between its slices and in the serial steps).
bool QsCongruence(const TQsGather& g, const TQsFactorBase& fb, const std::vector<std::vector<std::uint32_t>>& units,
                  const std::vector<std::uint32_t>& dependency, TBigInt& x, TBigInt& y, TTeam& team,
                  const std::function<bool()>& poll = nullptr);

// floor(sqrt(n)) for n >= 0 (Newton's iteration from above).
void QsIntegerSqrt(const TBigInt& n, TBigInt& root);

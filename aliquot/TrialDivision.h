#pragma once
#include <cstdint>

#include "bigint/BigInt.h"
#include "run/RunState.h"

// out := 1 + p + ... + p^e = (p^(e+1) - 1) / (p - 1); p > 1, e >= 1.
void PrimePowerSum(const TBigInt& p, std::int32_t e, TBigInt& out);

// Divides 2 and every odd prime up to 9973 out of run.Cofactor (not 0),
// multiplying run.SigmaProduct by each prime-power sum.
void TrialDivision(TSequenceRun& run);

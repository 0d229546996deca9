#pragma once
#include <cstdint>

#include "bigint/BigInt.h"
#include "ui/RunState.h"

// Pollard's rho in Brent's form on N (odd, composite, no prime factor up to
// 10000): x -> x^2 + c mod N, differences multiplied in batches of up to 1024
// steps, one gcd per batch, a progress point (pump, Label2, Stopped) at every
// 8th batch. On a factor g: N := N / g, "g, " appended to run.DivisorList,
// run.Factor := g. On an abort Stopped is True and N is unchanged.
void FindFactorRho(TBigInt& N, std::int32_t& counter, TBigInt& c, TSequenceRun& run, TWindowOps& ui);

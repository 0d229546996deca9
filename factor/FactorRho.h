#pragma once
#include <cstdint>

#include "bigint/BigInt.h"
#include "run/EngineHost.h"
#include "run/RunState.h"

// What one search call ended with.
enum TRhoOutcome : std::uint8_t {
    roFactor,       // a divisor g of N with 1 < g < N (not necessarily prime)
    roJudgedPrime,  // N passed the search's own probable-prime test and is confirmed prime; nothing searched
    roAborted,      // the host asked the run to end at a checkpoint
};

// Pollard's rho in Brent's form on N (odd, composite, no prime factor up to
// 10000): x -> x^2 + c mod N, differences multiplied in batches of up to 1024
// steps, one gcd per batch. Every 8th batch is a progress point (a host
// checkpoint showing the batch count); the skip phase of a stage has a
// checkpoint without a value every 8 * 1024 steps, so even the longest
// stages stay abortable.
//
// N is only read. counter is the batch count of the current attempt; c is
// raised by one after each attempt that found only N. On roFactor, factor
// receives g; on any other outcome factor is untouched.
TRhoOutcome SearchFactorRho(const TBigInt& N, std::int32_t& counter, TBigInt& c, TBigInt& factor,
                            TEngineHost& host);

// For tests: start the stages at another length (a power of two; every real
// search starts at 1), and see how many steps of the sequence the search had
// made at each checkpoint.
struct TRhoTrace {
    std::int32_t firstStageLength = 1;
    std::int64_t steps = 0;  // steps made so far, updated before every checkpoint
};
TRhoOutcome SearchFactorRho(const TBigInt& N, std::int32_t& counter, TBigInt& c, TBigInt& factor,
                            TEngineHost& host, TRhoTrace& trace);

// The search with its effects on the run: on a factor g, N := N / g, g
// added to run.Factors once, run.Factor := g. On an abort or a prime
// verdict N, the list and Factor are unchanged. An empty N is left alone,
// counter included.
TRhoOutcome FindFactorRho(TBigInt& N, std::int32_t& counter, TBigInt& c, TSequenceRun& run, TEngineHost& host);

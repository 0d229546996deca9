// Stage 1 of eight curves at once, one curve per vector lane
// (ecm/EcmLaneArith.h), then each curve's stage 2 on its own. The lanes
// share N and the stage-1 bits, so all eight take the same steps; only
// sigma differs. The AVX-512 IFMA engine runs where the processor has it;
// the portable engine runs the same steps on plain words (for the tests,
// and any machine: there the one-curve path is faster and is what the
// splitter uses).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "bigint/BigInt.h"
#include "ecm/EcmLaneArith.h"
#include "ecm/EcmPlan.h"
#include "ecm/EcmStages.h"

namespace elliptic {

const TLaneEngine& PortableLaneEngine();
const TLaneEngine& IfmaLaneEngine();   // call only where EcmHasIfma()

// The processor has AVX-512F and IFMA (asked once).
bool EcmHasIfma();

// 52-bit limbs for N, or 0 when N is too long for the lanes.
std::size_t EcmLaneLimbs(const TEcmModulus& mod);

// Curves sigmas[0 .. count), 1 <= count <= kLanes, N of at most
// kLaneMaxLimbs lane limbs: outcomes[k] and, on a factor, factors[k] as
// EcmRunCurve gives them for sigmas[k] (a stop makes every unfinished
// curve coStopped).
void EcmRunCurvesInLanes(const TEcmModulus& mod, const TEcmPlan& plan, const std::uint64_t* sigmas, std::size_t count,
                         const TLaneEngine& engine, const std::atomic<bool>* stop, TCurveOutcome* outcomes,
                         TBigInt* factors, TCurveTrace* trace = nullptr);

}  // namespace elliptic

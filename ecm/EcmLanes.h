// Eight curves at once, one curve per vector lane (ecm/EcmLaneArith.h),
// through both stages. The lanes share N, the stage-1 bits and the stage-2
// table, so all eight take the same steps; only sigma differs. Between
// blocks of stage 1 and in the middle of stage 2 each lane's inversion is
// taken on its own, on TBigInt. The AVX-512 IFMA engine runs where the processor has it;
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

// Ladder steps of stage 1 between looks at `stop` (a relaxed load, free
// beside eight curves' steps): about 30 us at 60 digits, so that a stop
// (the first find of a call) ends every worker's curves soon after.
constexpr std::size_t kEcmLaneStopSteps = 64;

const TLaneEngine& PortableLaneEngine();
const TLaneEngine& IfmaLaneEngine();   // call only where EcmHasIfma()

// The processor has AVX-512F and IFMA (asked once).
bool EcmHasIfma();

// 52-bit limbs for N, or 0 when N is too long for the lanes.
std::size_t EcmLaneLimbs(const TEcmModulus& mod);

// Curves sigmas[0 .. count), 1 <= count <= kLanes, N of at most
// kLaneMaxLimbs lane limbs: outcomes[k] and, on a factor, factors[k] as
// EcmRunCurve gives them for sigmas[k] (a stop makes every unfinished
// curve coStopped). Stop is looked at every kEcmLaneStopSteps ladder steps,
// every 64 multiples of stage 2's baby steps and every 4 giant steps. With firstEnds, the first factor any lane finds (at the end
// of a stage-1 block, of stage 1, or of a chunk of stage 2) ends the others
// too, coStopped: a caller that wants one factor does not wait for the rest
// of the batch.
void EcmRunCurvesInLanes(const TEcmModulus& mod, const TEcmPlan& plan, const std::uint64_t* sigmas, std::size_t count,
                         const TLaneEngine& engine, const std::atomic<bool>* stop, TCurveOutcome* outcomes,
                         TBigInt* factors, TCurveTrace* trace = nullptr, bool firstEnds = false);

}  // namespace elliptic

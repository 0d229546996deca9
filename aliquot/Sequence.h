#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "aliquot/CofactorCompletion.h"
#include "run/EngineHost.h"
#include "run/RunState.h"

// The second stage of a term's divisor sum: finish factoring run.Cofactor
// after trial division, entering every prime into DivisorList and
// SigmaProduct. Returns false when the run was asked to end (the stage has
// written its abort lines). CompleteCofactor is the engine's own; a front end
// may bring another that keeps the same contract.
using TCofactorStage = std::function<bool(TSequenceRun& run, TEngineHost& host)>;

// One step of the sequence: the term in run.Cofactor is factored, first by
// trial division, then by the stage. On true, run.SigmaProduct holds
// s(term) = sigma(term) - term, run.TermCopy the term and run.DivisorList its
// primes; on false the step was aborted.
bool ComputeNextTerm(TSequenceRun& run, TEngineHost& host, const TCofactorStage& stage);

// One run: the start line, then one term line (and, when the host wants them,
// a divisor line) per term until the count, a term 1, 0 or the start value,
// or an abort. A start text that does not convert raises EConvertError after
// the start line.
void RunSequence(TEngineHost& host, const std::string& StartText, std::int32_t TermCount);
void RunSequence(TEngineHost& host, const std::string& StartText, std::int32_t TermCount,
                 const TCofactorStage& stage);

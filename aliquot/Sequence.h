#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "aliquot/CofactorCompletion.h"
#include "aliquot/CycleWatch.h"
#include "run/DivisorList.h"
#include "run/EngineHost.h"
#include "run/RunState.h"

// The second stage of a term's divisor sum: finish factoring run.Cofactor
// after trial division, entering every prime into run.Factors and
// SigmaProduct. Returns false when the run was asked to end (the stage has
// written its abort lines). CompleteCofactor is the engine's own; the fast
// stage (aliquot/FactorPlan.h) keeps the same contract.
using TCofactorStage = std::function<bool(TSequenceRun& run, TEngineHost& host)>;

// One step of the sequence: the term in run.Cofactor is factored, first by
// trial division, then by the stage. On true, run.SigmaProduct holds
// s(term) = sigma(term) - term, run.TermCopy the term and run.Factors its
// primes; on false the step was aborted.
bool ComputeNextTerm(TSequenceRun& run, TEngineHost& host, const TCofactorStage& stage);

// The value a start text stands for: its magnitude, and 0 taken as 1 (a step
// needs a term that is not 0). Throws EConvertError for a text that is not an
// integer.
void StartValueFromText(const std::string& text, TBigInt& value);

// Whether the sequence has ended at this term: at 1 or 0, or, for any term
// after the first (number > 1), back at the start value.
bool EndsSequence(const TBigInt& term, std::int64_t number, const TBigInt& start);

// A front end as the sequence loop sees it: the engine host, and what the loop
// tells it of each term.
class TSequenceHost : public TEngineHost {
public:
    // A step completed: run.TermCopy is the term it factored (number
    // run.TermNumber - 1), run.Factors its primes and run.SigmaProduct the
    // next term (number run.TermNumber). The engine's own lines by default:
    // the divisor line when the host wants it, then the term line.
    virtual void TermDone(const TSequenceRun& run) {
        if (WantsDivisorLines()) AppendLine("Primteiler " + DivisorList(run.Factors));
        std::string text;
        BigToDecimal(run.SigmaProduct, text);
        AppendLine(std::to_string(run.TermNumber) + "\t" + text);
    }
    // Whether a term equal to an earlier one ends the run (a cycle).
    virtual bool StopsOnCycle() { return false; }
    // The run ends at term number repeat, which equals term number first.
    virtual void CycleFound(std::int64_t /*first*/, std::int64_t /*repeat*/) {}
};

// How far a run goes, beyond the rules every run has (a term 1 or 0, back at
// the start, a cycle when the host stops on one, an abort).
struct TSequenceCourse {
    // No step after the term of this number is reached (at least one step
    // runs).
    std::int64_t LastNumber = 0;
    // One more step on the term the run ends at (not on 0), for a host that
    // writes every term with its factors.
    bool FactorLastTerm = false;
};

// The sequence loop. run.StartValue is the sequence's first term and
// run.Cofactor the term the run begins at, numbered run.TermNumber - 1;
// seen holds the terms before it when the host stops on cycles. After every
// step the host gets one checkpoint. A run that begins after the first term
// at a term that ends the sequence only makes its final step.
void RunTerms(TSequenceHost& host, TSequenceRun& run, const TCofactorStage& stage,
              const TSequenceCourse& course, TCycleWatch& seen);

// One run: the start line, then one term line (and, when the host wants them,
// a divisor line) per term until the count, a term 1, 0 or the start value,
// or an abort. A start text that does not convert raises EConvertError after
// the start line.
void RunSequence(TEngineHost& host, const std::string& StartText, std::int32_t TermCount);
void RunSequence(TEngineHost& host, const std::string& StartText, std::int32_t TermCount,
                 const TCofactorStage& stage);
void RunSequence(TSequenceHost& host, const std::string& StartText, std::int32_t TermCount,
                 const TCofactorStage& stage);

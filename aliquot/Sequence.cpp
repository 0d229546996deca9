#include "aliquot/Sequence.h"

#include <string>

#include "aliquot/SmallValue.h"
#include "aliquot/TrialDivision.h"

bool ComputeNextTerm(TSequenceRun& run, TEngineHost& host, const TCofactorStage& stage) {
    run.DivisorList.clear();
    SetSmall(run.SigmaProduct, 1);
    BigCopy(run.Cofactor, run.TermCopy);
    TrialDivision(run);
    if (!stage(run, host)) return false;
    BigSub(run.SigmaProduct, run.TermCopy, run.SigmaProduct);
    return true;
}

void RunSequence(TEngineHost& host, const std::string& StartText, std::int32_t TermCount) {
    RunSequence(host, StartText, TermCount, CompleteCofactor);
}

// Term 1 is the start text as given; each later term is s(n) = sigma(n) - n of
// the one before. After every term the host gets one checkpoint, and the run
// goes on while fewer terms than the count are shown, the term is neither 1,
// 0 nor the start value, and no abort has been asked for. At least one step
// runs.
//
// Everything of the run lives in the local record, so it is released on every
// way out, the conversion error of the start text included.
void RunSequence(TEngineHost& host, const std::string& StartText, std::int32_t TermCount,
                 const TCofactorStage& stage) {
    TSequenceRun run;
    TBigInt one, zero;
    SetSmall(one, 1);
    SetSmall(zero, 0);
    std::string text;

    run.TermCount = TermCount;
    run.TermNumber = 1;
    host.AppendLine("1\t" + StartText);
    run.TermNumber = 2;

    BigFromDecimal(StartText, run.StartValue);
    BigAbs(run.StartValue);
    // A start such as "00" parses to zero; a step needs a term that is not 0.
    if (BigCompareAbs(run.StartValue, zero) == crEqual) SetSmall(run.StartValue, 1);
    BigCopy(run.StartValue, run.Cofactor);

    for (;;) {
        // A click taken by the click handler's own pump, before the run's
        // first checkpoint, has already asked the run to end: the step still
        // runs (trial division has no checkpoint) but its term is dropped.
        const bool completed = ComputeNextTerm(run, host, stage) && !Stopped;
        if (completed) {
            if (host.WantsDivisorLines()) host.AppendLine("Primteiler " + run.DivisorList);
            BigToDecimal(run.SigmaProduct, text);
            host.AppendLine(std::to_string(run.TermNumber) + "\t" + text);
            ++run.TermNumber;
            BigCopy(run.SigmaProduct, run.Cofactor);
        }
        const bool stop = host.Checkpoint();

        if (!(run.TermNumber - 1 < run.TermCount)) break;
        if (BigCompareAbs(run.Cofactor, one) == crEqual) break;
        if (BigCompareAbs(run.Cofactor, zero) == crEqual) break;
        if (BigCompareAbs(run.Cofactor, run.StartValue) == crEqual) break;
        if (stop || !completed) break;
    }
}

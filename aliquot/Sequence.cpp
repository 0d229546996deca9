#include "aliquot/Sequence.h"

#include <string>

#include "aliquot/CofactorCompletion.h"
#include "aliquot/SmallValue.h"
#include "aliquot/TrialDivision.h"

// Term 1 is the start text as given; each later term is s(n) = sigma(n) - n of
// the one before. After every term the window gets one pump, and the run goes
// on while fewer terms than the count are shown, the term is neither 1, 0 nor
// the start value, and no abort has been asked for. At least one step runs.
//
// Everything of the run lives in the local record, so it is released on every
// way out, the conversion error of the start text included.
void RunSequence(TWindowOps& ui, const std::string& StartText, std::int32_t TermCount) {
    TSequenceRun run;
    TBigInt one, zero;
    SetSmall(one, 1);
    SetSmall(zero, 0);
    std::string text;

    run.TermCount = TermCount;
    run.TermNumber = 1;
    ui.AppendLine("1\t" + StartText);
    run.TermNumber = 2;

    BigFromDecimal(StartText, run.StartValue);
    BigAbs(run.StartValue);
    // A start such as "00" parses to zero; a step needs a term that is not 0.
    if (BigCompareAbs(run.StartValue, zero) == crEqual) SetSmall(run.StartValue, 1);
    BigCopy(run.StartValue, run.Cofactor);

    for (;;) {
        run.DivisorList.clear();
        SetSmall(run.SigmaProduct, 1);
        BigCopy(run.Cofactor, run.TermCopy);
        TrialDivision(run);
        CompleteCofactor(run, ui);

        if (!Stopped) {
            BigSub(run.SigmaProduct, run.TermCopy, run.SigmaProduct);
            if (ui.CheckBox1Checked()) ui.AppendLine("Primteiler " + run.DivisorList);
            BigToDecimal(run.SigmaProduct, text);
            ui.AppendLine(std::to_string(run.TermNumber) + "\t" + text);
            ++run.TermNumber;
            BigCopy(run.SigmaProduct, run.Cofactor);
        }
        ui.ProcessMessages();

        if (!(run.TermNumber - 1 < run.TermCount)) break;
        if (BigCompareAbs(run.Cofactor, one) == crEqual) break;
        if (BigCompareAbs(run.Cofactor, zero) == crEqual) break;
        if (BigCompareAbs(run.Cofactor, run.StartValue) == crEqual) break;
        if (Stopped) break;
    }
}

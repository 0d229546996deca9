#include "aliquot/Sequence.h"

#include <string>

#include "aliquot/SmallValue.h"
#include "aliquot/TrialDivision.h"

namespace {

// A plain engine host as a sequence host with the engine's own lines.
class TLinesHost : public TSequenceHost {
public:
    explicit TLinesHost(TEngineHost& host) : host_(host) {}
    bool Checkpoint() override { return host_.Checkpoint(); }
    bool Checkpoint(std::int32_t progress) override { return host_.Checkpoint(progress); }
    void AppendLine(const std::string& line) override { host_.AppendLine(line); }
    bool WantsDivisorLines() override { return host_.WantsDivisorLines(); }

private:
    TEngineHost& host_;
};

}  // namespace

bool ComputeNextTerm(TSequenceRun& run, TEngineHost& host, const TCofactorStage& stage) {
    run.Factors.clear();
    SetSmall(run.SigmaProduct, 1);
    BigCopy(run.Cofactor, run.TermCopy);
    TrialDivision(run);
    if (!stage(run, host)) return false;
    BigSub(run.SigmaProduct, run.TermCopy, run.SigmaProduct);
    return true;
}

void StartValueFromText(const std::string& text, TBigInt& value) {
    BigFromDecimal(text, value);
    BigAbs(value);
    if (BigIsZero(value)) SetSmall(value, 1);
}

bool EndsSequence(const TBigInt& term, std::int64_t number, const TBigInt& start) {
    return BigIsOne(term) || BigIsZero(term) || (number > 1 && BigCompareAbs(term, start) == crEqual);
}

// A click taken by the click handler's own pump, before the run's first
// checkpoint, has already asked the run to end: the step still runs (trial
// division has no checkpoint) but its term is dropped.
void RunTerms(TSequenceHost& host, TSequenceRun& run, const TCofactorStage& stage,
              const TSequenceCourse& course, TCycleWatch& seen) {
    std::string text;
    std::int64_t cycleFirst = 0, cycleAt = 0;  // cycleAt > 0: the run ends at a repeat
    // Records the term now in run.Cofactor; true when it ends the sequence.
    auto ends = [&](std::int64_t number) {
        if (host.StopsOnCycle()) {
            BigToDecimal(run.Cofactor, text);
            if (seen.Add(text, number, cycleFirst)) cycleAt = number;
        }
        return cycleAt != 0 || EndsSequence(run.Cofactor, number, run.StartValue);
    };

    std::int64_t number = run.TermNumber - 1;
    const bool endedBefore = ends(number) && number > 1;
    bool final = course.FactorLastTerm && (endedBefore || number >= course.LastNumber);
    for (;;) {
        const bool completed = ComputeNextTerm(run, host, stage) && !Stopped;
        bool ended = false;
        if (completed) {
            host.TermDone(run);
            ++run.TermNumber;
            BigCopy(run.SigmaProduct, run.Cofactor);
            ++number;
            if (final) {
                if (cycleAt != 0) host.CycleFound(cycleFirst, cycleAt);
            } else {
                ended = ends(number);
                if (cycleAt != 0 && !course.FactorLastTerm) host.CycleFound(cycleFirst, cycleAt);
            }
        }
        const bool stop = host.Checkpoint();
        if (final || stop || !completed) break;
        if (ended || number >= course.LastNumber) {
            if (!course.FactorLastTerm || BigIsZero(run.Cofactor)) break;
            final = true;
        }
    }
}

void RunSequence(TEngineHost& host, const std::string& StartText, std::int32_t TermCount) {
    RunSequence(host, StartText, TermCount, CompleteCofactor);
}

void RunSequence(TEngineHost& host, const std::string& StartText, std::int32_t TermCount,
                 const TCofactorStage& stage) {
    TLinesHost lines(host);
    RunSequence(lines, StartText, TermCount, stage);
}

// Term 1 is the start text as given; each later term is s(n) = sigma(n) - n of
// the one before. The run goes on while fewer terms than the count are shown.
//
// Everything of the run lives in the local record, so it is released on every
// way out, the conversion error of the start text included.
void RunSequence(TSequenceHost& host, const std::string& StartText, std::int32_t TermCount,
                 const TCofactorStage& stage) {
    TSequenceRun run;
    run.TermCount = TermCount;
    run.TermNumber = 1;
    host.AppendLine("1\t" + StartText);
    run.TermNumber = 2;

    StartValueFromText(StartText, run.StartValue);
    BigCopy(run.StartValue, run.Cofactor);
    TSequenceCourse course;
    course.LastNumber = TermCount;
    TCycleWatch seen;
    RunTerms(host, run, stage, course, seen);
}

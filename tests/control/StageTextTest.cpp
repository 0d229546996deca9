// The fast mode's stage texts: each stage's label and line, the sieve's
// percentage at its edges (nothing needed yet, exactly all, past all).
#include <gtest/gtest.h>

#include "control/StageText.h"

namespace {

// The fields a stage does not use are filled in all the same, so a text that wrongly showed them
// would differ from the expected one. The elapsed 3.46 must come out rounded as 3.5.
TSplitProgress Progress(TSplitProgress::TStage stage, std::uint64_t relations = 0, std::uint64_t needed = 0) {
    TSplitProgress p;
    p.Stage = stage;
    p.Digits = 52;
    p.B1 = 11000;
    p.Curves = 40;
    p.Relations = relations;
    p.RelationsNeeded = needed;
    p.Elapsed = 3.46;
    return p;
}

// The percentage is cut, not rounded: 2099 of 2100 is 99.95 and shows 99, so 100 appears only when
// the sieve has enough. With 0 needed it is 0 without a division, and 2500 of 2100 is held at 100,
// while the line still gives the true counts.
TEST(StageText, LabelAndLineForEachStage) {
    const struct {
        TSplitProgress progress;
        const char* label;
        const char* line;
    } cases[] = {
        {Progress(TSplitProgress::stCurves), "ECM 52", "52 digits: curves at B1=11000, 40 done, 3.5 s"},
        {Progress(TSplitProgress::stSieve, 1281, 2100), "Sieb 52 61 %", "52 digits: sieve, 1281 of 2100 relations, 3.5 s"},
        {Progress(TSplitProgress::stSieve, 0, 0), "Sieb 52 0 %", "52 digits: sieve, 0 of 0 relations, 3.5 s"},
        {Progress(TSplitProgress::stSieve, 2099, 2100), "Sieb 52 99 %", "52 digits: sieve, 2099 of 2100 relations, 3.5 s"},
        {Progress(TSplitProgress::stSieve, 2100, 2100), "Sieb 52 100 %", "52 digits: sieve, 2100 of 2100 relations, 3.5 s"},
        {Progress(TSplitProgress::stSieve, 2500, 2100), "Sieb 52 100 %", "52 digits: sieve, 2500 of 2100 relations, 3.5 s"},
        {Progress(TSplitProgress::stAlgebra), "Matrix 52", "52 digits: linear algebra, 3.5 s"},
        {Progress(TSplitProgress::stRho), "Rho 52", "52 digits: rho, 3.5 s"},
        {Progress(TSplitProgress::stWaiting), "", "52 digits: waiting, 3.5 s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StageLabel(c.progress), c.label);
        EXPECT_EQ(StageProgressText(c.progress), c.line);
    }
}

}  // namespace

/*
 * Formats a term's digit count, taken from the length of its decimal text, and its driver label.
 */
#include "cli/TermInfo.h"

#include "aliquot/Driver.h"

std::string TermInfoColumns(const TBigInt& value, const TTermFactors& factors) {
    std::string text;
    BigToDecimal(value, text);
    std::string columns = std::to_string(text.size());
    columns += '\t';
    return columns + DriverLabel(DriverOf(factors));
}

void ShowInfo(std::FILE* err, std::int64_t index, const TBigInt& value, const TTermFactors& factors) {
    std::fprintf(err, "%lld\t%s\n", static_cast<long long>(index), TermInfoColumns(value, factors).c_str());
    // Flushing makes each line visible at once, even when err is a buffered file.
    std::fflush(err);
}

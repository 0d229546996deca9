// Fuzz target for the .elf reader. For every byte string, CheckElfText ends
// (no crash, no hang: every number is bounded before arithmetic) and:
//   - a refusal names a line of the text, a column within that line (or 0),
//     and a reason;
//   - an accepted text has one term per line, each value s of the one
//     before, and reads back as the same terms when written in this
//     program's own spacing;
//   - the verdict does not depend on the spacing or the line ends: blanks
//     turned into tabs, LF into CRLF, give the same verdict, line and terms.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/ElfFile.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& text) {
    std::fprintf(stderr, ".elf reader fault: %s (input of %zu bytes)\n", what, text.size());
    std::abort();
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> Terms(const TElfCheck& check) {
    std::vector<std::string> terms;
    for (const TElfTerm& t : check.terms) {
        std::string value;
        BigToDecimal(t.Value, value);
        terms.push_back(t.Complete ? FormatElfLine(t) : std::to_string(t.Index) + " . " + value + " =");
    }
    return terms;
}

void SameVerdict(const TElfCheck& a, const TElfCheck& b, const char* what, const std::string& text) {
    if (a.ok != b.ok || a.badLine != b.badLine) Fail(what, text);
    if (a.ok && Terms(a) != Terms(b)) Fail(what, text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    TElfCheckOptions options;
    options.testPrimes = size < 600;  // prime tests of the longest numbers would slow every run
    const TElfCheck check = CheckElfText(text, options);
    const std::vector<std::string> lines = SplitLines(text);

    if (!check.ok) {
        if (check.interrupted) Fail("interrupted without a stop request", text);
        if (check.badLine < 1 || check.badLine > lines.size()) Fail("the bad line is not a line of the text", text);
        if (check.badColumn > lines[check.badLine - 1].size() + 1) Fail("the bad column is past the line", text);
        if (check.reason.empty()) Fail("a refusal without a reason", text);
    } else {
        if (check.terms.size() != lines.size()) Fail("not one term per line", text);
        for (std::size_t i = 0; i < check.terms.size(); ++i) {
            const TElfTerm& t = check.terms[i];
            if (!t.Complete && i + 1 != check.terms.size()) Fail("an incomplete line before the last", text);
            if (i > 0) {
                TBigInt s;
                AliquotFromFactors(check.terms[i - 1], s);
                if (BigCompareAbs(s, t.Value) != crEqual) Fail("a value that is not s of the line before", text);
                if (t.Index != check.terms[i - 1].Index + 1) Fail("indices not consecutive", text);
            }
        }
        std::string own;
        for (const std::string& line : Terms(check)) own += line + "\n";
        SameVerdict(check, CheckElfText(own, options), "the own spacing reads back differently", text);
    }

    // Blanks as tabs, LF as CRLF: the same verdict.
    std::string tabs = text, crlf;
    for (char& c : tabs)
        if (c == ' ') c = '\t';
    for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    if (text.find('\r') == std::string::npos) SameVerdict(check, CheckElfText(crlf, options), "CRLF changes the verdict", text);
    SameVerdict(check, CheckElfText(tabs, options), "tabs change the verdict", text);
    return 0;
}

/*
 * Turns the words of the command line into a TPlotOptions in one left-to-right pass, then checks
 * that the result is usable as a whole. Nothing is printed or thrown: a problem is recorded as
 * text in usageError, and the first one found is kept. Whether a file exists or can be read is not
 * looked at here.
 */
#include "plot/PlotArguments.h"

#include <cctype>

const char* const PlotUsage =
    "usage: aliquot-plot FILE.elf... -o OUT.svg|OUT.png\n"
    "\n"
    "Draws the digit count of each term against its index, one line per .elf\n"
    "file, with a legend naming each sequence's start and a ring on every term\n"
    "whose driver or guide differs from the term before. The files are read as\n"
    "aliquot-cli --resume reads them (any blanks, CRLF, any first index, an\n"
    "incomplete last line), with their form and arithmetic checked but no\n"
    "primality test.\n"
    "\n"
    "  -o OUT       write the picture to OUT: SVG for .svg, PNG for .png\n"
    "  --help       show this text\n"
    "  --version    show the program's version\n"
    "\n"
    "Exit status: 0 when the picture is written, 1 when it could not be\n"
    "written, 2 when a file is refused, 64 for an unusable command line.\n";

TPlotOptions ParsePlotArguments(const std::vector<std::string>& arguments) {
    TPlotOptions options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        // A lone "-" and an empty word are too short to be options, so they count as files, as
        // does everything after "--".
        if (optionsEnded || a.size() < 2 || a[0] != '-') {
            options.files.push_back(a);
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "-o" || a == "--output") {
            if (i + 1 == arguments.size() || arguments[i + 1].empty()) {
                if (options.usageError.empty()) options.usageError = a + " needs a file name";
            } else {
                // The next word is taken whatever it looks like, so "-o -x.svg" writes to
                // "-x.svg"; a repeated -o replaces the earlier name.
                options.output = arguments[++i];
            }
        } else if (a == "--help" || a == "-h") {
            options.help = true;
        } else if (a == "--version") {
            options.version = true;
        } else if (options.usageError.empty()) {
            options.usageError = "unknown option '" + a + "'";
        }
    }
    // A request for help or the version needs neither files nor output, so the checks below are
    // skipped.
    if (options.help || options.version || !options.usageError.empty()) return options;
    if (options.files.empty()) {
        options.usageError = "no .elf file given";
    } else if (options.output.empty()) {
        options.usageError = "no output given (-o OUT.svg or -o OUT.png)";
    } else {
        const std::string& o = options.output;
        // The length test comes first because o.size() - s.size() would wrap around for a shorter
        // name. Only the name is lowered, so suffixes must be passed in lower case; "A.SVG"
        // passes.
        auto endsWith = [&](const char* suffix) {
            const std::string s = suffix;
            if (o.size() < s.size()) return false;
            for (std::size_t k = 0; k < s.size(); ++k)
                if (std::tolower(static_cast<unsigned char>(o[o.size() - s.size() + k])) != s[k]) return false;
            return true;
        };
        if (!endsWith(".svg") && !endsWith(".png")) options.usageError = "the output must end in .svg or .png";
    }
    return options;
}

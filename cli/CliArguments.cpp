#include "cli/CliArguments.h"

const char* const CliUsage =
    "usage: aliquot-cli [--divisors] [--progress] [--] START COUNT\n"
    "\n"
    "Prints the aliquot sequence from START, COUNT terms at most, one line per\n"
    "term: the term number, a tab, the term. START and COUNT are read exactly as\n"
    "the window's two fields read them.\n"
    "\n"
    "  --divisors   before each term, a line \"Primteiler \" with the prime\n"
    "               divisors of the term before it\n"
    "  --progress   show the factor search's batch count on standard error\n"
    "  --help       show this text\n"
    "  --           end of options: START or COUNT may then begin with '-'\n"
    "\n"
    "Ctrl-C asks the run to end at its next checkpoint, as the window's abort\n"
    "button does. Exit status: 0 when the run ended, 2 when START or COUNT is\n"
    "not an integer, 64 for an unusable command line.\n";

TCliOptions ParseCliArguments(const std::vector<std::string>& arguments) {
    TCliOptions options;
    std::vector<std::string> texts;
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            texts.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--divisors") {
            options.divisors = true;
        } else if (argument == "--progress") {
            options.progress = true;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (options.usageError.empty()) {
            options.usageError = "unknown option '" + argument + "' (use -- before a text that begins with '-')";
        }
    }
    if (options.help || !options.usageError.empty()) return options;
    if (texts.size() != 2) {
        options.usageError = "expected START and COUNT, got " + std::to_string(texts.size()) +
                             (texts.size() == 1 ? " text" : " texts");
        return options;
    }
    options.startText = texts[0];
    options.countText = texts[1];
    return options;
}

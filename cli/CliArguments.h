// The command line of the terminal front end:
//   aliquot-cli [--divisors] [--progress] [--] START COUNT
// Options may stand anywhere before "--"; after it every argument is a text,
// so that START and COUNT may begin with '-'. A lone "-" is a text too.
#pragma once

#include <string>
#include <vector>

struct TCliOptions {
    bool divisors = false;  // the "Teiler" check box, ticked for the whole run
    bool progress = false;  // show the progress label's updates on standard error
    bool help = false;
    std::string startText;  // as typed, UTF-8
    std::string countText;
    std::string usageError;  // empty when the command line is usable
};

TCliOptions ParseCliArguments(const std::vector<std::string>& arguments);  // without argv[0]

extern const char* const CliUsage;

// Exit statuses besides 0 (a run that ended by itself or through Ctrl-C).
constexpr int CliExitConversionError = 2;
constexpr int CliExitUsage = 64;

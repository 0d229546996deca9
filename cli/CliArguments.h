// The command line of the terminal front end:
//   aliquot-cli [--divisors] [--progress] [--fast] [--threads N] [--elf] [--stop-on-cycle] [--info] [--] START COUNT
//   aliquot-cli [--progress] [--fast] [--threads N] [--stop-on-cycle] [--info] --resume FILE [START] COUNT
//   aliquot-cli --help | --version
// Options may stand anywhere before "--"; after it every argument is a text,
// so that START and COUNT may begin with '-'. A lone "-" is a text too.
// --resume takes the argument after it as the file name, --threads its count.
#pragma once

#include <string>
#include <vector>

struct TCliOptions {
    bool divisors = false;  // the "Teiler" check box, ticked for the whole run
    bool progress = false;  // show the progress label's updates on standard error
    bool fast = false;         // the fast mode's factoring plan as the cofactor stage
    unsigned threads = 0;      // the plan's worker threads; 0: every core
    bool elf = false;          // .elf lines instead of the memo's lines
    bool stopOnCycle = false;  // end when a term repeats any earlier one
    bool info = false;         // each term's digit count and driver or guide
    std::string resumeFile;    // non-empty: continue this .elf file (implies elf)
    bool hasStart = true;      // false: --resume with COUNT alone
    bool help = false;
    bool version = false;   // --version: the program's name and version, nothing else
    std::string startText;  // as typed, UTF-8
    std::string countText;
    std::string usageError;  // empty when the command line is usable
};

TCliOptions ParseCliArguments(const std::vector<std::string>& arguments);  // without argv[0]

extern const char* const CliUsage;
extern const char* const CliVersion;  // "aliquot-cli 1.0.0\n"

// Exit statuses besides 0 (a run that ended by itself). A run ended by a
// signal exits with 128 + its number: 130 for SIGINT, 143 for SIGTERM.
constexpr int CliExitWriteError = 1;
constexpr int CliExitConversionError = 2;  // also a refused .elf file
constexpr int CliExitUsage = 64;
constexpr int CliExitSignalBase = 128;

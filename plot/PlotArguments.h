// The command line of the plot program:
//   aliquot-plot FILE.elf... -o OUT.svg|OUT.png
//   aliquot-plot --help | --version
#pragma once

#include <string>
#include <vector>

struct TPlotOptions {
    std::vector<std::string> files;
    std::string output;
    bool help = false;
    bool version = false;
    std::string usageError;  // empty when the command line is usable
};

TPlotOptions ParsePlotArguments(const std::vector<std::string>& arguments);  // without argv[0]

extern const char* const PlotUsage;

constexpr int PlotExitWriteError = 1;
constexpr int PlotExitRefusedFile = 2;
constexpr int PlotExitUsage = 64;

// aliquot-plot: digit counts of .elf files against their indices, as SVG or
// PNG. See PlotUsage for the command line.
#include <QGuiApplication>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/ElfRead.h"
#include "plot/PlotArguments.h"
#include "plot/PlotData.h"
#include "plot/PlotRender.h"

namespace {

// Qt's notes about the session (no XDG_RUNTIME_DIR, no display) are not the
// program's business; its errors are.
void KeepQtQuiet(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "aliquot-plot: %s\n", message.toLocal8Bit().constData());
}

}  // namespace

int main(int argc, char* argv[]) {
    const TPlotOptions options = ParsePlotArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (options.help) {
        std::fputs(PlotUsage, stdout);
        return std::fflush(stdout) == 0 ? 0 : PlotExitWriteError;
    }
    if (options.version) {
        std::printf("aliquot-plot %s\n", ALIQUOT_VERSION);
        return std::fflush(stdout) == 0 ? 0 : PlotExitWriteError;
    }
    if (!options.usageError.empty()) {
        std::fprintf(stderr, "aliquot-plot: %s\n%s", options.usageError.c_str(), PlotUsage);
        return PlotExitUsage;
    }

    std::vector<TPlotSeries> series;
    TElfCheckOptions check;
    check.testPrimes = false;
    for (const std::string& file : options.files) {
        const TElfRead read = ReadElfPath(file, check);
        if (read.Status != TElfReadStatus::Ok) {
            std::fprintf(stderr, "aliquot-plot: %s\n", read.Message.c_str());
            return PlotExitRefusedFile;
        }
        if (read.Check.terms.empty()) {
            std::fprintf(stderr, "aliquot-plot: %s holds no terms\n", file.c_str());
            return PlotExitRefusedFile;
        }
        series.push_back(SeriesFromTerms(read.Check.terms));
    }

    // Drawing needs no display: without a platform named, use the one that
    // renders off screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(KeepQtQuiet);
    QGuiApplication application(argc, argv);
    std::string error;
    if (!WritePlot(options.output, TPlotSize{}, series, error)) {
        std::fprintf(stderr, "aliquot-plot: %s\n", error.c_str());
        return PlotExitWriteError;
    }
    return 0;
}

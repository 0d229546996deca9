// aliquot-plot: one point per term of each file in the SVG it writes, a ring
// where the driver or guide changes, the PNG it writes, and its refusals.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QImage>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/ElfFile.h"
#include "plot/PlotData.h"
#include "tests/cli/CliProcess.h"
#include "tests/support/TempDirTest.h"
#include "tests/support/TextFiles.h"

namespace {

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

TCliResult RunPlot(const std::vector<std::string>& args) { return RunProgram(ALIQUOT_PLOT, args); }

struct TPoint {
    double x, y;
};

// Every polyline of an SVG, its points in order.
std::vector<std::vector<TPoint>> Polylines(const std::string& svg) {
    std::vector<std::vector<TPoint>> lines;
    for (std::size_t at = svg.find("<polyline"); at != std::string::npos; at = svg.find("<polyline", at + 1)) {
        const std::size_t begin = svg.find("points=\"", at) + 8, end = svg.find('"', begin);
        std::istringstream points(svg.substr(begin, end - begin));
        std::vector<TPoint> line;
        for (std::string pair; points >> pair;) {
            const std::size_t comma = pair.find(',');
            line.push_back(TPoint{std::stod(pair.substr(0, comma)), std::stod(pair.substr(comma + 1))});
        }
        lines.push_back(line);
    }
    return lines;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class Plot : public TTempDirTest {
protected:
    Plot() : TTempDirTest("plot-test") {}
    // An .elf file of START's first COUNT terms, by aliquot-cli.
    std::string ElfFile(const std::string& start, int count) {
        const std::string path = dir + "/" + start + ".elf";
        WriteFile(path, RunCli({"--elf", start, std::to_string(count)}).out);
        return path;
    }
};

// The grid and the ticks are lines of two points; each file is one polyline
// with a point per term, in the order the files were named, left to right,
// higher for more digits.
TEST_F(Plot, TheSvgHoldsOnePointPerTermOfEachFile) {
    const struct {
        const char* start;
        int count;
    } files[] = {{"276", 120}, {"552", 45}, {"564", 80}, {"1248", 3}};
    std::vector<std::string> args;
    std::vector<std::vector<int>> digits;
    for (const auto& f : files) {
        args.push_back(ElfFile(f.start, f.count));
        const TElfCheck check = CheckElfText(ReadFile(args.back()));
        ASSERT_TRUE(check.ok);
        digits.emplace_back();
        for (const TElfTerm& t : check.terms) {
            std::string d;
            BigToDecimal(t.Value, d);
            digits.back().push_back(static_cast<int>(d.size()));
        }
    }
    args.insert(args.end(), {"-o", dir + "/out.svg"});
    const TCliResult got = RunPlot(args);
    ASSERT_EQ(got.exitStatus, 0) << got.err;
    EXPECT_EQ(got.err, "");
    std::vector<std::vector<TPoint>> series;
    for (const auto& line : Polylines(ReadFile(dir + "/out.svg")))
        if (line.size() > 2) series.push_back(line);
    ASSERT_EQ(series.size(), 4u);
    for (std::size_t i = 0; i < series.size(); ++i) {
        ASSERT_EQ(series[i].size(), digits[i].size()) << files[i].start;
        for (std::size_t k = 1; k < series[i].size(); ++k) {
            EXPECT_GT(series[i][k].x, series[i][k - 1].x) << files[i].start << " " << k;
            const int more = digits[i][k] - digits[i][k - 1];
            if (more > 0) {
                EXPECT_LT(series[i][k].y, series[i][k - 1].y) << files[i].start << " " << k;
            } else if (more == 0) {
                EXPECT_DOUBLE_EQ(series[i][k].y, series[i][k - 1].y) << files[i].start << " " << k;
            } else {
                EXPECT_GT(series[i][k].y, series[i][k - 1].y) << files[i].start << " " << k;
            }
        }
    }
    // The same index is the same x in every line.
    EXPECT_DOUBLE_EQ(series[0][2].x, series[3][2].x);
    EXPECT_DOUBLE_EQ(series[1][44].x, series[2][44].x);
}

// 276's first nine terms: 276 and 396 carry the guide 2^2, 696 the guide
// 2^3 * 3, 1104 and 1872 the guide 2^4, 3770, 3790 and 3050 the guide 2,
// 2716 the driver 2^2 * 7: four changes, and the legend's ring.
TEST_F(Plot, RingsMarkTheTermsWhereTheDriverChanges) {
    const std::string file = ElfFile("276", 9);
    ASSERT_EQ(RunPlot({file, "-o", dir + "/out.svg"}).exitStatus, 0);
    EXPECT_EQ(Count(ReadFile(dir + "/out.svg"), "<circle"), 4u + 1u);

    const TElfCheck check = CheckElfText(ReadFile(file));
    const TPlotSeries series = SeriesFromTerms(check.terms);
    EXPECT_EQ(series.Label, "276  (9 terms)");
    EXPECT_EQ(series.DriverChanges, (std::vector<std::size_t>{2, 3, 5, 8}));
    EXPECT_EQ(series.DriverLabels,
              (std::vector<std::string>{"guide 2^3 * 3", "guide 2^4", "guide 2", "driver 2^2 * 7"}));
}

// A file that starts later and ends in an incomplete line: a point for every
// term, the start named with its index, no driver for the incomplete term.
TEST_F(Plot, SeriesOfAFileFromLaterWithAnIncompleteLastLine) {
    const TElfCheck check =
        CheckElfText("8 . 2716 = 2^2 * 7 * 97\n9 . 2772 = 2^2 * 3^2 * 7 * 11\n10 . 5964 = C4\n");
    ASSERT_TRUE(check.ok) << check.reason;
    const TPlotSeries series = SeriesFromTerms(check.terms);
    EXPECT_EQ(series.Label, "from index 8: 2716  (3 terms)");
    ASSERT_EQ(series.Points.size(), 3u);
    EXPECT_EQ(series.Points[2].Index, 10);
    EXPECT_EQ(series.Points[2].Digits, 4);
    EXPECT_TRUE(series.DriverChanges.empty());
}

TEST_F(Plot, ThePngHasTheSizeAndIsNotBlank) {
    const std::string file = ElfFile("276", 60);
    const TCliResult got = RunPlot({file, "-o", dir + "/out.png"});
    ASSERT_EQ(got.exitStatus, 0) << got.err;
    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(dir + "/out.png"), "PNG"));
    EXPECT_EQ(image.width(), 1200);
    EXPECT_EQ(image.height(), 700);
    std::size_t white = 0, total = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4, ++total)
            if (image.pixel(x, y) == qRgb(255, 255, 255)) ++white;
    EXPECT_LT(white, total);       // something is drawn
    EXPECT_GT(white, total / 2);   // and it is a plot, not a filled area
}

// Refused input: nothing is written. Each status as documented.
TEST_F(Plot, RefusalsWriteNothing) {
    const std::string bad = dir + "/bad.elf", out = dir + "/out.svg";
    WriteFile(bad, "0 . 276 = 2^2 * 3 * 23\n1 . 396 = 2^2 * 3^2 * 12a\n");
    TCliResult got = RunPlot({bad, "-o", out});
    EXPECT_EQ(got.exitStatus, 2);
    EXPECT_EQ(got.err, "aliquot-plot: " + bad + ":2:23: expected a prime factor, found \"12a\"\n");
    EXPECT_FALSE(Exists(out));

    got = RunPlot({"/dev/zero", "-o", out});
    EXPECT_EQ(got.exitStatus, 2);
    EXPECT_EQ(got.err, "aliquot-plot: /dev/zero: not a regular file (a character device); only .elf files are read\n");
    WriteFile(bad, "");
    EXPECT_EQ(RunPlot({bad, "-o", out}).exitStatus, 2);
    EXPECT_FALSE(Exists(out));

    const std::string good = ElfFile("276", 5);
    EXPECT_EQ(RunPlot({good, "-o", dir + "/no/such/dir/out.svg"}).exitStatus, 1);
    EXPECT_EQ(RunPlot({good, "-o", dir + "/no/such/dir/out.png"}).exitStatus, 1);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {good}, {"-o", out}, {good, "-o", dir + "/out.jpg"}, {good, "-o"}, {good, "--bogus", "-o", out}}) {
        got = RunPlot(args);
        EXPECT_EQ(got.exitStatus, 64) << args.size();
        EXPECT_NE(got.err.find("usage: aliquot-plot"), std::string::npos);
    }
    EXPECT_FALSE(Exists(out));
    got = RunPlot({"--version"});
    EXPECT_EQ(got.exitStatus, 0);
    EXPECT_EQ(got.out, std::string("aliquot-plot ") + ALIQUOT_VERSION + "\n");
}

}  // namespace

// The picture: each series' digit count against its index as one line,
// labelled axes with round ticks, a legend with each sequence's start, and a
// ring on each term where the driver or guide changes. Drawn with QPainter
// on any paint device; SVG through QSvgGenerator, PNG through QImage.
#pragma once

#include <string>
#include <vector>

#include "plot/PlotData.h"

class QPainter;

struct TPlotSize {
    int Width = 1200;
    int Height = 700;
};

void DrawPlot(QPainter& painter, const TPlotSize& size, const std::vector<TPlotSeries>& series);

// Writes the plot to path, as SVG when it ends in ".svg", as PNG when it ends
// in ".png". On false, error says why.
bool WritePlot(const std::string& path, const TPlotSize& size, const std::vector<TPlotSeries>& series,
               std::string& error);

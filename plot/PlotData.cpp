/*
 * Reduces the terms of one file to what is drawn: a label, a digit count per term and the places
 * where the driver label changes.
 */
#include "plot/PlotData.h"

TPlotSeries SeriesFromTerms(const std::vector<TElfTerm>& terms) {
    TPlotSeries series;
    if (terms.empty()) return series;
    std::string text;
    BigToDecimal(terms.front().Value, text);
    series.Label = terms.front().Index == 0 ? text : "from index " + std::to_string(terms.front().Index) + ": " + text;
    series.Label += "  (" + std::to_string(terms.size()) + (terms.size() == 1 ? " term)" : " terms)");
    std::string before;
    bool haveBefore = false;
    for (const TElfTerm& term : terms) {
        BigToDecimal(term.Value, text);
        series.Points.push_back(TPlotPoint{term.Index, static_cast<std::int32_t>(text.size())});
        if (!term.Complete) {
            // Forgetting the label means the next complete term has nothing to be compared with
            // and gets no ring.
            haveBefore = false;
            continue;
        }
        const std::string label = DriverLabel(DriverOf(term.Factors));
        if (haveBefore && label != before) {
            // The term's point was just added, so it is the last one.
            series.DriverChanges.push_back(series.Points.size() - 1);
            series.DriverLabels.push_back(label);
        }
        before = label;
        haveBefore = true;
    }
    return series;
}

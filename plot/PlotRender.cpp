/*
 * Draws any number of series into one chart and saves it as SVG or PNG. WritePlot picks the paint
 * device from the file name's ending and hands a painter on it to DrawPlot, so both formats share
 * the same drawing code. DrawPlot first derives the axis ranges from all points, then paints from
 * back to front: grid, axis texts, lines with their rings, and the legend on top.
 */
#include "plot/PlotRender.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>

namespace {

// Colours that stay apart for the usual handful of files, and on grey.
const QColor Palette[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
                          QColor(0xff, 0x7f, 0x0e), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                          QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf)};

// A tick step of 1, 2 or 5 times a power of ten giving at most about
// `count` steps over span.
double NiceStep(double span, int count) {
    // For a span of 669 and a count of 10, raw is 66.9 and power 10; 10, 20 and 50 are too small,
    // so the step is 100. Steps below 1 are raised to 1, since the tick numbers are rounded to
    // integers and would otherwise repeat.
    const double raw = std::max(span, 1.0) / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw) return std::max(1.0, m * power);
    // Reached only if rounding in log10 or pow leaves ten times the power just below raw.
    return std::max(1.0, 10 * power);
}

QString Number(double v) { return QString::number(static_cast<long long>(std::llround(v))); }

}  // namespace

void DrawPlot(QPainter& painter, const TPlotSize& size, const std::vector<TPlotSeries>& series) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(QRectF(0, 0, size.Width, size.Height), Qt::white);

    // These ranges stand when there are no points at all. The first point replaces both x limits,
    // so a file starting at a late index is not stretched back to 0, while y starts at 0
    // throughout.
    double xMin = 0, xMax = 1, yMax = 1;
    bool first = true;
    for (const TPlotSeries& s : series)
        for (const TPlotPoint& p : s.Points) {
            const double x = static_cast<double>(p.Index);
            xMin = first ? x : std::min(xMin, x);
            xMax = first ? x : std::max(xMax, x);
            yMax = std::max(yMax, static_cast<double>(p.Digits));
            first = false;
        }
    // A single index would give a width of zero, by which toX divides.
    if (xMax <= xMin) xMax = xMin + 1;
    const double xStep = NiceStep(xMax - xMin, 10), yStep = NiceStep(yMax, 8);
    // The limits move outwards to whole steps, so that ticks fall on both ends of the frame: 85
    // digits give a y step of 20 and a top of 100.
    xMin = std::floor(xMin / xStep) * xStep;
    xMax = std::ceil(xMax / xStep) * xStep;
    yMax = std::ceil(yMax / yStep) * yStep;

    QFont font = painter.font();
    font.setPixelSize(13);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    // The margins leave room for the tick numbers and axis names at the left and below, and for
    // the title above.
    const QRectF area(78, 46, size.Width - 78 - 28, size.Height - 46 - 64);
    auto toX = [&](double index) { return area.left() + (index - xMin) / (xMax - xMin) * area.width(); };
    // Painter coordinates grow downwards, hence the subtraction from the bottom edge.
    auto toY = [&](double digits) { return area.bottom() - digits / yMax * area.height(); };

    // Grid, ticks and their numbers.
    painter.setPen(QPen(QColor(0xe4, 0xe4, 0xe4), 1));
    // The extra half step keeps the last line at xMax even if the repeated additions round
    // slightly upwards.
    for (double x = xMin; x <= xMax + xStep / 2; x += xStep) painter.drawLine(QPointF(toX(x), area.top()), QPointF(toX(x), area.bottom()));
    for (double y = 0; y <= yMax + yStep / 2; y += yStep) painter.drawLine(QPointF(area.left(), toY(y)), QPointF(area.right(), toY(y)));
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(area);
    for (double x = xMin; x <= xMax + xStep / 2; x += xStep) {
        painter.drawLine(QPointF(toX(x), area.bottom()), QPointF(toX(x), area.bottom() + 5));
        const QString text = Number(x);
        painter.drawText(QPointF(toX(x) - metrics.horizontalAdvance(text) / 2, area.bottom() + 8 + metrics.ascent()), text);
    }
    for (double y = 0; y <= yMax + yStep / 2; y += yStep) {
        painter.drawLine(QPointF(area.left() - 5, toY(y)), QPointF(area.left(), toY(y)));
        const QString text = Number(y);
        painter.drawText(QPointF(area.left() - 9 - metrics.horizontalAdvance(text), toY(y) + metrics.ascent() / 2 - 1), text);
    }

    // Axis names and the title.
    QFont bold = font;
    bold.setPixelSize(15);
    bold.setBold(true);
    painter.setFont(bold);
    const QFontMetricsF boldMetrics(bold);
    const QString title = "Aliquot sequences: digits of each term";
    painter.drawText(QPointF(area.center().x() - boldMetrics.horizontalAdvance(title) / 2, 28), title);
    painter.setFont(font);
    const QString xName = "index", yName = "digits";
    painter.drawText(QPointF(area.center().x() - metrics.horizontalAdvance(xName) / 2, size.Height - 16), xName);
    painter.save();
    // After the turn by -90 degrees text runs upwards, so it starts half its width below the
    // middle of the axis. The save and restore keep the turn from affecting what is drawn later.
    painter.translate(22, area.center().y() + metrics.horizontalAdvance(yName) / 2);
    painter.rotate(-90);
    painter.drawText(QPointF(0, 0), yName);
    painter.restore();

    // The lines, then the rings where the driver changes, inside the frame.
    painter.save();
    // The clip is 6 pixels wider than the frame, so that a ring of radius 3.2 on its edge is not
    // cut.
    painter.setClipRect(area.adjusted(-6, -6, 6, 6));
    for (std::size_t i = 0; i < series.size(); ++i) {
        // Colours repeat from the ninth series on; the legend uses the same formula and so
        // matches.
        const QColor colour = Palette[i % (sizeof Palette / sizeof Palette[0])];
        QPolygonF line;
        for (const TPlotPoint& p : series[i].Points) line << QPointF(toX(static_cast<double>(p.Index)), toY(p.Digits));
        painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(line);
        painter.setBrush(Qt::white);
        painter.setPen(QPen(colour, 1.3));
        // The line has one vertex per entry of Points in the same order, so the indices in
        // DriverChanges apply to it directly. The white filling hides the line inside the ring.
        for (std::size_t k : series[i].DriverChanges) painter.drawEllipse(line[static_cast<int>(k)], 3.2, 3.2);
    }
    painter.restore();

    // The legend, top left inside the frame.
    const double rowHeight = metrics.height() + 4;
    double widest = metrics.horizontalAdvance("driver or guide changes");
    for (const TPlotSeries& s : series) widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(s.Label)));
    // One row more than there are series, for the key to the rings. The width covers the 28 pixel
    // sample, a gap of 8, the widest text and padding.
    const QRectF box(area.left() + 12, area.top() + 12, 28 + 8 + widest + 14, rowHeight * (series.size() + 1) + 10);
    painter.setPen(QPen(QColor(0xa0, 0xa0, 0xa0), 1));
    painter.setBrush(QColor(255, 255, 255, 235));
    painter.drawRect(box);
    // The pass with i equal to series.size() draws the ring's row, so series[i] must not be read
    // in it.
    for (std::size_t i = 0; i <= series.size(); ++i) {
        const double y = box.top() + 5 + rowHeight * static_cast<double>(i) + rowHeight / 2;
        const double x = box.left() + 8;
        if (i < series.size()) {
            const QColor colour = Palette[i % (sizeof Palette / sizeof Palette[0])];
            painter.setPen(QPen(colour, 2.4, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(x, y), QPointF(x + 28, y));
        } else {
            painter.setPen(QPen(Qt::black, 1.3));
            painter.setBrush(Qt::white);
            painter.drawEllipse(QPointF(x + 14, y), 3.2, 3.2);
        }
        painter.setPen(Qt::black);
        const QString text = i < series.size() ? QString::fromStdString(series[i].Label) : "driver or guide changes";
        painter.drawText(QPointF(x + 36, y + metrics.ascent() / 2 - 1), text);
    }
}

// Returns true on success; otherwise error holds a message with the path. The ending is matched
// without regard to case, as ParsePlotArguments does.
bool WritePlot(const std::string& path, const TPlotSize& size, const std::vector<TPlotSeries>& series,
               std::string& error) {
    const QString name = QString::fromStdString(path);
    if (name.endsWith(".svg", Qt::CaseInsensitive)) {
        {  // QSvgGenerator says nothing when it cannot write: try the file first.
            // Opening with Truncate creates the file or empties an existing one. The inner block
            // closes it again before the generator opens the same name.
            QFile probe(name);
            if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                error = "cannot write " + path + ": " + probe.errorString().toStdString();
                return false;
            }
        }
        QSvgGenerator svg;
        svg.setFileName(name);
        svg.setSize(QSize(size.Width, size.Height));
        svg.setViewBox(QRect(0, 0, size.Width, size.Height));
        svg.setTitle("Aliquot sequences");
        svg.setDescription("Digits of each term against its index");
        QPainter painter;
        if (!painter.begin(&svg)) {
            error = "cannot write " + path;
            return false;
        }
        DrawPlot(painter, size, series);
        painter.end();
        return true;
    }
    if (name.endsWith(".png", Qt::CaseInsensitive)) {
        // The image's pixels start out uninitialised; DrawPlot's white fill covers them all.
        QImage image(size.Width, size.Height, QImage::Format_RGB32);
        QPainter painter(&image);
        DrawPlot(painter, size, series);
        // Painting has to end before the image is saved.
        painter.end();
        if (!image.save(name, "PNG")) {
            error = "cannot write " + path;
            return false;
        }
        return true;
    }
    error = "the output must end in .svg or .png: " + path;
    return false;
}

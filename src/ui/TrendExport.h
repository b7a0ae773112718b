#pragma once

#include <QByteArray>
#include <QPageSize>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace corvane::ui {

class TrendPlot;

enum class PlotFormat { Png, Svg, Pdf };

// What a picture of the trend plot says about itself, above the plot: the captures, the time
// span in UTC and the channels, so that a picture in a report still says what it shows.
struct TitleBlock {
    QString captures;  // "pass1.kss, pass2.kss"
    QString span;      // "2017-06-26 16:00:00 to 2017-06-27 16:00:00 UTC"
    QString channels;  // "888 EPS Battery, 962 Power Bus Volt [V]"
};

struct PlotExportOptions {
    QSize size;        // the plot's size in logical pixels (points on a page); empty: the widget's
    double scale = 2;  // device pixels per logical pixel of a PNG
    // A PDF's page, in landscape; none: Letter where the locale measures in inches, else A4.
    std::optional<QPageSize::PageSizeId> page;
};

// The picture as the bytes of its file: the title block over every strip of the plot (also
// those scrolled out of the window), without the cursor. Empty when it could not be drawn.
// A PNG is size * scale device pixels; an SVG carries its true physical size (the screen's
// resolution); a PDF fills a landscape page with 10 mm margins, its lines and text as vectors.
QByteArray renderPlot(TrendPlot& plot, const TitleBlock& title, PlotFormat format, const PlotExportOptions& options,
                      const QString& documentTitle);

// Asks for a PNG's size and scale, or a PDF's page, starting from what options hold; false
// when the user cancels. An SVG asks nothing.
bool askPictureOptions(QWidget* parent, PlotFormat format, PlotExportOptions& options);

// The ending of the name a filter such as "PNG image (*.png)" writes: ".png".
QString filterEnding(const QString& filter);
// The format a name ending such as ".svg" stands for.
std::optional<PlotFormat> plotFormatOf(const QString& ending);

}  // namespace corvane::ui

// The trend window's numbers: the readout at the cursor, the numbers over the view, and the
// texts of values as the main window writes them.

#include <QLabel>
#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>

#include "TrendPlot.h"
#include "TrendStrips.h"
#include "TrendText.h"
#include "TrendWindow.h"
#include "format/ValueFormat.h"
#include "store/Catalogue.h"
#include "store/ChannelStore.h"

namespace corvane::ui {

// NaN and the infinities are spelled out before the formatter sees them. A finite value the
// formatter gives no text for falls back to meanText.
QString TrendWindow::valueText(int channel, double v) const
{
    if (std::isnan(v)) return QStringLiteral("nan");
    if (std::isinf(v)) return v > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    if (const auto text = formatter_->text(channel, v, *noTexts_)) return QString::fromStdString(*text);
    return meanText(channel, v);
}

// Writes a finite value as the shortest text that reads back to it, with the locale's decimal
// point; non-finite values and Fixed2 channels go through valueText instead.
QString TrendWindow::meanText(int channel, double v) const
{
    if (!std::isfinite(v)) return valueText(channel, v);
    if (ChannelCatalogue::formatClass(channel) == FormatClass::Fixed2) return valueText(channel, v);
    // The shortest text that reads back as the number, as a float where it is one: the
    // decoders' singles print as "0.024491", not "0.02449100092".
    char buf[64];
    // A value that survives the round trip through float is written as a float: 0.024491f gives
    // "0.024491". Any other double gets up to 10 significant digits, e.g. 1/3 gives
    // "0.3333333333".
    const float single = static_cast<float>(v);
    const auto r = static_cast<double>(single) == v
                       ? std::to_chars(buf, buf + sizeof buf, single)
                       : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 10);
    QString text = QString::fromLatin1(buf, r.ptr - buf);
    // An empty locale name means the default QLocale. Only '.' is replaced, since to_chars writes
    // no grouping: under "de_DE", "7.92" becomes "7,92".
    const QLocale locale = options_.locale.empty() ? QLocale() : QLocale(QString::fromStdString(options_.locale));
    return text.replace(QLatin1Char('.'), locale.decimalPoint());
}

// One line per trace, in the strips' trace order, so updateReadout can pair lines with traces by
// position.
std::vector<TrendWindow::ReadoutLine> TrendWindow::readoutAt(double key) const
{
    std::vector<ReadoutLine> out;
    for (const TrendStrips::Trace& t : strips_->traces()) {
        ReadoutLine line;
        line.channel = t.channel;
        line.name = trendChannelName(t.channel);
        line.value = QStringLiteral("-");
        // When there is no sample at or before the key, the line keeps "-" and hasSample stays
        // false.
        if (const auto i = t.data.sampleAt(key)) {
            line.hasSample = true;
            line.sampleTime = t.data.times()[*i];
            if (t.isText) {
                // If a text trace has fewer texts than samples, the value is left empty instead of
                // reading past the list.
                line.value = *i < t.texts.size() ? t.texts[*i] : QString();
            } else {
                line.value = valueText(t.channel, t.data.values()[*i]);
                // A unit is appended after a space, and only for numeric traces.
                if (!t.unit.isEmpty()) line.value += QLatin1Char(' ') + t.unit;
            }
        }
        out.push_back(std::move(line));
    }
    return out;
}

std::vector<TrendWindow::SpanLine> TrendWindow::viewNumbers() const
{
    const QCPRange view = plot_->xAxis->range();
    std::vector<SpanLine> out;
    for (const TrendStrips::Trace& t : strips_->traces()) {
        SpanLine line;
        line.channel = t.channel;
        // count is every sample in view; min, max and mean are written only when at least one
        // sample in view is finite, and never for a text channel.
        const SeriesTrace::Span s = t.data.span(view.lower, view.upper);
        line.count = s.count;
        const bool numbers = !t.isText && s.finite > 0;
        line.min = numbers ? valueText(t.channel, s.min) : QStringLiteral("-");
        line.max = numbers ? valueText(t.channel, s.max) : QStringLiteral("-");
        // The mean is not in general one of the samples, so it goes through meanText rather than
        // the channel's format (except for Fixed2 channels).
        line.mean = numbers ? meanText(t.channel, s.mean) : QStringLiteral("-");
        out.push_back(std::move(line));
    }
    return out;
}

void TrendWindow::moveCursorTo(double key)
{
    // The cursor is placed before the readout reads its key. Only the cursor layer is replotted,
    // not the whole plot.
    plot_->showCursor(key);
    updateReadout();
    plot_->cursorLayer()->replot();
}

void TrendWindow::stepCursor(int direction)
{
    const QCPRange view = plot_->xAxis->range();
    // Without a shown cursor, stepping forward starts at the view's left edge and stepping back at
    // its right edge.
    const double from = plot_->cursorShown() ? plot_->cursorKey() : (direction > 0 ? view.lower : view.upper);
    std::optional<double> next;
    for (const TrendStrips::Trace& t : strips_->traces()) {
        const std::vector<double>& times = t.data.times();
        if (direction > 0) {
            // upper_bound is strictly after, and lower_bound minus one strictly before, so a
            // cursor on a sample moves past it. The nearest time over all traces wins: with traces
            // {1,3} and {2,5} and the cursor at 2, forward gives 3 and back gives 1.
            const auto it = std::upper_bound(times.begin(), times.end(), from);
            if (it != times.end() && (!next || *it < *next)) next = *it;
        } else {
            const auto it = std::lower_bound(times.begin(), times.end(), from);
            if (it != times.begin() && (!next || *(it - 1) > *next)) next = *(it - 1);
        }
    }
    // When no trace has a sample beyond the cursor in that direction, nothing moves.
    if (!next) return;
    // The view follows a cursor that leaves it.
    if (!view.contains(*next)) panBy((*next - view.center()) / view.size());
    moveCursorTo(*next);
}

void TrendWindow::updateReadout()
{
    const auto& traces = strips_->traces();
    // Without a cursor every tracer is hidden, and a hint replaces the readout; which hint depends
    // on whether any channel is plotted.
    if (!plot_->cursorShown()) {
        for (const TrendStrips::Trace& t : traces)
            if (t.tracer) t.tracer->setVisible(false);
        readout_->setText(traces.empty() ? QStringLiteral("Tick channels on the left to plot them.")
                                         : QStringLiteral("Move the mouse over the plot to read the values."));
        return;
    }
    const double key = plot_->cursorKey();
    const QString cursorTime = utcText(key);
    // A sample on the cursor's date shows only its time: the first ten characters are compared,
    // and the date with the character after it is dropped.
    const QString cursorDate = cursorTime.left(10);
    QString html = QStringLiteral(
                       "<b>%1 UTC</b><br><small>each channel's last sample at or before the cursor</small>"
                       "<table cellspacing=0 cellpadding=1>")
                       .arg(cursorTime.isEmpty() ? QStringLiteral("-") : cursorTime);
    const std::vector<ReadoutLine> lines = readoutAt(key);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ReadoutLine& line = lines[i];
        // Lines and traces are paired by index, which holds because readoutAt makes one line per
        // trace in the same order.
        const TrendStrips::Trace& t = traces[i];
        QString when;
        if (line.hasSample) {
            when = utcText(line.sampleTime);
            if (when.startsWith(cursorDate)) when = when.mid(11);
        }
        // Names and values are HTML-escaped because the label shows rich text; the square takes
        // the trace's pen colour.
        html += QStringLiteral(
                    "<tr><td style='color:%1'>&#9632;</td><td>%2&nbsp;</td><td align=right><b>%3</b></td>"
                    "<td>&nbsp;%4</td></tr>")
                    .arg(t.pen.color().name(), line.name.toHtmlEscaped(), line.value.toHtmlEscaped(), when);
        if (t.tracer) {
            const auto k = t.data.sampleAt(key);
            // A tracer shows only for a finite sample on a trace that is not hidden and whose
            // strip exists and is visible. It sits on the sample itself, not on the cursor's time.
            const bool shown = k && std::isfinite(t.data.values()[*k]) && !t.hidden && t.strip && t.strip->visible();
            t.tracer->setVisible(shown);
            if (shown) t.tracer->position->setCoords(t.data.times()[*k], t.data.values()[*k]);
        }
    }
    html += QStringLiteral("</table>");
    readout_->setText(html);
}

void TrendWindow::updateViewTable()
{
    const auto& traces = strips_->traces();
    // With no traces the table is cleared instead of showing an empty header.
    if (traces.empty()) {
        viewTable_->clear();
        return;
    }
    const QCPRange view = plot_->xAxis->range();
    QString html = QStringLiteral(
                       "<b>In view</b> <small>%1 to %2 UTC</small>"
                       "<table cellspacing=0 cellpadding=1><tr><th></th><th align=left>channel</th>"
                       "<th align=right>n</th><th align=right>min</th><th align=right>max</th>"
                       "<th align=right>mean</th></tr>")
                       .arg(utcText(view.lower), utcText(view.upper));
    // Paired with traces by index as in the readout; the channel appears by number, not by name.
    const std::vector<SpanLine> lines = viewNumbers();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const SpanLine& l = lines[i];
        html += QStringLiteral(
                    "<tr><td style='color:%1'>&#9632;</td><td>%2&nbsp;</td><td align=right>%3</td>"
                    "<td align=right>&nbsp;%4</td><td align=right>&nbsp;%5</td><td align=right>&nbsp;%6</td></tr>")
                    .arg(traces[i].pen.color().name(), QString::number(l.channel), QString::number(l.count),
                         l.min.toHtmlEscaped(), l.max.toHtmlEscaped(), l.mean.toHtmlEscaped());
    }
    html += QStringLiteral("</table>");
    viewTable_->setText(html);
}

}  // namespace corvane::ui

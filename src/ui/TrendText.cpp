/*
 * Helpers that turn a channel number into its trend caption, a time key into UTC text, and a
 * locale into a paper size.
 */
#include "TrendText.h"

#include <QLocale>
#include <cmath>

#include "LocalText.h"
#include "series/SeriesChannels.h"
#include "series/UtcTime.h"

namespace corvane::ui {

QString trendChannelName(int channel)
{
    return QString::number(channel) + QLatin1Char(' ') + latin1(seriesCaption(channel));
}

QString utcText(double key)
{
    // Non-finite keys and keys beyond 1e15 seconds give empty text before any conversion, and the
    // key is floored to whole seconds.
    if (!std::isfinite(key) || std::fabs(key) > 1e15) return {};
    std::string iso = isoUtc(static_cast<UtcSeconds>(std::floor(key)));
    if (iso.empty()) return {};
    // The character after the ten-character date becomes a space and the last character is
    // dropped, giving the form shown for utcText.
    iso[10] = ' ';
    iso.pop_back();
    return QString::fromLatin1(iso.data(), static_cast<qsizetype>(iso.size()));
}

QPageSize::PageSizeId paperOf(const std::string& locale)
{
    // An empty locale name falls back to the default QLocale.
    const QLocale l = locale.empty() ? QLocale() : QLocale(QString::fromStdString(locale));
    return l.measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter : QPageSize::A4;
}

}  // namespace corvane::ui

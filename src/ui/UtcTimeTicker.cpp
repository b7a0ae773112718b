#include "UtcTimeTicker.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "series/UtcTime.h"

namespace corvane::ui {

namespace {

constexpr double kMinute = 60;
constexpr double kDay = 86400;
// QCustomPlot's month steps are 30.4375 days long, its years twelve of them.
constexpr double kMonth = 30.4375 * kDay;
constexpr double kShortestMonthStep = 28 * kDay;
// Keys of the four-digit years and a little more: months are counted only inside.
constexpr double kFarthestKey = 3e11;

int monthsIn(double step) { return std::max(1, static_cast<int>(std::lround(step / kMonth))); }

// Months since January of year 0, and back.
long long monthIndex(double key)
{
    using namespace std::chrono;
    const sys_days day = floor<days>(sys_seconds{seconds{static_cast<long long>(std::floor(key))}});
    const year_month_day date{day};
    return static_cast<long long>(static_cast<int>(date.year())) * 12 + static_cast<unsigned>(date.month()) - 1;
}

double firstOfMonth(long long index)
{
    using namespace std::chrono;
    const long long y = index >= 0 ? index / 12 : (index - 11) / 12;
    const auto m = static_cast<unsigned>(index - y * 12 + 1);
    const sys_days day{year{static_cast<int>(y)} / month{m} / 1};
    return static_cast<double>(day.time_since_epoch().count()) * kDay;
}

}  // namespace

UtcTimeTicker::UtcTimeTicker()
{
    setDateTimeSpec(Qt::UTC);
    setTickCount(6);
}

void UtcTimeTicker::setLabelRoom(int axisPixels, int labelPixels)
{
    axisPixels_ = axisPixels;
    labelPixels_ = labelPixels;
}

double UtcTimeTicker::getTickStep(const QCPRange& range)
{
    constexpr int kDefaultCount = 6;
    if (axisPixels_ <= 0 || labelPixels_ <= 0) {
        mTickCount = kDefaultCount;
        step_ = QCPAxisTickerDateTime::getTickStep(range);
        return step_;
    }
    // QCustomPlot rounds the step to a "nice" one that may give more ticks than asked for:
    // fewer are asked for until the labels fit.
    const int room = std::max(1, axisPixels_ / labelPixels_);
    for (int count = std::min(room, kDefaultCount); count >= 1; --count) {
        mTickCount = count;
        step_ = QCPAxisTickerDateTime::getTickStep(range);
        if (range.size() / step_ <= room) break;
    }
    return step_;
}

QVector<double> UtcTimeTicker::createTickVector(double tickStep, const QCPRange& range)
{
    // Whole steps since the epoch already fall on whole seconds, minutes, hours and days in
    // UTC (Unix time has no leap seconds). QCustomPlot's own date ticks would align days
    // in the machine's time zone instead.
    if (tickStep < kShortestMonthStep || std::fabs(range.lower) > kFarthestKey || std::fabs(range.upper) > kFarthestKey)
        return QCPAxisTicker::createTickVector(tickStep, range);
    const int months = monthsIn(tickStep);
    auto floorTo = [months](long long index) {
        const long long r = index % months;
        return index - (r < 0 ? r + months : r);
    };
    QVector<double> ticks;
    for (long long i = floorTo(monthIndex(range.lower)); i <= monthIndex(range.upper) + months; i += months)
        ticks.append(firstOfMonth(i));
    return ticks;
}

QVector<QString> UtcTimeTicker::createLabelVector(const QVector<double>& ticks, const QLocale&, QChar, int)
{
    return labels(ticks, step_);
}

QVector<QString> UtcTimeTicker::labels(const QVector<double>& ticks, double step)
{
    const bool wholeSeconds = std::fmod(step, 1) == 0;
    const bool wholeMinutes = std::fmod(step, kMinute) == 0;
    QVector<QString> out;
    out.reserve(ticks.size());
    QString lastDate;
    for (const double tick : ticks) {
        // Steps below a second are tenths and quarters: the milliseconds are rounded so that
        // 0.1 + 0.2 seconds still reads .300.
        const double ms = std::round(tick * 1000);
        const double seconds = std::floor(ms / 1000);
        const std::string iso =
            std::fabs(seconds) < kFarthestKey ? isoUtc(static_cast<UtcSeconds>(seconds)) : std::string();
        if (iso.empty()) {  // beyond the four-digit years
            out.append(QString());
            continue;
        }
        const QString date = QString::fromLatin1(iso.data(), 10);  // yyyy-MM-dd
        QString label;
        if (step >= kShortestMonthStep) {
            label = monthsIn(step) % 12 == 0 ? date.left(4) : date.left(7);
        } else if (step >= kDay) {
            label = date;
        } else {
            label = QString::fromLatin1(iso.data() + 11, wholeMinutes ? 5 : 8);  // HH:mm or HH:mm:ss
            if (!wholeSeconds)
                label += QStringLiteral(".%1").arg(static_cast<int>(ms - seconds * 1000), 3, 10, QLatin1Char('0'));
            if (date != lastDate) label += QLatin1Char('\n') + date;
        }
        lastDate = date;
        out.append(label);
    }
    return out;
}

}  // namespace corvane::ui

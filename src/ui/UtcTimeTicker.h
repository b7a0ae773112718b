#pragma once

#include <qcustomplot.h>
#include <QString>
#include <QVector>

namespace corvane::ui {

// Date and time ticks for keys in UTC seconds since 1970. The step is QCustomPlot's choice
// (seconds, minutes, hours, days, months, years); the ticks and labels are made here, in
// UTC whatever the machine's time zone, and without the locale, so that they read the
// same everywhere. Ticks fall on whole steps since 1970-01-01 00:00 UTC below a month's
// step, and on the first of a month from there on. Labels follow the step: the time to
// the minute, second or millisecond, with the date under the first tick and under every
// tick where the day changes; then the date; then year and month; then the year.
class UtcTimeTicker : public QCPAxisTickerDateTime {
public:
    UtcTimeTicker();

    // The labels of ticks made with a step; public for the axis's tests.
    static QVector<QString> labels(const QVector<double>& ticks, double step);

protected:
    double getTickStep(const QCPRange& range) override;
    QVector<double> createTickVector(double tickStep, const QCPRange& range) override;
    QVector<QString> createLabelVector(const QVector<double>& ticks, const QLocale& locale, QChar formatChar,
                                       int precision) override;

private:
    double step_ = 1;
};

}  // namespace corvane::ui

#pragma once

#include <qcustomplot.h>
#include <QString>
#include <QVector>

namespace corvane::ui {

// Date and time ticks for keys in UTC seconds since 1970. The step is QCustomPlot's choice
// (seconds, minutes, hours, days, months, years), made coarser until every label has the room
// it needs on the axis (setLabelRoom), so that dates never run together; the ticks and labels are made here, in
// UTC whatever the machine's time zone, and without the locale, so that they read the
// same everywhere. Ticks fall on whole steps since 1970-01-01 00:00 UTC below a month's
// step, and on the first of a month from there on. Labels follow the step: the time to
// the minute, second or millisecond, with the date under the first tick and under every
// tick where the day changes; then the date; then year and month; then the year.
class UtcTimeTicker : public QCPAxisTickerDateTime {
public:
    UtcTimeTicker();

    // The axis's length and the width a label needs, in pixels; without them the step is
    // QCustomPlot's for six ticks.
    void setLabelRoom(int axisPixels, int labelPixels);

    // The labels of ticks made with a step; public for the axis's tests.
    static QVector<QString> labels(const QVector<double>& ticks, double step);

protected:
    double getTickStep(const QCPRange& range) override;
    QVector<double> createTickVector(double tickStep, const QCPRange& range) override;
    QVector<QString> createLabelVector(const QVector<double>& ticks, const QLocale& locale, QChar formatChar,
                                       int precision) override;

private:
    double step_ = 1;
    int axisPixels_ = 0;
    int labelPixels_ = 0;
};

}  // namespace corvane::ui

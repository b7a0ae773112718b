#pragma once

#include <qcustomplot.h>
#include <QLocale>
#include <QString>
#include <QVector>

namespace corvane::ui {

// Value ticks whose labels differ: as many decimals as the step has ("0.25" steps show two),
// in the plot's locale (its decimal separator, no group separator), so that 1498492810 and
// 1498492820 never both read "1.4985e+09". Magnitudes a fixed-point text cannot carry are
// written with as many significant digits as it takes to tell neighbours apart.
class ValueTicker : public QCPAxisTicker {
public:
    // The labels of ticks made with a step; public for the axis's tests.
    static QVector<QString> labels(const QVector<double>& ticks, double step, const QLocale& locale);

protected:
    double getTickStep(const QCPRange& range) override;
    QVector<QString> createLabelVector(const QVector<double>& ticks, const QLocale& locale, QChar formatChar,
                                       int precision) override;

private:
    double step_ = 1;
};

}  // namespace corvane::ui

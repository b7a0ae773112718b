#include "ValueTicker.h"

#include <cmath>
#include <set>

namespace corvane::ui {

namespace {

// Beyond this a fixed-point label is too long to stand beside a strip.
constexpr double kLargestFixed = 1e12;
constexpr int kMostDecimals = 9;

// The fewest decimals that write the step exactly: 0.25 two, 0.2 one, 5 none; -1 when more
// than kMostDecimals would be needed.
int decimalsOf(double step)
{
    for (int d = 0; d <= kMostDecimals; ++d) {
        const double scaled = step * std::pow(10.0, d);
        if (std::fabs(scaled - std::round(scaled)) <= 1e-6 * scaled) return d;
    }
    return -1;
}

}  // namespace

double ValueTicker::getTickStep(const QCPRange& range)
{
    step_ = QCPAxisTicker::getTickStep(range);
    return step_;
}

QVector<QString> ValueTicker::createLabelVector(const QVector<double>& ticks, const QLocale& locale, QChar, int)
{
    return labels(ticks, step_, locale);
}

QVector<QString> ValueTicker::labels(const QVector<double>& ticks, double step, const QLocale& locale)
{
    QLocale l = locale;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    QVector<QString> out;
    out.reserve(ticks.size());
    double largest = 0;
    for (const double t : ticks) largest = std::max(largest, std::fabs(t));
    const int decimals = decimalsOf(step);
    if (largest < kLargestFixed && step > 0 && decimals >= 0) {
        for (double t : ticks) {
            // A tick at zero computed as 1e-17 reads "0", not "-0.00".
            if (std::fabs(t) < step * 1e-6) t = 0;
            out.append(l.toString(t, 'f', decimals));
        }
        return out;
    }
    for (int digits = 3; digits <= 17; ++digits) {
        out.clear();
        std::set<QString> seen;
        for (const double t : ticks) {
            out.append(l.toString(t, 'g', digits));
            seen.insert(out.back());
        }
        if (seen.size() == static_cast<std::size_t>(ticks.size())) break;
    }
    return out;
}

}  // namespace corvane::ui

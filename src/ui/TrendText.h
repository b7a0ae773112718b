#pragma once

#include <QPageSize>
#include <QString>
#include <QStringList>
#include <string>

namespace corvane::ui {

// Texts the trend window's parts share: its title, its time stamps, its channels' names.
inline const QString kTrendTitle = QStringLiteral("Trends - Corvane Telemetry Decoder");

// "888 EPS Battery"
QString trendChannelName(int channel);
// "2017-06-26 16:00:09" in UTC; empty outside the four-digit years.
QString utcText(double key);
// Letter where the locale (by name; empty: the user's) measures in inches, else A4.
QPageSize::PageSizeId paperOf(const std::string& locale);

}  // namespace corvane::ui

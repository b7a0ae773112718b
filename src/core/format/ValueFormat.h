#pragma once

#include <QDateTime>
#include <QLocale>
#include <optional>
#include <string>

namespace corvane {

class ChannelStore;

// Round to the nearest whole number, a half going to the even neighbour.
double roundHalfEven(double v);

// "<days>d hh:mm:ss" from a count of seconds.
std::string FormatUptime(double seconds);
// 1970-01-01 00:00:00 plus the seconds, without time-zone correction; nullopt when that is
// no date-time.
std::optional<QDateTime> UnixToDate(double seconds);

// Turns a sample into the text of its channel's value box, in the user's locale.
class ValueFormatter {
public:
    explicit ValueFormatter(const QLocale& locale = QLocale::system());

    // nullopt: the value cannot be shown in its class, and the box keeps its old text.
    std::optional<std::string> text(int channel, double value, const ChannelStore& store) const;
    // The locale's short date, a blank and its long time; the date alone at midnight.
    std::string dateTimeText(const QDateTime& dt) const;
    std::string fixed2(double value) const;

private:
    QLocale locale_;
    QString dateFormat_;
    QString timeFormat_;
};

// Latin-1 bytes of a text: every character 0-255 is one byte.
std::string toLatin1(const QString& s);

}  // namespace corvane

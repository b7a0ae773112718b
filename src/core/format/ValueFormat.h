#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

class ChannelStore;

// Round to the nearest whole number, a half going to the even neighbour.
double roundHalfEven(double v);

// "<days>d hh:mm:ss" from a count of seconds.
std::string FormatUptime(double seconds);

// Turns a sample into the text of its channel's value box, by the channel's format class,
// in one locale: its decimal point, minus sign and date and time patterns.
class ValueFormatter {
public:
    // locale: a name such as "de_DE" or "C"; empty for the user's own.
    explicit ValueFormatter(std::string_view locale = {});
    ~ValueFormatter();
    ValueFormatter(const ValueFormatter&) = delete;
    ValueFormatter& operator=(const ValueFormatter&) = delete;

    // nullopt: the value cannot be shown in its class, and the box keeps its old text.
    std::optional<std::string> text(int channel, double value, const ChannelStore& store) const;
    // The same, or the plain number (10 significant digits) where the class has no text.
    std::string textOrNumber(int channel, double value, const ChannelStore& store) const;

private:
    // 1970-01-01 00:00:00 plus the seconds, without time-zone correction: the locale's short
    // date, a blank and its long time, or the date alone at midnight. Empty when that is no
    // date-time.
    std::string UnixToDate(double seconds) const;
    // Two decimals, correctly rounded, with the locale's decimal point and minus sign.
    std::string fixed2(double value) const;

    struct Locale;
    std::unique_ptr<const Locale> locale_;
};

}  // namespace corvane

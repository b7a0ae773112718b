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
// in one locale: its decimal separator and its date and time patterns. The texts are UTF-8:
// a separator or a date may need characters beyond Latin-1 ("٫", "오후 5시").
class ValueFormatter {
public:
    // locale: a name such as "de_DE" or "C" for numbers and dates alike; empty for the user's
    // own, taken per category as the C library does: numbers from LC_ALL, else LC_NUMERIC,
    // else LANG; dates from LC_ALL, else LC_TIME, else LANG.
    explicit ValueFormatter(std::string_view locale = {});
    ~ValueFormatter();
    ValueFormatter(const ValueFormatter&) = delete;
    ValueFormatter& operator=(const ValueFormatter&) = delete;

    // nullopt: the value cannot be shown in its class, and the box keeps its old text.
    std::optional<std::string> text(int channel, double value, const ChannelStore& store) const;
    // The same, or the plain number (10 significant digits) where the class has no text.
    std::string textOrNumber(int channel, double value, const ChannelStore& store) const;
    // A value text for the 8-bit TLM report: Latin-1, with "." for a decimal separator that
    // Latin-1 cannot hold and "?" for any other such character.
    std::string reportText(std::string_view text) const;

private:
    // 1970-01-01 00:00:00 plus the seconds, without time-zone correction: the locale's short
    // date, a blank and its long time, or the date alone at midnight. Empty when that is no
    // date-time.
    std::string UnixToDate(double seconds) const;
    // Two decimals, correctly rounded, with the locale's decimal separator and a plain "-".
    std::string fixed2(double value) const;

    struct Locale;
    std::unique_ptr<const Locale> locale_;
};

}  // namespace corvane

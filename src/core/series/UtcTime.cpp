#include "series/UtcTime.h"

#include <chrono>

#include "base/CivilTime.h"

namespace corvane {

namespace {

// Digits at text[at] and text[at + 1] ... text[at + n - 1]; false for anything else.
bool readDigits(std::string_view text, std::size_t at, std::size_t n, int& value)
{
    value = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

}  // namespace

// The fields are read by position rather than by QDateTime::fromString or a scanf format:
// both skip or accept things a strict reading must refuse (blanks, signs, one-digit
// fields), and one stamp is read per frame of runs of hundreds of thousands of frames.
// The calendar itself is the standard library's.
std::optional<UtcSeconds> parseStampUtc(std::string_view text)
{
    if (text.size() != 19) return std::nullopt;
    if (text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':') return std::nullopt;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!readDigits(text, 0, 4, y) || !readDigits(text, 5, 2, mo) || !readDigits(text, 8, 2, d) ||
        !readDigits(text, 11, 2, h) || !readDigits(text, 14, 2, mi) || !readDigits(text, 17, 2, s))
        return std::nullopt;
    // 23:59:60, a leap second, has no time of its own in a count that leaves them out.
    if (h > 23 || mi > 59 || s > 59) return std::nullopt;
    using namespace std::chrono;
    const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    if (!date.ok()) return std::nullopt;
    const UtcSeconds days = sys_days{date}.time_since_epoch().count();
    return days * 86400 + h * 3600 + mi * 60 + s;
}

bool appendIsoUtc(std::string& out, UtcSeconds t)
{
    if (t < kFirstUtcSecond || t > kLastUtcSecond) return false;
    char text[20];
    writeDateTime(text, t, 'T');
    text[19] = 'Z';
    out.append(text, sizeof text);
    return true;
}

std::string isoUtc(UtcSeconds t)
{
    std::string out;
    appendIsoUtc(out, t);
    return out;
}

}  // namespace corvane

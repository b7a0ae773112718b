/*
 * Converts "yyyy-mm-dd hh:mm:ss" text to whole seconds and back: parseTimestamp checks the fields
 * and counts days with daysFromCivil, and formatTimestamp reverses that day count.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

// Times are whole seconds since 1970-01-01 00:00:00, proleptic Gregorian and
// without time zones, computed by Howard Hinnant's civil-date algorithms so
// that the C library's zone handling never enters the output.

inline std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, so a leap day ends the year. For 1970-01-01: y = 1969, era 4,
    // yoe 369, doy 306, and 584388 + 135080 - 719468 = 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    return era * 146097 + static_cast<std::int64_t>(yoe * 365 + yoe / 4 - yoe / 100 + doy) - 719468;
}

inline std::optional<std::int64_t> parseTimestamp(const std::string& text)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // "2017-06-26 16:00:00" gives day 17343, and 17343 * 86400 + 57600 = 1498492800.
    if (text.size() != 19 || std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s) != 6)
        return std::nullopt;
    static constexpr int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1970 || mo < 1 || mo > 12 || d < 1 || d > monthDays[mo - 1] || h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    // The table allows February 29; this rejects it outside leap years.
    if (mo == 2 && d == 29 && !((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return std::nullopt;
    return daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 + s;
}

inline std::string formatTimestamp(std::int64_t seconds)
{
    // Reverses the example: 1498492800 gives doe 6326, yoe 17, doy 117, mp 3, hence 2017-06-26,
    // and t = 57600 prints 16:00:00.
    std::int64_t z = seconds / 86400 + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const auto y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
    const auto t = static_cast<int>(seconds % 86400);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", y, m, d, t / 3600, t / 60 % 60, t % 60);
    return text;
}

#pragma once

// The digits of a UTC date and time of day, written by position: one writer for the
// receive stamps of live frames ("2017-06-26 16:00:09") and the exports' ISO times
// ("2017-06-26T16:00:09Z"). The calendar is the standard library's.

#include <chrono>
#include <cstdint>

namespace corvane {

// The n digits of value, 0 to 10^n - 1, at out.
inline void writeDigits(char* out, int value, int n)
{
    for (int i = n - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

// "hh:mm:ss" of a second of the day, 0 to 86399: 8 characters, no terminator.
inline void writeClock(char* out, int secondOfDay)
{
    writeDigits(out, secondOfDay / 3600, 2);
    out[2] = ':';
    writeDigits(out + 3, secondOfDay / 60 % 60, 2);
    out[5] = ':';
    writeDigits(out + 6, secondOfDay % 60, 2);
}

// "yyyy-mm-dd" + between + "hh:mm:ss" of a count of seconds since 1970 (leap seconds not
// counted) whose year is 0 to 9999: 19 characters, no terminator.
inline void writeDateTime(char* out, std::int64_t unixSeconds, char between)
{
    using namespace std::chrono;
    const sys_seconds at{seconds{unixSeconds}};
    const sys_days day = floor<days>(at);
    const year_month_day date{day};
    writeDigits(out, static_cast<int>(date.year()), 4);
    out[4] = '-';
    writeDigits(out + 5, static_cast<int>(static_cast<unsigned>(date.month())), 2);
    out[7] = '-';
    writeDigits(out + 8, static_cast<int>(static_cast<unsigned>(date.day())), 2);
    out[10] = between;
    writeClock(out + 11, static_cast<int>((at - day).count()));
}

}  // namespace corvane

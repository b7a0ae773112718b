#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// Seconds since 1970-01-01 00:00:00 UTC, leap seconds not counted (as Unix time counts).
using UtcSeconds = std::int64_t;

// The earliest and latest times of four-digit years: 0000-01-01 00:00:00 and 9999-12-31 23:59:59.
inline constexpr UtcSeconds kFirstUtcSecond = -62167219200;
inline constexpr UtcSeconds kLastUtcSecond = 253402300799;

// The time of a timestamp frame's text, read strictly as "yyyy-MM-dd HH:mm:ss" in UTC.
// Input: the 19 characters as the frame carried them. Output: the time, or nullopt for
// anything that is not exactly such a text of a real instant: another length, a blank or
// sign where a digit belongs, another separator, a day the month does not have (2017-02-30,
// 2100-02-29), an hour above 23, a minute or second above 59.
// Gotcha: a short timestamp frame leaves bytes of earlier frames in its text, so stamps of
// binary garbage are normal input; nothing here guesses a time from part of a text.
std::optional<UtcSeconds> parseStampUtc(std::string_view text);

// Appends "2017-06-26T16:00:09Z" (ISO 8601, UTC). Times outside kFirstUtcSecond to
// kLastUtcSecond have no such text: nothing is appended and the result is false.
bool appendIsoUtc(std::string& out, UtcSeconds t);
std::string isoUtc(UtcSeconds t);

}  // namespace corvane

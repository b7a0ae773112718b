/*
 * Decodes the text a SiDS client sends and writes times back as text. parseForm turns URL-encoded
 * bodies into ordered name/value pairs, readHex turns hex text into bytes, readIsoMillis turns ISO
 * 8601 UTC times into milliseconds, and readCoordinate turns latitude or longitude text into
 * signed degrees. isoMillis turns milliseconds back into ISO text. Every reader is a pure function
 * that returns nullopt for any input it does not fully accept. Both time directions go through a
 * day count since 1970, so the two conversions agree with each other.
 */
#include "Form.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace corvane::server {

namespace {

// Returns -1 for anything but a hex digit, and callers test for that rather than checking a range.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes "+" and %XX, and passes every other byte through. A "%" needs two more characters after
// it: "%2" (size 2, i 0) fails because 2 >= 2, while "%20" gives a blank.
std::optional<std::string> unescape(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%') {
            if (i + 2 >= s.size()) return std::nullopt;
            const int hi = hexDigit(s[i + 1]), lo = hexDigit(s[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out.push_back(static_cast<char>(hi * 16 + lo));
            // Skips the two hex digits just consumed.
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Counts the year from March, so January and February belong to the year before and the leap
    // day falls at the end of the computed year. Example: 1970-01-01 gives 0, and 2000-03-01 gives
    // era 5, yoe 0, doy 0, so 5*146097-719468 = 11017.
    y -= m <= 2;
    // Floors toward minus infinity, so negative years land in the right 400-year era.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Reads exactly n decimal digits starting at position at. Returns false when the text is too short
// or any character is not a digit, and out may be partly written in that case.
bool digits(std::string_view s, std::size_t at, std::size_t n, int& out)
{
    if (at + n > s.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

}  // namespace

// Splits on every '&', then on the first '=' only, so "a=b=c" gives name a and value "b=c". A
// broken escape anywhere fails the whole body, not just its own field.
std::optional<std::vector<std::pair<std::string, std::string>>> parseForm(std::string_view body)
{
    std::vector<std::pair<std::string, std::string>> fields;
    while (!body.empty()) {
        const std::size_t amp = body.find('&');
        const std::string_view piece = body.substr(0, amp);
        // With no '&' left, the rest of the body is the last piece.
        body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
        if (piece.empty()) continue;
        const std::size_t eq = piece.find('=');
        auto name = unescape(piece.substr(0, eq));
        auto value = unescape(eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1));
        if (!name || !value) return std::nullopt;
        fields.emplace_back(std::move(*name), std::move(*value));
    }
    return fields;
}

std::optional<std::vector<std::uint8_t>> readHex(std::string_view text)
{
    // Two hex digits make one byte: "0aFF" gives {0x0A, 0xFF}.
    if (text.empty() || text.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes(text.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int hi = hexDigit(text[2 * i]), lo = hexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return bytes;
}

std::optional<std::int64_t> readIsoMillis(std::string_view s)
{
    // yyyy-mm-ddThh:mm:ss[.f{1,3}]Z
    int y, mo, d, h, mi, se;
    // The 20-character minimum also makes sure s[19] exists for the fraction check below.
    if (s.size() < 20 || !digits(s, 0, 4, y) || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
        !digits(s, 8, 2, d) || s[10] != 'T' || !digits(s, 11, 2, h) || s[13] != ':' || !digits(s, 14, 2, mi) ||
        s[16] != ':' || !digits(s, 17, 2, se))
        return std::nullopt;
    std::size_t p = 19;
    int ms = 0;
    if (s[p] == '.') {
        ++p;
        int n = 0;
        // Takes at most three digits. A fourth digit stays at p and fails the 'Z' check, so
        // "...:09.1234Z" is rejected rather than rounded.
        while (p < s.size() && s[p] >= '0' && s[p] <= '9' && n < 3) {
            ms = ms * 10 + (s[p] - '0');
            ++p;
            ++n;
        }
        if (n == 0) return std::nullopt;
        // Pads the fraction to milliseconds: ".25" is read as 25 from two digits, then multiplied
        // by 10 to give 250.
        for (; n < 3; ++n) ms *= 10;
    }
    if (p + 1 != s.size() || s[p] != 'Z') return std::nullopt;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (mo < 1 || mo > 12 || d < 1) return std::nullopt;
    // February gets 29 days only in leap years. A second of 60 is rejected by the next check.
    if (d > kDays[mo - 1] + (mo == 2 && leap(y) ? 1 : 0)) return std::nullopt;
    if (h > 23 || mi > 59 || se > 59) return std::nullopt;
    const std::int64_t days = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    // Example: "1970-01-02T00:00:01.5Z" gives days 1, so 86400000 + 1000 + 500 = 86401500.
    return ((days * 24 + h) * 60 + mi) * 60000 + std::int64_t{se} * 1000 + ms;
}

std::optional<double> readCoordinate(std::string_view text, bool latitude)
{
    if (text.empty()) return std::nullopt;
    double sign = 1;
    const char last = text.back();
    const char positive = latitude ? 'N' : 'E', negative = latitude ? 'S' : 'W';
    // Accepts lowercase hemisphere letters too, because adding 32 to an ASCII capital gives its
    // lowercase letter.
    const bool lettered = last == positive || last == negative || last == positive + 32 || last == negative + 32;
    if (lettered) {
        if (last == negative || last == negative + 32) sign = -1;
        text.remove_suffix(1);
        // "33.8S" is a magnitude and a hemisphere; a sign as well would say it twice.
        if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
    }
    // from_chars does not accept a leading '+', so it is stripped here. A '-' is left in place and
    // gives the sign.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double v = 0;
    // The fixed format refuses exponents, so "1e1" fails, and trailing text leaves end short of
    // the text's end.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
    v *= sign;
    // The limits are inclusive: 90 and -180 pass, while 90.0001 fails.
    if (std::fabs(v) > (latitude ? 90.0 : 180.0)) return std::nullopt;
    return v + 0.0;  // no -0
}

std::string isoMillis(std::int64_t ms)
{
    // Floors toward minus infinity, so the fraction stays in 0 to 999. Example: ms -1 gives secs
    // -1 and frac 999, then days -1 and rem 86399, which is 1969-12-31T23:59:59.999Z.
    std::int64_t secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    const auto frac = static_cast<int>(ms - secs * 1000);
    std::int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    std::int64_t rem = secs - days * 86400;
    // civil from days
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
    char buf[40];
    int n = std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02d:%02d:%02d", static_cast<long long>(y), m, d,
                          static_cast<int>(rem / 3600), static_cast<int>(rem / 60 % 60), static_cast<int>(rem % 60));
    // Writes the fraction only when it is nonzero, and then always as three digits.
    if (frac != 0) n += std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), ".%03d", frac);
    std::string out(buf, static_cast<std::size_t>(n));
    out.push_back('Z');
    return out;
}

}  // namespace corvane::server

/*
 * Turns a KISS data frame into a record and writes one application/x-www-form-urlencoded body from
 * it and the station settings. Each field goes through appendField, which adds the separating &
 * and percent-encodes the value, so the body's field order is the order of the calls in
 * sidsFormBody. Time and coordinates are built without locale or time zone.
 */
#include "SidsRecord.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace corvane {

namespace {

// The application/x-www-form-urlencoded byte serializer: letters, digits and *-._ as they
// are, space as +, every other byte as %XX in upper case.
void appendFormValue(QByteArray& out, QByteArrayView value)
{
    static const char hex[] = "0123456789ABCDEF";
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
                           c == '-' || c == '.' || c == '_';
        if (plain) {
            out.append(ch);
        } else if (c == ' ') {
            out.append('+');
        } else {
            out.append('%');
            // High nibble, then low nibble: '/' (0x2F) becomes %2F.
            out.append(hex[c >> 4]);
            out.append(hex[c & 0x0F]);
        }
    }
}

void appendField(QByteArray& out, const char* name, QByteArrayView value)
{
    // An empty body means this is the first field, which takes no leading &.
    if (!out.isEmpty()) out.append('&');
    out.append(name);
    out.append('=');
    appendFormValue(out, value);
}

QByteArray upperHex(const std::vector<std::uint8_t>& bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(static_cast<qsizetype>(bytes.size() * 2));
    for (const std::uint8_t b : bytes) {
        out.append(hex[b >> 4]);
        out.append(hex[b & 0x0F]);
    }
    return out;
}

}  // namespace

std::optional<SidsRecord> SidsRecord::fromKissFrame(std::span<const std::uint8_t> kissFrame, std::int64_t receivedMs)
{
    // The low nibble of the type byte must be 0 (data); the high nibble is the port, so type byte
    // 0x20 gives port 2 and the frame is everything after byte 0.
    if (kissFrame.size() < 2 || (kissFrame[0] & 0x0F) != 0) return std::nullopt;
    SidsRecord record;
    record.frame.assign(kissFrame.begin() + 1, kissFrame.end());
    record.receivedMs = receivedMs;
    record.tncPort = kissFrame[0] >> 4;
    return record;
}

QByteArray sidsTimestamp(std::int64_t utcMs)
{
    using namespace std::chrono;
    const sys_time<milliseconds> t{milliseconds{utcMs}};
    // floor rounds toward minus infinity, so the time of day is never negative: -1 ms gives
    // 1969-12-31T23:59:59.999Z.
    const auto day = floor<days>(t);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> time{t - day};
    char text[48];
    const int n =
        std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", int(date.year()),
                      unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                      int(time.minutes().count()), int(time.seconds().count()), int(time.subseconds().count()));
    return QByteArray(text, n);
}

QByteArray sidsCoordinate(double degrees, char positive, char negative)
{
    char text[400];  // room for any finite double in fixed notation
    // The magnitude is written and the sign becomes the hemisphere letter, so the digits never
    // carry a minus.
    const auto [end, ec] = std::to_chars(text, text + sizeof text - 1, std::fabs(degrees), std::chars_format::fixed, 5);
    if (ec != std::errc()) return {};
    const std::string_view digits(text, end - text);
    // The zero test runs on the rounded text: -0.000004 prints as 0.00000 and takes the positive
    // letter.
    const bool zero = digits == "0.00000";
    QByteArray out(digits.data(), static_cast<qsizetype>(digits.size()));
    out.append(degrees < 0 && !zero ? negative : positive);
    return out;
}

QByteArray sidsFormBody(const SidsRecord& record, const StationSettings& station)
{
    QByteArray body;
    // Hex doubles each frame byte, and hex digits pass the encoder unchanged; 200 bytes covers the
    // other fields.
    body.reserve(static_cast<qsizetype>(record.frame.size() * 2 + 200));
    appendField(body, "noradID", QByteArray::number(station.noradId.value_or(0)));
    // Settings that did not come through setStationField (made in code) go out in capitals too.
    appendField(body, "source", station.callsign.toUtf8().toUpper());
    appendField(body, "timestamp", sidsTimestamp(record.receivedMs));
    appendField(body, "frame", upperHex(record.frame));
    appendField(body, "locator", "longLat");
    appendField(body, "longitude", sidsCoordinate(station.longitude.value_or(0), 'E', 'W'));
    appendField(body, "latitude", sidsCoordinate(station.latitude.value_or(0), 'N', 'S'));
    // Port 0 is still sent; only a record without a KISS port omits the field.
    if (record.tncPort) appendField(body, "tncPort", QByteArray::number(*record.tncPort));
    return body;
}

}  // namespace corvane

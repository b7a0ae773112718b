#pragma once

// The SiDS form and the readers of its fields: pure functions over text, so that the
// parser can be fed anything a client may send (fuzz/fuzz_server_form.cpp).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::server {

// application/x-www-form-urlencoded: "a=1&b=x%20y". Input: the body. Output: the fields in
// the order sent, names and values decoded ("+" is a blank, %XX a byte), or nullopt for a
// broken escape (a "%" without two hex digits). A field without "=" has an empty value;
// empty pieces ("a=1&&b=2") are skipped.
// Gotcha: the bytes decoded may be anything, NUL included; nothing here is a C string.
std::optional<std::vector<std::pair<std::string, std::string>>> parseForm(std::string_view body);

// Hex digits, either case, an even count; no blanks. nullopt for an odd count, another
// character or nothing at all.
std::optional<std::vector<std::uint8_t>> readHex(std::string_view text);

// ISO 8601 in UTC: "2017-06-26T16:00:09Z" or with 1 to 3 decimals of the second
// ("...:09.25Z" is 250 ms). Output: milliseconds since 1970. The "Z" is required (a time
// without a zone is no instant), and so is a real date (no 2017-02-30, no hour 24).
std::optional<std::int64_t> readIsoMillis(std::string_view text);

// A coordinate in either of the forms forwarders send: signed degrees ("-33.86880") or
// degrees with a hemisphere letter ("33.86880S", "151.20930E"). latitude picks N/S against
// E/W and the range (90 or 180). nullopt for anything else, NaN and infinities included.
std::optional<double> readCoordinate(std::string_view text, bool latitude);

// "2017-06-26T16:00:09Z", or "2017-06-26T16:00:09.250Z" when the time has milliseconds.
std::string isoMillis(std::int64_t ms);

}  // namespace corvane::server

/*
 * Turns a SiDS POST body into a Reception, or into a one-line error. The body is parsed as a form
 * and known fields are picked out by name. The six required fields are then checked in order
 * (NORAD ID, source, timestamp, frame, latitude, longitude), and the first failure becomes the
 * error. Unknown fields are kept, re-encoded, in the reception's extra.
 */
#include "Ingest.h"

#include <charconv>

#include "Form.h"

namespace corvane::server {

namespace {

constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;

// Percent-encodes every byte except letters, digits and "-._~", using capital hex, so extra stays
// a valid form string whatever the fields held. A blank becomes %20, not '+'.
void appendEscaped(std::string& out, std::string_view s)
{
    static const char hex[] = "0123456789ABCDEF";
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
}

// A callsign as stations name themselves: printable ASCII, 1 to 32 long. Some stations name
// themselves with a blank inside ("DL1ABC P"), and are taken as they are; a blank at either
// end would make one station two.
bool goodSource(std::string_view s)
{
    // Lets through only bytes from blank to '~'. A byte with its high bit set is either negative
    // or above '~' as a char, so non-ASCII text is refused either way.
    if (s.empty() || s.size() > 32 || s.front() == ' ' || s.back() == ' ') return false;
    for (const char c : s)
        if (c < ' ' || c > '~') return false;
    return true;
}

// The reason quotes what was sent; it stays one line of plain text whatever that held.
ReceptionParse bad(std::string why)
{
    // Turns control characters and DEL into '?', so a quoted value cannot break the reason across
    // lines.
    for (char& c : why)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return {std::nullopt, std::move(why)};
}

}  // namespace

ReceptionParse readReception(std::string_view body, long norad, std::int64_t nowMs)
{
    const auto fields = parseForm(body);
    if (!fields) return bad("malformed form body (a % not followed by two hex digits)");
    // Each got[k] points into fields, which outlives every use below. A known name sent a second
    // time is neither taken nor put into extra.
    const std::string* got[8] = {};
    static constexpr std::string_view kKnown[8] = {"noradID",  "source",    "timestamp", "frame",
                                                   "latitude", "longitude", "locator",   "version"};
    Reception r;
    for (const auto& [name, value] : *fields) {
        bool known = false;
        for (std::size_t k = 0; k < 8; ++k) {
            if (name == kKnown[k]) {
                if (!got[k]) got[k] = &value;
                known = true;
            }
        }
        if (!known) {
            // Joins unknown fields with '&' in the order they arrived.
            if (!r.record.extra.empty()) r.record.extra.push_back('&');
            appendEscaped(r.record.extra, name);
            r.record.extra.push_back('=');
            appendEscaped(r.record.extra, value);
        }
    }
    // Only the first six names are required; locator and version may be absent.
    for (std::size_t k = 0; k < 6; ++k)
        if (!got[k]) return bad("missing field: " + std::string(kKnown[k]));

    long id = 0;
    const std::string& n = *got[0];
    // The whole text must be a number, so "43017 " and "+43017" both fail.
    const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), id);
    // Cuts the quoted value to 40 characters.
    if (ec != std::errc() || end != n.data() + n.size()) return bad("noradID is not a number: " + n.substr(0, 40));
    if (id != norad)
        return bad("noradID " + std::to_string(id) + " is not this server's (" + std::to_string(norad) + ")");

    if (!goodSource(*got[1]))
        return bad("source is not a callsign (1 to 32 printable characters, no blank at either end)");
    r.record.source = *got[1];

    const auto t = readIsoMillis(*got[2]);
    if (!t) return bad("timestamp is not ISO 8601 UTC (2017-06-26T16:00:09Z): " + got[2]->substr(0, 40));
    // Accepts times up to one day ahead of nowMs; past times have no lower bound.
    if (*t > nowMs + kDayMs) return bad("timestamp is more than a day in the future");
    r.record.timeMs = *t;

    auto frame = readHex(*got[3]);
    if (!frame) return bad("frame is not an even number of hex digits");
    r.frame = std::move(*frame);

    const auto lat = readCoordinate(*got[4], true);
    if (!lat) return bad("latitude is not a coordinate (-33.86880 or 33.86880S): " + got[4]->substr(0, 40));
    const auto lon = readCoordinate(*got[5], false);
    if (!lon) return bad("longitude is not a coordinate (151.20930 or 151.20930E): " + got[5]->substr(0, 40));
    r.record.latitude = *lat;
    r.record.longitude = *lon;
    // Keeps locator and version to at most 64 bytes.
    if (got[6]) r.record.locator = got[6]->substr(0, 64);
    if (got[7]) r.record.version = got[7]->substr(0, 64);
    // Records the server's receive time, which is separate from the station's own timestamp.
    r.record.receivedMs = nowMs;
    return {std::move(r), {}};
}

}  // namespace corvane::server

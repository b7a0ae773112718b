#pragma once

// One received frame as a SiDS telemetry server wants it, and the form that carries it.
//
// Input: the data frame as the KISS deframer hands it (type byte first), its UTC receive
// time, and the station's settings. Output: the body of one POST,
// application/x-www-form-urlencoded, fields in a fixed order:
//   noradID, source, timestamp, frame, locator=longLat, longitude, latitude[, tncPort]
// Gotcha: nothing here may depend on the locale or the time zone. Numbers are written by
// std::to_chars and plain integer formatting, the time by calendar arithmetic in UTC.

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "StationSettings.h"

namespace corvane {

struct SidsRecord {
    std::vector<std::uint8_t> frame;  // the AX.25 frame: the data frame without its KISS type byte
    std::int64_t receivedMs = 0;      // UTC receive time, milliseconds since 1970-01-01T00:00:00Z
    std::optional<int> tncPort;       // the KISS port, when the frame came through KISS

    // A KISS data frame (type byte low nibble 0, any port) as a record; nothing for KISS
    // commands, timestamp frames and frames with nothing after the type byte.
    static std::optional<SidsRecord> fromKissFrame(std::span<const std::uint8_t> kissFrame, std::int64_t receivedMs);
};

// "2026-12-13T10:21:33.560Z"
QByteArray sidsTimestamp(std::int64_t utcMs);

// Five decimals and the hemisphere letter: "8.95564E", "49.73145N", "0.50000W". A value that
// rounds to zero has no hemisphere to speak of and gets the positive letter ("0.00000N"
// for -0.000001), so that one place never appears under two names.
QByteArray sidsCoordinate(double degrees, char positive, char negative);

// The POST body. The station must pass checkStation.
QByteArray sidsFormBody(const SidsRecord& record, const StationSettings& station);

}  // namespace corvane

#pragma once

// A SiDS POST body as a reception, or the one-line reason it is not one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Archive.h"

namespace corvane::server {

struct ReceptionParse {
    std::optional<Reception> reception;
    std::string error;  // for a 400, one line
};

// Input: the form body, this server's NORAD ID, the time now (ms since 1970). Required:
// noradID, source, timestamp, frame, latitude, longitude; locator and version are kept,
// every other field (azimuth, elevation, tncPort, ...) goes to the reception's extra as sent.
// The first of a field sent twice counts.
ReceptionParse readReception(std::string_view body, long norad, std::int64_t nowMs);

}  // namespace corvane::server

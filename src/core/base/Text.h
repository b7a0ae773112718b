#pragma once

// Small text builders shared by the frame log, the decoders, the value formatter and the
// reports. Plain ASCII in, plain ASCII out; nothing here depends on a locale.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace corvane {

// Appends blanks until the text has width characters; a longer text comes back unchanged.
std::string PadRight(std::string_view text, int width);
void appendPadded(std::string& out, std::string_view text, int width);

// Two upper-case hexadecimal digits.
std::string HexByte(std::uint8_t b);
// Appends "XX " for every byte.
void appendHex(std::string& out, std::span<const std::uint8_t> bytes);

// "<days>d hh:mm:ss": days as they come, the rest in at least two digits. Both the
// on-board uptime counter and the transceiver's four uptime bytes are shown this way.
std::string uptimeText(long long days, long long hours, long long minutes, long long seconds);

}  // namespace corvane

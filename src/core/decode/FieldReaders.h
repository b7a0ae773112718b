#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "intake/FrameState.h"

namespace corvane {

inline constexpr std::string_view kStartRecordMessage = "Start record can not be greater then End record...!";

// Little-endian number from bytes[first..last], positions counted from 1 as in the frame
// layouts. With isUnsigned off only the last byte carries the sign. A reversed or negative
// range is a caller's mistake: notify() is told (the front-end shows it) and -1 comes back.
// A position outside the array gives 0.
double BytesToNumber(std::span<const std::uint8_t> bytes, std::int32_t first, std::int32_t last, bool isUnsigned,
                     const std::function<void(std::string_view)>& notify = {});

// The field readers fail (nullopt) only for positions outside 1 to 512.
std::optional<std::int32_t> ReadByte(const FrameState& f, int p);
std::optional<std::int32_t> ReadU16(const FrameState& f, int p);
// An unsigned counter: 0 to 4294967295, never negative and never a failure. Uptimes, Unix
// times after 2038 and watchdog counters all use the top bit.
std::optional<std::uint32_t> ReadU32(const FrameState& f, int p);
std::optional<float> ReadSingle(const FrameState& f, int p);

// "<days>d hh:mm:ss" from the four bytes at p: seconds, minutes, hours, days, each printed
// as it is (no carries, no range checks).
std::optional<std::string> UptimeBytesText(const FrameState& f, int p = 21);

}  // namespace corvane

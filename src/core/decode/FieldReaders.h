#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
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
// range is a caller's mistake: notify is told, with the text a user would be shown, and -1
// comes back. No field reader makes such a call.
// A position outside the array gives 0.
double BytesToNumber(std::span<const std::uint8_t> bytes, std::int32_t first, std::int32_t last, bool isUnsigned,
                     const std::function<void(std::string_view)>& notify = {});

// Whether width bytes from position first lie within positions 1 to 512: a field that does
// not cannot be read, and a frame's decoding ends at it.
inline bool inFrameBuffer(int first, int width) { return first >= 1 && first + width - 1 <= kFrameBufferSize; }

namespace detail {
template <std::size_t N>
std::array<std::uint8_t, N> copyField(const FrameState& f, int p)
{
    std::array<std::uint8_t, N> bytes{};
    std::memcpy(bytes.data(), &f.FrameBuffer[static_cast<std::size_t>(p)], N);
    return bytes;
}
}  // namespace detail

// The field readers fail (nullopt) only for positions outside 1 to 512. Inline: out of line,
// GCC returned each optional through memory written in pieces and read back whole, a stall
// on every field of every frame.
inline std::optional<std::int32_t> ReadByte(const FrameState& f, int p)
{
    if (!inFrameBuffer(p, 1)) return std::nullopt;
    return f.at(p);
}

inline std::optional<std::int32_t> ReadU16(const FrameState& f, int p)
{
    if (!inFrameBuffer(p, 2)) return std::nullopt;
    const auto bytes = detail::copyField<2>(f, p);
    return static_cast<std::int32_t>(BytesToNumber(bytes, 1, 2, true));
}

// An unsigned counter: 0 to 4294967295, never negative and never a failure. Uptimes, Unix
// times after 2038 and watchdog counters all use the top bit.
inline std::optional<std::uint32_t> ReadU32(const FrameState& f, int p)
{
    if (!inFrameBuffer(p, 4)) return std::nullopt;
    const auto bytes = detail::copyField<4>(f, p);
    return static_cast<std::uint32_t>(BytesToNumber(bytes, 1, 4, true));
}

inline std::optional<float> ReadSingle(const FrameState& f, int p)
{
    if (!inFrameBuffer(p, 4)) return std::nullopt;
    const auto b = detail::copyField<4>(f, p);
    const std::uint32_t bits = b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t{b[3]} << 24);
    return std::bit_cast<float>(bits);
}

// "<days>d hh:mm:ss" from the four bytes at p: seconds, minutes, hours, days, each printed
// as it is (no carries, no range checks).
std::optional<std::string> UptimeBytesText(const FrameState& f, int p = 21);

}  // namespace corvane

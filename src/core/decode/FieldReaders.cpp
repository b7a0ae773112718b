/*
 * Reads numbers and uptime text from frame bytes: BytesToNumber builds a value from a 1-based byte
 * range, least significant byte first, and UptimeBytesText shows four buffer bytes as uptime text,
 * the highest byte as days.
 */
#include "decode/FieldReaders.h"

#include "base/Text.h"

#include <array>
#include <bit>
#include <cstring>

namespace corvane {

double BytesToNumber(std::span<const std::uint8_t> bytes, std::int32_t first, std::int32_t last, bool isUnsigned,
                     const std::function<void(std::string_view)>& notify)
{
    const auto size = static_cast<std::int64_t>(bytes.size());
    // A last of zero or below means the end of the bytes.
    if (last <= 0) last = static_cast<std::int32_t>(size);
    if (last < first || first < 0) {
        if (notify) notify(kStartRecordMessage);
        return -1;
    }
    auto at = [&](std::int64_t i) -> std::optional<std::uint8_t> {
        if (i < 1 || i > size) return std::nullopt;
        return bytes[static_cast<std::size_t>(i - 1)];
    };
    const auto firstByte = at(first);
    // A position outside 1 to size gives 0, unlike the -1 of a bad range.
    if (!firstByte) return 0;
    double result = *firstByte;
    double factor = 1;
    for (std::int64_t i = std::int64_t{first} + 1; i <= last; ++i) {
        const auto b = at(i);
        if (!b) return 0;
        factor *= 256;
        // Only the last byte carries the sign: bytes 0x01 0xFF, signed, give 1 + (255 - 256) * 256
        // = -255.
        if (i == last && !isUnsigned && *b >= 128)
            result += (static_cast<double>(*b) - 256) * factor;
        else
            result += *b * factor;
    }
    return result;
}

std::optional<std::string> UptimeBytesText(const FrameState& f, int p)
{
    if (!inFrameBuffer(p, 4)) return std::nullopt;
    return uptimeText(f.at(p + 3), f.at(p + 2), f.at(p + 1), f.at(p));
}

}  // namespace corvane

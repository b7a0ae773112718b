#include "intake/FrameState.h"

#include <algorithm>

namespace corvane {

namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";
}

std::string HexByte(std::uint8_t b)
{
    return {kHexDigits[b >> 4], kHexDigits[b & 0x0F]};
}

void appendHex(std::string& out, std::span<const std::uint8_t> bytes)
{
    const std::size_t start = out.size();
    out.resize(start + bytes.size() * 3);
    char* p = out.data() + start;
    for (std::uint8_t b : bytes) {
        *p++ = kHexDigits[b >> 4];
        *p++ = kHexDigits[b & 0x0F];
        *p++ = ' ';
    }
}

std::string FrameState::HexLine() const
{
    std::string out;
    if (FrameLength > 1) {
        const auto inBuffer = static_cast<std::size_t>(std::min<std::int64_t>(FrameLength, kFrameBufferSize));
        appendHex(out, std::span(FrameBuffer).subspan(2, inBuffer - 1));
        appendHex(out, Overflow);
    }
    return out;
}

}  // namespace corvane

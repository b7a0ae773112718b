#include "intake/FrameState.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace corvane {

namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";

// "XX " of every byte value, four bytes wide so that one store writes a byte's text.
constexpr auto kHexTexts = [] {
    std::array<std::array<char, 4>, 256> texts{};
    for (std::size_t b = 0; b < texts.size(); ++b) texts[b] = {kHexDigits[b >> 4], kHexDigits[b & 0x0F], ' ', ' '};
    return texts;
}();
}  // namespace

std::string HexByte(std::uint8_t b)
{
    return {kHexDigits[b >> 4], kHexDigits[b & 0x0F]};
}

void appendHex(std::string& out, std::span<const std::uint8_t> bytes)
{
    if (bytes.empty()) return;
    const std::size_t start = out.size();
    // Each text is stored four bytes wide and the next one overwrites the fourth; one spare
    // byte at the end takes the last.
    out.resize(start + bytes.size() * 3 + 1);
    char* p = out.data() + start;
    for (std::uint8_t b : bytes) {
        std::memcpy(p, kHexTexts[b].data(), 4);
        p += 3;
    }
    out.pop_back();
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

#include "base/Text.h"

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

void appendPadded(std::string& out, std::string_view text, int width)
{
    out += text;
    if (width > 0 && text.size() < static_cast<std::size_t>(width))
        out.append(static_cast<std::size_t>(width) - text.size(), ' ');
}

std::string PadRight(std::string_view text, int width)
{
    std::string out;
    appendPadded(out, text, width);
    return out;
}

std::string HexByte(std::uint8_t b) { return {kHexDigits[b >> 4], kHexDigits[b & 0x0F]}; }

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

std::string uptimeText(long long days, long long hours, long long minutes, long long seconds)
{
    auto twoDigits = [](std::string& out, long long v) {
        if (v < 10) out.push_back('0');
        out += std::to_string(v);
    };
    std::string text = std::to_string(days);
    text += "d ";
    twoDigits(text, hours);
    text += ':';
    twoDigits(text, minutes);
    text += ':';
    twoDigits(text, seconds);
    return text;
}

}  // namespace corvane

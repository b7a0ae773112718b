#pragma once

// The pairs that capture_writer records, so that the test can check every one it finds.

#include <array>
#include <cstdint>
#include <vector>

namespace corvane::testing {

inline constexpr char kWriterStamp[] =
    "\x09"
    "2017-06-26 16:00:00";

// Frame k: a data frame holding k, then k % 300 bytes rich in FEND and FESC, so that pairs
// have many sizes and cross page borders of the file at every offset.
inline std::vector<std::uint8_t> writerFrame(std::uint32_t k)
{
    std::vector<std::uint8_t> f{0x00, static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k >> 8),
                                static_cast<std::uint8_t>(k >> 16), static_cast<std::uint8_t>(k >> 24)};
    static constexpr std::array<std::uint8_t, 5> fill{0xC0, 0x41, 0xDB, 0xDC, 0x00};
    for (std::uint32_t i = 0; i < k % 300; ++i) f.push_back(fill[(k + i) % fill.size()]);
    return f;
}

}  // namespace corvane::testing

#pragma once

// KISS framing, done: the round-trip partner of KissDeframer.
//
// Input: one frame's bytes as a decoder sees them, type byte first.
// Output: FEND, the bytes with every 0xC0 sent as FESC TFEND and every 0xDB as FESC TFESC,
// FEND. The frame carries both of its FENDs, so frames written one after another read back
// each on its own (a shared FEND would make the second one junk to the deframer).
// Gotcha: binary data; 0x00 is an ordinary byte, and an empty frame gives FEND FEND, which
// the deframer drops.

#include <cstdint>
#include <span>
#include <vector>

#include "intake/KissDeframer.h"

namespace corvane {

// Appends the wire form of one frame. Out is any byte container with push_back (a
// std::vector<std::uint8_t>, or a std::string used as a write buffer).
template <class Out>
void appendKissFrame(Out& out, std::span<const std::uint8_t> frame)
{
    using Byte = typename Out::value_type;
    out.push_back(static_cast<Byte>(FEND));
    for (const std::uint8_t b : frame) {
        if (b == FEND || b == FESC) {
            out.push_back(static_cast<Byte>(FESC));
            out.push_back(static_cast<Byte>(b == FEND ? TFEND : TFESC));
        } else {
            out.push_back(static_cast<Byte>(b));
        }
    }
    out.push_back(static_cast<Byte>(FEND));
}

inline std::vector<std::uint8_t> encodeKiss(std::span<const std::uint8_t> frame)
{
    std::vector<std::uint8_t> out;
    out.reserve(frame.size() + 2);
    appendKissFrame(out, frame);
    return out;
}

}  // namespace corvane

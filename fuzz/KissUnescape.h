#pragma once

// The fuzzers' own plain, slow reading of KISS unescaping, to compare the tuned readers with:
// inside a frame FESC TFEND is 0xC0, FESC TFESC is 0xDB, and FESC before any other byte (or
// at the end) stays, the byte after it taken as it is.

#include <cstdint>
#include <span>
#include <vector>

#include "intake/KissDeframer.h"

namespace corvane::fuzz {

// The bytes between two FENDs, unescaped.
inline std::vector<std::uint8_t> unescapeByRules(std::span<const std::uint8_t> s)
{
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const std::uint8_t b = s[i++];
        if (b != FESC || i == s.size()) {
            out.push_back(b);
            continue;
        }
        const std::uint8_t next = s[i++];
        if (next == TFEND) {
            out.push_back(FEND);
        } else if (next == TFESC) {
            out.push_back(FESC);
        } else {
            out.push_back(FESC);
            out.push_back(next);
        }
    }
    return out;
}

}  // namespace corvane::fuzz

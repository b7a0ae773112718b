#pragma once

// The little JSON the API writes: strings escaped, numbers in their shortest exact form.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "Form.h"

namespace corvane::server {

inline void appendJsonString(std::string& out, std::string_view utf8)
{
    out.push_back('"');
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(ch);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out.push_back(ch);
        }
    }
    out.push_back('"');
}

// The decoders' texts are 8-bit (Latin-1); JSON is UTF-8.
inline void appendJsonLatin1(std::string& out, std::string_view latin1)
{
    std::string utf8;
    for (const char ch : latin1) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            utf8.push_back(ch);
        } else {
            utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    appendJsonString(out, utf8);
}

// JSON has no NaN or infinity: such a value is null.
inline void appendJsonNumber(std::string& out, double v)
{
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char buf[32];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, v + 0.0).ptr);
}

inline void appendJsonTime(std::string& out, std::int64_t ms)
{
    out.push_back('"');
    out += isoMillis(ms);
    out.push_back('"');
}

}  // namespace corvane::server

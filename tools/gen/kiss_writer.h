#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kFend = 0xC0;
inline constexpr std::uint8_t kFesc = 0xDB;
inline constexpr std::uint8_t kTfend = 0xDC;
inline constexpr std::uint8_t kTfesc = 0xDD;

// A frame as a decoder should see it after unescaping, plus the places where
// its wire form deliberately breaks the rules.
struct Frame {
    explicit Frame(Bytes content) : bytes(std::move(content)) {}

    Bytes bytes;
    // FESC bytes written bare instead of as FESC TFESC. Only used where the
    // next byte is an ordinary one other than TFEND and TFESC: a decoder then
    // keeps the pair as it is, so `bytes` stays what it must decode.
    std::vector<std::size_t> bareFesc;
    bool opening = true; // false: shares the previous frame's closing FEND
    bool closing = true; // false: the file ends inside this frame
};

// Collects the wire image and writes it in large blocks, which keeps captures
// of several hundred thousand frames quick to produce.
class KissWriter {
public:
    explicit KissWriter(const std::string& path) : out_(path, std::ios::binary | std::ios::trunc) {}

    bool ok() const { return static_cast<bool>(out_); }

    void frame(const Frame& frame)
    {
        if (frame.opening)
            buffer_.push_back(static_cast<char>(kFend));
        for (std::size_t i = 0; i < frame.bytes.size(); ++i) {
            const std::uint8_t b = frame.bytes[i];
            const bool bare = std::find(frame.bareFesc.begin(), frame.bareFesc.end(), i) != frame.bareFesc.end();
            if (b == kFend || (b == kFesc && !bare)) {
                buffer_.push_back(static_cast<char>(kFesc));
                buffer_.push_back(static_cast<char>(b == kFend ? kTfend : kTfesc));
            } else {
                buffer_.push_back(static_cast<char>(b));
            }
        }
        if (frame.closing)
            buffer_.push_back(static_cast<char>(kFend));
        flush(1 << 20);
    }

    void raw(const Bytes& bytes)
    {
        for (const std::uint8_t b : bytes)
            buffer_.push_back(static_cast<char>(b));
    }

    bool finish()
    {
        flush(0);
        out_.flush();
        return static_cast<bool>(out_);
    }

private:
    void flush(std::size_t atLeast)
    {
        if (buffer_.size() >= atLeast) {
            out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
            buffer_.clear();
        }
    }

    std::ofstream out_;
    std::string buffer_;
};

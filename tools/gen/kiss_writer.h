#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "intake/KissEncoder.h"

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kFend = corvane::FEND;
inline constexpr std::uint8_t kFesc = corvane::FESC;
inline constexpr std::uint8_t kTfend = corvane::TFEND;
inline constexpr std::uint8_t kTfesc = corvane::TFESC;

// A frame as a decoder should see it after unescaping, plus the places where
// its wire form deliberately breaks the rules.
struct Frame {
    explicit Frame(Bytes content) : bytes(std::move(content)) {}

    Bytes bytes;
    // FESC bytes written bare instead of as FESC TFESC. Only used where the
    // next byte is an ordinary one other than TFEND and TFESC: a decoder then
    // keeps the pair as it is, so `bytes` stays what it must decode.
    std::vector<std::size_t> bareFesc;
    bool opening = true;  // false: shares the previous frame's closing FEND
    bool closing = true;  // false: the file ends inside this frame
};

// Collects the wire image and writes it in large blocks, which keeps captures
// of several hundred thousand frames quick to produce.
class KissWriter {
public:
    explicit KissWriter(const std::string& path) : out_(path, std::ios::binary | std::ios::trunc) {}

    bool ok() const { return static_cast<bool>(out_); }

    // The decoder's own encoder writes the frame; the deliberate breaks are made in what it
    // wrote: a bare FESC loses the TFESC after it, and a missing FEND is taken away.
    void frame(const Frame& frame)
    {
        const std::size_t start = buffer_.size();
        corvane::appendKissFrame(buffer_, frame.bytes);
        std::vector<std::size_t> bare = frame.bareFesc;
        std::sort(bare.begin(), bare.end(), std::greater<>());
        for (const std::size_t i : bare) buffer_.erase(wirePosition(frame.bytes, start, i) + 1, 1);
        if (!frame.closing) buffer_.pop_back();
        if (!frame.opening) buffer_.erase(start, 1);
        flush(1 << 20);
    }

    void raw(const Bytes& bytes)
    {
        for (const std::uint8_t b : bytes) buffer_.push_back(static_cast<char>(b));
    }

    bool finish()
    {
        flush(0);
        out_.flush();
        return static_cast<bool>(out_);
    }

private:
    // Where byte i of a frame written at `start` stands: after the opening FEND and one extra
    // byte for every escaped byte before it.
    static std::size_t wirePosition(const Bytes& bytes, std::size_t start, std::size_t i)
    {
        const auto escaped = std::count_if(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(i),
                                           [](std::uint8_t b) { return b == kFend || b == kFesc; });
        return start + 1 + i + static_cast<std::size_t>(escaped);
    }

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

#pragma once

// A stored frame as the decoders see it in a capture the archive writes: its timestamp frame
// (the frame's time truncated to the second), then the data frame with type byte 0x00.
//
// Gotcha: the decoders read a buffer that keeps the bytes of earlier frames past a short
// frame's end. A timestamp frame always fills positions 1 to 20, so what a frame reads up to
// position max(its length, 20) is its own; a frame whose layout reads further depends on the
// frames before it in the capture and is decoded again, in span order, whenever a span is
// exported (SpanContext).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "intake/FrameState.h"

namespace corvane::server {

struct Sample {
    int channel = 0;
    bool isText = false;
    double value = 0;
    std::string text;  // the core's 8-bit text
};

struct DecodedFrame {
    std::vector<Sample> samples;  // in recording order
    bool context = false;         // the samples depend on bytes of earlier frames
};

// "2017-06-26 16:00:09", the timestamp frame's text of a time in milliseconds.
std::string stampText(std::int64_t ms);
// Type byte 9 and the stamp text.
std::vector<std::uint8_t> timestampFrame(std::int64_t ms);

// Whether the frame (without its type byte, as SiDS carries it) reads bytes it does not
// carry itself when it follows its own timestamp frame.
bool needsContext(std::span<const std::uint8_t> frame, std::int64_t ms);

// Decodes the frame in state, as a capture reader would after the frame's timestamp frame:
// the state keeps whatever earlier frames left in its buffer.
DecodedFrame decodeInto(FrameState& state, std::span<const std::uint8_t> frame, std::int64_t ms);

// Appends the frame's two KISS frames (timestamp, data) to a capture.
void appendCaptureFrames(std::string& out, std::span<const std::uint8_t> frame, std::int64_t ms);

// Which earlier frames of a span a frame's buffer holds bytes of: frames pass in span order,
// and a longer frame hides every shorter one before it, so a stack of decreasing lengths is
// all that is kept (at most one entry per length past 20).
class SpanContext {
public:
    struct Entry {
        std::int64_t length;  // with the type byte
        std::int64_t id;
    };
    void pass(std::int64_t id, std::int64_t length);
    // Oldest (longest) first: writing their bytes in this order rebuilds the buffer past 20.
    const std::vector<Entry>& entries() const { return stack_; }

private:
    std::vector<Entry> stack_;
};

}  // namespace corvane::server

namespace corvane::server {

// Decodes the frame after the earlier frames of its span whose bytes its buffer still holds
// (SpanContext::entries, oldest first), as a reader of the span's capture does.
DecodedFrame decodeAfter(const std::vector<std::span<const std::uint8_t>>& earlier, std::span<const std::uint8_t> frame,
                         std::int64_t ms);

}  // namespace corvane::server

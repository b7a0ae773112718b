#pragma once

// The narrow door through which the decoders record. They read the current frame and hand
// on what they found, row by row; what becomes of it (the channel store, the CSV journal,
// a series without a cap) is the recorder's business. Session implements it, and so can a
// test.

#include <string>
#include <string_view>

#include "intake/FrameState.h"

namespace corvane {

struct MessageLayout;

// Whether the decoder goes on with the frame's next row. A recorder that keeps nothing more
// of this frame says Stop, and the frame's decoding ends there.
enum class Next : bool { Stop, GoOn };

class Recorder {
public:
    // The current frame: the decoders read FrameBuffer (positions 1 to 512) and FrameLength.
    virtual const FrameState& currentFrame() const = 0;
    virtual Next RecordSample(int channel, double value) = 0;
    // The two uptime channels record a text instead of a number.
    virtual Next RecordText(int channel, std::string_view text) = 0;
    // The free-text message, for the message line below the tabs.
    virtual void RecordMessageText(std::string text) = 0;
    // The table whose rows are about to be recorded, once per frame before its first row.
    virtual void RecordingLayout(const MessageLayout&) {}

protected:
    ~Recorder() = default;
};

}  // namespace corvane

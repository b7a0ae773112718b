#pragma once

// A consumer of the live frame stream. A LiveReceiver hands every stamped pair to its sinks
// in a fixed order (the capture, the session, the forwarder, then sinks added by others), so
// that a new consumer (a KISS server for other programs, a second uploader) is one class
// added to the receiver, and no front-end passes frames back down.
//
// Gotchas: the spans of a pair live only during the call; a sink runs on the receiver's
// thread and may stop the receiver (the pair then goes to no later sink).

#include <cstdint>

#include "intake/LiveIntake.h"

namespace corvane {

class LiveSink {
public:
    virtual ~LiveSink() = default;
    // Reception begins (before the first connection) and ends (after the last pair).
    virtual void runBegins() {}
    virtual void runEnds() {}
    // One data frame with its timestamp frame; receivedMs: its UTC receive time in
    // milliseconds since 1970, finer than the stamp's seconds.
    virtual void pair(const StampedFrame& pair, std::int64_t receivedMs) = 0;
};

}  // namespace corvane

#pragma once

// Frames from a TNC, stamped as a capture file holds them.
//
// Input: the bytes of a KISS link in chunks of any size, each with the UTC time it was
// received (given by the caller, so that tests and replays control it).
// Output: for each KISS data frame, a stamped pair through a callback: a timestamp frame
// (type 9 and the 19 characters "yyyy-MM-dd HH:mm:ss" of the receive time) and then the
// data frame, both unescaped, exactly the two frames a capture file holds for it. Handing
// both to the frame handler, or KISS-encoding both into a capture, gives the same result
// as reading that capture later.
// Frames are split as a KISS stream (KissFraming::Stream): one FEND may stand between two
// frames, and bytes before the first FEND of a connection are junk.
// Gotchas: a frame may be split anywhere and several may come in one chunk; the stamp is
// the time of the chunk that completed the frame; the spans handed on live only during the
// call, and the callback must not feed this intake again.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "intake/FrameState.h"
#include "intake/KissDeframer.h"

namespace corvane {

using ReceiveTime = std::chrono::system_clock::time_point;

// One received data frame as a capture holds it: its timestamp frame, then the frame.
struct StampedFrame {
    std::span<const std::uint8_t> stamp;  // 20 bytes: 9, then the 19 characters
    std::span<const std::uint8_t> data;   // type byte first
};

struct LiveIntakeCounters {
    std::uint64_t dataFrames = 0;
    std::uint64_t nonDataDropped = 0;    // KISS commands, acknowledgements, type-9 frames
    std::uint64_t oversizedDropped = 0;  // frames longer than the limit
    std::uint64_t partialDropped = 0;    // frames cut off by the end of a connection
};

// "yyyy-MM-dd HH:mm:ss" of t in UTC, the seconds cut off (not rounded): the time a
// capture's timestamp frame holds.
std::string stampText(ReceiveTime t);
void writeStampText(ReceiveTime t, char* out);  // the same 19 characters, no terminator

// The timestamp frame for t: type byte 9 and the 19 characters.
std::array<std::uint8_t, 1 + kTimestampLength> timestampFrameFor(ReceiveTime t);

// The KISS port a frame came in on: the high nibble of its type byte (0 for an empty frame).
inline int kissPort(std::span<const std::uint8_t> frame) { return frame.empty() ? 0 : frame[0] >> 4; }

class LiveIntake {
public:
    using OnPair = std::function<void(const StampedFrame&)>;
    // A TNC never sends a frame anywhere near this (AX.25 frames are a few hundred bytes):
    // a longer one is a stream gone wrong, and must not make the program hold without end.
    static constexpr std::size_t kDefaultFrameLimit = std::size_t{1} << 20;

    explicit LiveIntake(OnPair onPair, std::size_t frameLimit = kDefaultFrameLimit);

    void feed(std::span<const std::uint8_t> chunk, ReceiveTime receivedAt);
    // The link is gone (closed, lost, stopped): a frame still open is dropped, never handed
    // on, and the next connection starts a new stream.
    void connectionLost();

    const LiveIntakeCounters& counters() const { return counters_; }
    // What an unclosed frame holds right now; stays below the limit plus one slice.
    std::size_t bufferedBytes() const { return deframer_.openFrameSize(); }
    std::size_t frameLimit() const { return limit_; }

private:
    void handle(std::span<const std::uint8_t> frame, ReceiveTime receivedAt);

    OnPair onPair_;
    std::size_t limit_;
    KissDeframer deframer_;
    LiveIntakeCounters counters_;
    std::array<std::uint8_t, 1 + kTimestampLength> stamp_{};
    std::int64_t stampSecond_ = 0;
    bool stampSet_ = false;
};

}  // namespace corvane

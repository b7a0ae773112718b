#include "intake/LiveIntake.h"

#include <algorithm>
#include <utility>

#include "base/CivilTime.h"

namespace corvane {

namespace {

// Fed to the deframer in slices no larger than this, so that a frame that never ends is
// caught within one slice of the limit, whatever size of chunk the caller hands over.
constexpr std::size_t kSlice = std::size_t{64} << 10;

}  // namespace

void writeStampText(ReceiveTime t, char* out)
{
    // floor, not a cast: a time before 1970 must not round towards the next second.
    // The clock's nanosecond count spans the years 1677 to 2262: always four digits.
    writeDateTime(out, std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count(), ' ');
}

std::string stampText(ReceiveTime t)
{
    std::string text(kTimestampLength, ' ');
    writeStampText(t, text.data());
    return text;
}

std::array<std::uint8_t, 1 + kTimestampLength> timestampFrameFor(ReceiveTime t)
{
    std::array<std::uint8_t, 1 + kTimestampLength> frame{};
    frame[0] = kTimestampFrameType;
    char text[kTimestampLength];
    writeStampText(t, text);
    std::copy(std::begin(text), std::end(text), frame.begin() + 1);
    return frame;
}

LiveIntake::LiveIntake(OnPair onPair, std::size_t frameLimit)
    : onPair_(std::move(onPair)), limit_(frameLimit), deframer_(KissFraming::Stream)
{
}

void LiveIntake::feed(std::span<const std::uint8_t> chunk, ReceiveTime receivedAt)
{
    auto onFrame = [this, receivedAt](std::span<const std::uint8_t> frame) { handle(frame, receivedAt); };
    while (!chunk.empty()) {
        const std::size_t n = std::min(chunk.size(), kSlice);
        deframer_.feed(chunk.first(n), onFrame);
        chunk = chunk.subspan(n);
        if (deframer_.openFrameSize() > limit_) {
            deframer_.dropOpenFrame();
            ++counters_.oversizedDropped;
        }
    }
}

void LiveIntake::connectionLost()
{
    if (deframer_.openFrameSize() > 0) ++counters_.partialDropped;
    // A new connection is a new stream: its first FEND opens a frame.
    deframer_ = KissDeframer(KissFraming::Stream);
}

void LiveIntake::handle(std::span<const std::uint8_t> frame, ReceiveTime receivedAt)
{
    // Over the limit first, whatever its type: a longer frame still open at the end of a
    // slice is dropped before its type is known, and one count must not depend on where the
    // stream was cut. This catches one that closed within the slice that took it past.
    if (frame.size() > limit_) {
        ++counters_.oversizedDropped;
        return;
    }
    // Only a type byte whose low nibble is 0 carries a received frame; the rest are KISS
    // commands or a TNC's acknowledgements. A type-9 frame from the TNC goes too: handed on,
    // it would replace the stamp of the next frame with whatever the TNC put there.
    if ((frame[0] & 0x0F) != 0) {
        ++counters_.nonDataDropped;
        return;
    }
    const std::int64_t second = std::chrono::floor<std::chrono::seconds>(receivedAt).time_since_epoch().count();
    if (!stampSet_ || second != stampSecond_) {
        // Frames come many to a second in a flood: the text changes once a second.
        stamp_ = timestampFrameFor(receivedAt);
        stampSecond_ = second;
        stampSet_ = true;
    }
    ++counters_.dataFrames;
    onPair_(StampedFrame{stamp_, frame});
}

}  // namespace corvane

#pragma once

// KISS framing, undone.
//
// Input: the raw bytes of a capture, in pieces of any size.
// Output: each frame that a FEND opened, unescaped, through a callback; an empty frame
// (two FENDs in a row) is dropped.
// Gotchas: the data is binary and 0x00 is an ordinary byte; a frame needs its own opening
// FEND, so a single FEND between two frames makes the second one junk; bytes that are not
// inside a frame are discarded up to and including the next FEND, even when that FEND was
// meant to open a frame.

#include <cstdint>
#include <span>
#include <vector>

namespace corvane {

inline constexpr std::uint8_t FEND = 0xC0;
inline constexpr std::uint8_t FESC = 0xDB;
inline constexpr std::uint8_t TFEND = 0xDC;
inline constexpr std::uint8_t TFESC = 0xDD;

class KissDeframer {
public:
    // Calls onFrame(std::span<const std::uint8_t>) for every complete, non-empty frame.
    template <class OnFrame>
    void feed(std::span<const std::uint8_t> bytes, OnFrame&& onFrame);
    // End of the stream: a frame still open is handed on with what it has.
    template <class OnFrame>
    void finish(OnFrame&& onFrame);

private:
    enum class State : std::uint8_t { Between, Junk, Frame };
    void closeEscape()
    {
        // An FESC at the very end stays as it was sent.
        if (escape_) frame_.push_back(FESC);
        escape_ = false;
    }

    State state_ = State::Between;
    bool escape_ = false;
    std::vector<std::uint8_t> frame_;
};

// Unescapes one frame's bytes in a single pass: FESC TFEND -> 0xC0, FESC TFESC -> 0xDB,
// FESC followed by anything else keeps both bytes (the second one is not looked at again).
std::vector<std::uint8_t> unescapeKiss(std::span<const std::uint8_t> escaped);

// The whole stream at once; for tests and tools.
std::vector<std::vector<std::uint8_t>> splitKiss(std::span<const std::uint8_t> stream);

template <class OnFrame>
void KissDeframer::feed(std::span<const std::uint8_t> bytes, OnFrame&& onFrame)
{
    const std::uint8_t* p = bytes.data();
    const std::uint8_t* const end = p + bytes.size();
    while (p != end) {
        switch (state_) {
        case State::Between:
            state_ = (*p++ == FEND) ? State::Frame : State::Junk;
            frame_.clear();
            break;
        case State::Junk:
            while (p != end && *p != FEND) ++p;
            if (p != end) {
                ++p;
                state_ = State::Between;
            }
            break;
        case State::Frame:
            while (p != end) {
                const std::uint8_t b = *p++;
                if (escape_) {
                    escape_ = false;
                    if (b == TFEND) {
                        frame_.push_back(FEND);
                        continue;
                    }
                    if (b == TFESC) {
                        frame_.push_back(FESC);
                        continue;
                    }
                    frame_.push_back(FESC);
                    if (b == FEND) {
                        state_ = State::Between;
                        if (!frame_.empty()) onFrame(std::span<const std::uint8_t>(frame_));
                        break;
                    }
                    frame_.push_back(b);
                    continue;
                }
                if (b == FEND) {
                    state_ = State::Between;
                    if (!frame_.empty()) onFrame(std::span<const std::uint8_t>(frame_));
                    break;
                }
                if (b == FESC) {
                    escape_ = true;
                    continue;
                }
                // Copy the plain run in one go; most frame bytes need no unescaping.
                const std::uint8_t* run = p - 1;
                while (p != end && *p != FEND && *p != FESC) ++p;
                frame_.insert(frame_.end(), run, p);
            }
            break;
        }
    }
}

template <class OnFrame>
void KissDeframer::finish(OnFrame&& onFrame)
{
    if (state_ == State::Frame) {
        closeEscape();
        if (!frame_.empty()) onFrame(std::span<const std::uint8_t>(frame_));
    }
    state_ = State::Between;
    escape_ = false;
    frame_.clear();
}

}  // namespace corvane

#pragma once

// KISS framing, undone.
//
// Input: the raw bytes of a capture, in pieces of any size.
// Output: each frame that a FEND opened, unescaped, through a callback; an empty frame
// (two FENDs in a row) is dropped. The span handed on lives only during the call: it may
// point into the piece being fed.
// Gotchas: the data is binary and 0x00 is an ordinary byte. In a capture a frame needs its
// own opening FEND, so a single FEND between two frames makes the second one junk; bytes
// that are not inside a frame are discarded up to and including the next FEND, even when
// that FEND was meant to open a frame. A TNC's stream is read as KISS allows (KissFraming).

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "intake/FrameBytes.h"

namespace corvane {

inline constexpr std::uint8_t FEND = 0xC0;
inline constexpr std::uint8_t FESC = 0xDB;
inline constexpr std::uint8_t TFEND = 0xDC;
inline constexpr std::uint8_t TFESC = 0xDD;

// How frames are told apart. A capture file gives every frame its own FENDs, and the reader
// treats a single FEND between two frames as the original program did (the second one is
// junk). A TNC's stream may share one FEND between two frames, as KISS allows; there a FEND
// both closes a frame and opens the next, and the bytes before the first FEND (a connection
// made in the middle of a frame) are junk.
enum class KissFraming : std::uint8_t { Capture, Stream };

class KissDeframer {
public:
    explicit KissDeframer(KissFraming framing = KissFraming::Capture)
        : state_(framing == KissFraming::Stream ? State::Junk : State::Between), stream_(framing == KissFraming::Stream)
    {
    }
    // Calls onFrame(std::span<const std::uint8_t>) for every complete, non-empty frame.
    template <class OnFrame>
    void feed(std::span<const std::uint8_t> bytes, OnFrame&& onFrame);
    // End of the stream: a frame still open is handed on with what it has.
    template <class OnFrame>
    void finish(OnFrame&& onFrame);

    // For a stream that never ends (a TNC link), which must bound what an unclosed frame
    // holds; the file reader needs neither.
    // Bytes held for a frame that is still open (0 between frames and in junk).
    std::size_t openFrameSize() const { return state_ == State::Frame ? frame_.size() + (escape_ ? 1 : 0) : 0; }
    // Forgets the open frame and its memory; what follows, up to the next FEND, is junk.
    void dropOpenFrame()
    {
        if (state_ != State::Frame) return;
        frame_ = FrameBytes();
        escape_ = false;
        state_ = State::Junk;
    }

    // During onFrame: whether the frame handed on lies in the deframer's own buffer (it spanned
    // pieces or held escapes) rather than in the piece being fed. Such a frame can be taken
    // over whole instead of copied, so that a giant one is never held twice.
    bool holds(std::span<const std::uint8_t> frame) const { return !frame.empty() && frame.data() == frame_.data(); }
    FrameBytes takeFrame() { return std::exchange(frame_, FrameBytes()); }

private:
    enum class State : std::uint8_t { Between, Junk, Frame };
    void closeEscape()
    {
        // An FESC at the very end stays as it was sent.
        if (escape_) frame_.push_back(FESC);
        escape_ = false;
    }

    static const std::uint8_t* find(const std::uint8_t* p, const std::uint8_t* end, std::uint8_t b)
    {
        const void* at = std::memchr(p, b, static_cast<std::size_t>(end - p));
        return at ? static_cast<const std::uint8_t*>(at) : end;
    }
    // Unescapes bytes of the open frame that hold no FEND, up to the end of a piece or the
    // frame's closing FEND; an FESC at the end of a piece waits for the next one.
    void unescapeRun(const std::uint8_t* p, const std::uint8_t* stop)
    {
        while (p != stop) {
            if (escape_) {
                escape_ = false;
                const std::uint8_t b = *p++;
                if (b == TFEND) {
                    frame_.push_back(FEND);
                } else if (b == TFESC) {
                    frame_.push_back(FESC);
                } else {
                    // Not an escape: both bytes stay, and the second is not looked at again.
                    frame_.push_back(FESC);
                    frame_.push_back(b);
                }
                continue;
            }
            const std::uint8_t* const fesc = find(p, stop, FESC);
            frame_.append(p, fesc);
            if (fesc == stop) return;
            p = fesc + 1;
            escape_ = true;
        }
    }

    State state_;
    bool stream_;
    bool escape_ = false;
    FrameBytes frame_;
};

// Unescapes the bytes of one frame, as they stand between its FENDs (so holding no FEND):
// FESC TFEND -> 0xC0, FESC TFESC -> 0xDB, FESC followed by anything else keeps both bytes
// (the second one is not looked at again).
std::vector<std::uint8_t> unescapeKiss(std::span<const std::uint8_t> escaped);

// The whole stream at once; for tests and tools.
std::vector<std::vector<std::uint8_t>> splitKiss(std::span<const std::uint8_t> stream);

template <class OnFrame>
void KissDeframer::feed(std::span<const std::uint8_t> bytes, OnFrame&& onFrame)
{
    // memchr (vectorised in the C library) finds the next FEND or FESC many bytes at a
    // time, which halved the time of splitting a big capture.
    const std::uint8_t* p = bytes.data();
    const std::uint8_t* const end = p + bytes.size();
    while (p != end) {
        if (state_ == State::Between) {
            frame_.clear();
            if (*p == FEND) {
                ++p;
                state_ = State::Frame;
            } else if (stream_) {
                state_ = State::Frame;  // the FEND before was this frame's opening FEND too
            } else {
                ++p;
                state_ = State::Junk;
            }
            continue;
        }
        // Junk and frames alike run to the next FEND.
        const std::uint8_t* const fend = find(p, end, FEND);
        if (state_ == State::Junk) {
            if (fend == end) return;
            p = fend + 1;
            state_ = State::Between;
            continue;
        }
        if (frame_.empty() && !escape_ && fend != end && find(p, fend, FESC) == fend) {
            // The whole frame lies in this piece and holds no FESC, as most do: it is handed
            // on where it lies, which saves copying every frame once more.
            state_ = State::Between;
            if (fend != p) onFrame(std::span<const std::uint8_t>(p, fend));
            p = fend + 1;
            continue;
        }
        unescapeRun(p, fend);
        if (fend == end) return;
        p = fend + 1;
        state_ = State::Between;
        closeEscape();
        if (!frame_.empty()) onFrame(frame_.span());
    }
}

template <class OnFrame>
void KissDeframer::finish(OnFrame&& onFrame)
{
    if (state_ == State::Frame) {
        closeEscape();
        if (!frame_.empty()) onFrame(frame_.span());
    }
    state_ = State::Between;
    escape_ = false;
    frame_.clear();
}

}  // namespace corvane

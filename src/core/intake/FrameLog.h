#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "intake/FrameBytes.h"
#include "intake/FrameState.h"

namespace corvane {

// "<n> | <stamp> | counter: <b7> | application ID: <b18> | message ID: <b19>", padded: the
// summary line of one data frame, as the log keeps it and as a live front-end prints it.
void appendSummaryLine(std::string& out, std::int64_t frameNumber, std::string_view stamp, std::uint8_t counter,
                       std::uint8_t application, std::uint8_t message);

// The frame log of every data frame since start-up: a summary line and a hex line each.
// It grows over all runs and is never cleared, so it keeps only what the lines are made
// of and builds the text of a line when somebody asks for it: the frame's bytes, its three
// header bytes, and where its number and stamp are found. Numbers follow one another within
// a run and a stamp is shared by the frames between two timestamp frames, so both are kept
// once per run of them, not per frame. A frame costs its own bytes and 11 more.
class FrameLog {
public:
    FrameLog();
    ~FrameLog();
    FrameLog(const FrameLog&) = delete;
    FrameLog& operator=(const FrameLog&) = delete;

    // frame holds positions 1 to FrameLength of the data frame; the hex line shows 2 onward.
    void append(std::int64_t frameNumber, const Stamp& stamp, std::uint8_t counter, std::uint8_t application,
                std::uint8_t message, std::span<const std::uint8_t> frame);
    // The same for a frame whose buffer the log may keep as it is: a big frame is then held
    // once, not once by its reader and once more here.
    void append(std::int64_t frameNumber, const Stamp& stamp, std::uint8_t counter, std::uint8_t application,
                std::uint8_t message, FrameBytes&& frame);

    std::size_t size() const { return size_; }
    std::int64_t frameNumber(std::size_t i) const;
    // The summary line of logged frame i (from 0).
    std::string summaryLine(std::size_t i) const;
    void appendSummaryLine(std::string& out, std::size_t i) const;
    std::size_t summaryLineLength(std::size_t i) const;
    // "XX XX ... " for positions 2 to FrameLength (empty for a one-byte frame).
    std::string hexLine(std::size_t i) const;
    void appendHexLine(std::string& out, std::size_t i) const;
    std::span<const std::uint8_t> hexBytes(std::size_t i) const;

    // Frames up to this many hex bytes share the log's blocks; a longer one keeps a buffer of
    // its own, which may be the reader's (append of FrameBytes).
    static constexpr std::size_t kSharedMost = 4096;

private:
    static constexpr std::size_t kChunkShift = 12;
    static constexpr std::size_t kChunkFrames = std::size_t{1} << kChunkShift;
    static constexpr std::size_t kBlockShift = 20;
    static constexpr std::size_t kBlockSize = std::size_t{1} << kBlockShift;
    static constexpr std::size_t kFirstBlockSize = std::size_t{16} << 10;
    static_assert(kFirstBlockSize >= kSharedMost && kFirstBlockSize <= kBlockSize);
    static constexpr std::uint16_t kOwnBuffer = 0xFFFF;

    // The frames of a chunk, field by field. Growing the log never moves what it holds.
    struct Chunk {
        std::uint64_t firstStamp;  // the stamp of the chunk's first frame, in stamps_
        std::uint32_t firstBlock;  // the block the chunk's first frame was stored in
        // Block (counted from firstBlock) << kBlockShift | offset in it; for a frame with a
        // buffer of its own, its index in ownBuffers_.
        std::array<std::uint32_t, kChunkFrames> place;
        std::array<std::uint16_t, kChunkFrames> length;                // hex bytes, or kOwnBuffer
        std::array<std::uint16_t, kChunkFrames> stamp;                 // counted from firstStamp
        std::array<std::array<std::uint8_t, 3>, kChunkFrames> header;  // counter, application ID, message ID
    };
    struct NumberRun {
        std::size_t first;  // the entry that starts it
        std::int64_t number;
    };
    struct OwnBuffer {
        FrameBytes bytes;
        std::size_t skip;  // the bytes before the hex line's: the type byte of a whole frame
    };

    Chunk& place(std::int64_t frameNumber, const Stamp& stamp, std::uint8_t counter, std::uint8_t application,
                 std::uint8_t message, std::size_t& k);

    std::vector<std::unique_ptr<Chunk>> chunks_;
    std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
    std::size_t used_ = 0;      // bytes used in the last block
    std::size_t capacity_ = 0;  // the last block's size
    std::deque<OwnBuffer> ownBuffers_;
    std::deque<Stamp> stamps_;
    std::deque<NumberRun> numbers_;
    std::int64_t lastNumber_ = 0;
    std::size_t size_ = 0;
};

}  // namespace corvane

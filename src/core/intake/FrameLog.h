#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "intake/FrameState.h"

namespace corvane {

// "<n> | <stamp> | counter: <b7> | application ID: <b18> | message ID: <b19>", padded: the
// summary line of one data frame, as the log keeps it and as a live front-end prints it.
void appendSummaryLine(std::string& out, std::int32_t frameNumber, std::string_view stamp, std::uint8_t counter,
                       std::uint8_t application, std::uint8_t message);

// The frame log of every data frame since start-up: a summary line and a hex line each.
// It grows over all runs and is never cleared, so it keeps only what the lines are made
// of (the frame's bytes, its number, stamp and three header bytes) and builds the text of a
// line when somebody asks for it. Memory stays at the size of the frames themselves.
class FrameLog {
public:
    FrameLog();
    ~FrameLog();
    FrameLog(const FrameLog&) = delete;
    FrameLog& operator=(const FrameLog&) = delete;

    // frame holds positions 1 to FrameLength of the data frame; the hex line shows 2 onward.
    void append(std::int32_t frameNumber, const Stamp& stamp, std::uint8_t counter, std::uint8_t application,
                std::uint8_t message, std::span<const std::uint8_t> frame);

    std::size_t size() const { return size_; }
    // The summary line of logged frame i (from 0).
    std::string summaryLine(std::size_t i) const;
    void appendSummaryLine(std::string& out, std::size_t i) const;
    // "XX XX ... " for positions 2 to FrameLength (empty for a one-byte frame).
    std::string hexLine(std::size_t i) const;
    void appendHexLine(std::string& out, std::size_t i) const;
    std::span<const std::uint8_t> hexBytes(std::size_t i) const;

private:
    struct Entry {
        std::int32_t frameNumber;
        std::uint8_t counter, application, message;
        Stamp stamp;
        std::uint32_t block;
        std::uint32_t offset;
        std::uint64_t length;
    };
    // Entries in chunks of fixed capacity: growing never copies the entries already kept,
    // nor holds two copies of them, as one vector of hundreds of thousands did.
    static constexpr std::size_t kEntriesPerChunk = std::size_t{1} << 14;
    std::vector<std::vector<Entry>> entries_;
    std::size_t size_ = 0;
    const Entry& entry(std::size_t i) const { return entries_[i / kEntriesPerChunk][i % kEntriesPerChunk]; }
    // Frame bytes in fixed blocks: growing never copies what is already stored.
    std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
    std::vector<std::size_t> blockSizes_;
    std::size_t used_ = 0;  // bytes used in the last block
};

}  // namespace corvane

#pragma once

// The capture being recorded: every stamped pair appended as it arrives, as a capture file
// holds it (KISS-encoded, each frame with both of its FENDs).
//
// Each pair goes to the file whole in one write on a descriptor opened with O_APPEND, so
// that a crash or a kill -9 loses at most the pair in flight and the file always reads back
// cleanly; a write that fails half-way is cut back to the last whole pair. An existing
// capture is appended to, never truncated or replaced; a symbolic link or anything but a
// regular file is refused; a capture already being recorded by another program is refused.
//
// When the file cannot be written (disk full, quota, an I/O error) the recorder says so
// once, keeps the pairs that could not be written in a bounded backlog, tries again on
// later pairs (at most once per retry interval), writes the backlog first when it can, and
// says so. Pairs that do not fit in the backlog are counted as lost.
//
// Durability: write() hands every pair to the system at once, which is all a crash of the
// program needs. Against a power cut a thread of the recorder calls fdatasync at most once
// per sync interval while pairs come in, so the pass never waits for the disk; close()
// syncs what is left.
//
// A station that runs for months records one capture per UTC day: a path whose file name
// holds date conversions ("corvane-%Y-%m-%d.kss") is a pattern, and each pair goes to the
// file named after its own receive time, read from its timestamp frame. A pair is never
// split between two files, and the file changes at the first pair of a new day (or hour,
// with %H), not by a timer, so a quiet night opens no empty capture. Pairs still waiting
// for a full disk when the day changes go into the next day's file, ahead of its own:
// a pair filed a day late keeps its own time, a lost one is gone.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "intake/LiveIntake.h"

namespace corvane {

// Capture patterns: the conversions %Y %m %d %F (%Y-%m-%d) %H and %% (a "%"), all UTC, in
// the file name only (a folder that changes with the date would have to be made first).
bool isCapturePattern(const std::string& path);
// Empty when the path is a sound pattern (or none); otherwise what is wrong with it.
std::string capturePatternProblem(const std::string& path);
// The file a pattern names for a receive time given as a timestamp frame's characters
// ("yyyy-MM-dd HH:mm:ss"; only the first 13 are read).
std::string captureNameFor(const std::string& pattern, std::string_view stamp);

struct RecorderOpenResult {
    bool ok = true;
    int error = 0;         // errno, 0 for the recorder's own refusals
    std::string reason;    // "it is a symbolic link", "it is not a regular file", or the system's words
    bool created = false;  // the file was not there before: a run that records nothing removes it
};

struct RecorderOptions {
    // About 20,000 pairs of a typical pass: a quarter of an hour at 20 frames a second.
    std::size_t backlogLimit = std::size_t{4} << 20;
    std::chrono::milliseconds retryInterval{1000};
    std::chrono::milliseconds syncInterval{2000};
};

struct RecorderEvents {
    // Writing stopped working (once, until it works again).
    std::function<void(const std::string& reason)> failed;
    // Writing works again and the backlog is in the file; lost counts the pairs that did not
    // fit in the backlog meanwhile.
    std::function<void(std::uint64_t lost)> resumed;
};

class CaptureRecorder {
public:
    using Options = RecorderOptions;
    using Events = RecorderEvents;

    CaptureRecorder();
    explicit CaptureRecorder(Events events, Options options = Options());
    ~CaptureRecorder();
    CaptureRecorder(const CaptureRecorder&) = delete;
    CaptureRecorder& operator=(const CaptureRecorder&) = delete;

    // A pattern opens the file of now's date at once, so that a capture that cannot be
    // recorded into is said at the start, and what it holds is there to be read.
    RecorderOpenResult open(const std::string& path, ReceiveTime now = std::chrono::system_clock::now());
    void append(const StampedFrame& pair);
    // Tries the backlog now (for a caller's timer, when no pairs come); true when none waits.
    bool retry();
    // Writes what it can, syncs, closes. True when every pair reached the file.
    bool close();

    bool isOpen() const { return recording_; }
    // The file being recorded into; with a pattern, the one of the last pair's day.
    const std::string& path() const { return path_; }
    bool failing() const { return failing_; }
    std::uint64_t pairsWritten() const { return written_; }
    std::uint64_t pairsWaiting() const { return waiting_; }
    std::uint64_t pairsLost() const { return lost_; }

private:
    RecorderOpenResult openFile(const std::string& path);
    bool closeFile();
    void followPattern(std::span<const std::uint8_t> stamp);
    bool writeWhole(const std::string& bytes, std::string* problem);
    bool flushBacklog();
    void reportFailure(const std::string& reason);
    void markDirty();
    void syncLoop();

    Events events_;
    Options options_;
    std::string path_;
    std::string pattern_;     // empty: path_ is the one capture
    std::string patternKey_;  // the "yyyy-MM-dd HH" path_ was named for
    bool recording_ = false;
    bool syncFailed_ = false;     // a capture of this recording was closed without its last sync
    int fd_ = -1;                 // -1 while recording when the day's file could not be opened yet
    std::int64_t committed_ = 0;  // file size after the last whole pair
    bool closeTornTail_ = false;  // the next write starts with a FEND (see open)
    std::string scratch_;
    std::string backlog_;
    std::uint64_t written_ = 0, waiting_ = 0, lost_ = 0, lostInEpisode_ = 0;
    bool failing_ = false;
    std::chrono::steady_clock::time_point lastTry_{};

    std::thread syncer_;
    std::mutex syncMutex_;
    std::condition_variable syncWake_;
    bool dirty_ = false, stopping_ = false, syncDirectory_ = false;
    std::atomic<bool> dirtyFlag_{false};
    std::atomic<int> syncError_{0};
};

}  // namespace corvane

#pragma once

// The data frames of capture files, forwarded to a SiDS telemetry server with the time of
// their timestamp frame.
//
// Input: the frames as a session reads them (its hooks), file by file. Output: one record a
// data frame, handed to a forward function (SidsForwarder::forward, as a rule), its time the
// last timestamp frame before it in the same file, read as UTC ("yyyy-MM-dd HH:mm:ss", so
// milliseconds .000).
// Not forwarded, and counted:
//   untimed   a data frame before the first timestamp frame of its file (the reader stamps it
//             with a time from the file or run before: not when it was received), or after a
//             timestamp frame that carries no whole time itself: shorter than 20 bytes (the
//             reader fills it up with bytes earlier frames left) or not a real instant;
//   notData   a frame whose KISS type byte is a command (low nibble not 0), or that has
//             nothing after its type byte.
// Gotcha: the session's FrameTimestamp is not the time to send; it outlives files and fills
// short timestamp frames up, which the log shows on purpose and a server must not get.
//
// A big capture takes a while to spool; a front-end follows it and may stop it (Progress).
// Stopped, the run forwards no frame after the stop: every frame handed to forward before
// stays in the spool and goes out, none goes out half, and the counts say what was spooled.

#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "Session.h"
#include "SidsRecord.h"

namespace corvane {

// The receive time that a capture gives its next data frame, if it gives one.
class CaptureFrameTimes {
public:
    void beginFile() { current_.reset(); }
    void timestampFrame(std::span<const std::uint8_t> frame);
    std::optional<std::int64_t> utcMs() const { return current_; }

private:
    std::optional<std::int64_t> current_;
};

struct CaptureForwardCounts {
    std::int64_t spooled = 0;
    std::int64_t untimed = 0;
    std::int64_t notData = 0;
    std::int64_t unspooled = 0;  // the spool would not take them (a full disk): the forwarder said why
};

// Hooks for a session that reads captures to forward them. A front-end with hooks of its
// own sets both through a SessionHooksFanOut.
class CaptureForwarding : public SessionHooks {
public:
    // False from forward: the record could not be spooled (its reason is the forwarder's to say).
    using Forward = std::function<bool(const SidsRecord&)>;
    // How a front-end follows the run; each call answers whether to go on. Unset calls go on.
    struct Progress {
        std::function<bool()> fileBegins;
        // After each piece of a file: the bytes read and the file's size.
        std::function<bool(std::int64_t done, std::int64_t size)> pieceRead;
        // Every kFramesBetween data frames inside a piece, which is read at once: the front-end
        // looks at its clock and lets its window answer when it is time.
        std::function<bool()> between;
    };
    static constexpr int kFramesBetween = 256;

    explicit CaptureForwarding(Forward forward, Progress progress = {})
        : forward_(std::move(forward)), progress_(std::move(progress))
    {
    }

    bool yieldToEvents() override;  // a file begins
    bool readProgress(std::int64_t done, std::int64_t size) override;
    PerFrameCalls perFrameCalls() const override { return {true, false, true}; }
    void timestampHandled(std::span<const std::uint8_t> frame) override;
    void frameHandled(const FrameEvent& event) override;
    void openError(const std::string& path, int code, const std::string& reason) override;

    const CaptureForwardCounts& counts() const { return counts_; }
    // "PATH: reason" for each capture that could not be opened.
    const QStringList& openErrors() const { return openErrors_; }
    // The front-end's progress said to stop.
    bool stopped() const { return stopped_; }

private:
    bool goOn(const std::function<bool()>& ask);

    Forward forward_;
    Progress progress_;
    int sinceBetween_ = 0;
    bool stopped_ = false;
    CaptureFrameTimes times_;
    CaptureForwardCounts counts_;
    QStringList openErrors_;
};

}  // namespace corvane

#pragma once

// Every sample of a capture, without the channel store's cap, for the series benchmarks.
//
// Until the session records into a SeriesStore itself, the samples are taken from what the
// session's own decoding leaves: the journal of each data frame (the displayed channels and
// the two texts, in recording order) and the counts of the three channels it leaves out
// (109 and 110, the power message's last rows, and 168, the basic message's last row, so
// they come last in their frames as the decoders record them). The store is reset every
// 1000 data frames, before any channel can be full, so nothing is lost to the cap. The
// resets and journal reads cost more than recording straight into the series would: the
// run's times are an upper bound.

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Session.h"
#include "intake/KissDeframer.h"

namespace corvane::bench {

// Sink: beginFrame(std::int64_t, std::string_view), add(int, double), addText(int, std::string_view).
template <class Sink>
bool decodeIntoSeries(const std::string& path, Sink& sink)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    Session session;
    session.setLogEnabled(false);
    constexpr std::array<int, 3> kHidden = {109, 110, 168};
    std::array<int, 3> hiddenSeen{};
    std::size_t journalSeen = 0;
    std::int64_t frameNumber = 0;
    auto onFrame = [&](std::span<const std::uint8_t> f) {
        const std::int32_t before = session.frame.FrameCount;
        session.handleFrame(f);
        if (session.frame.FrameCount == before) return;  // a timestamp frame
        sink.beginFrame(++frameNumber, session.frame.FrameTimestamp.view());
        const auto& journal = session.journal();
        for (; journalSeen < journal.size(); ++journalSeen) {
            const JournalEntry& e = journal[journalSeen];
            if (e.text >= 0)
                sink.addText(e.channel, session.journalTexts()[static_cast<std::size_t>(e.text)]);
            else
                sink.add(e.channel, e.value);
        }
        for (std::size_t i = 0; i < kHidden.size(); ++i) {
            const ChannelRecord& r = session.store[kHidden[i]];
            if (r.Count == hiddenSeen[i]) continue;
            hiddenSeen[i] = r.Count;
            sink.add(kHidden[i], r.value(r.Count));
        }
        if (session.frame.FrameCount == kMaxSamples) {
            session.ResetSession();
            journalSeen = 0;
            hiddenSeen = {};
        }
    };
    KissDeframer deframer;
    std::vector<std::uint8_t> chunk(std::size_t{1} << 20);
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n <= 0) break;
        deframer.feed(std::span<const std::uint8_t>(chunk.data(), static_cast<std::size_t>(n)), onFrame);
    }
    deframer.finish(onFrame);
    ::close(fd);
    return true;
}

}  // namespace corvane::bench

#pragma once

// Every sample of a capture, without the channel store's cap, for the series benchmarks:
// the session's own decoding of the file, told to the sink value by value through the
// per-sample hook, which carries on past a full channel.

#include <cstdint>
#include <string>

#include "Session.h"

namespace corvane::bench {

// Sink: beginFrame(std::int64_t, std::string_view), add(int, double), addText(int, std::string_view).
template <class Sink>
bool decodeIntoSeries(const std::string& path, Sink& sink)
{
    class Feed : public SessionHooks {
    public:
        explicit Feed(Sink& sink) : sink_(sink) {}
        PerFrameCalls perFrameCalls() const override { return {false, true}; }
        bool sampleDecoded(const SampleEvent& e) override
        {
            if (e.frame != frame_) {
                frame_ = e.frame;
                sink_.beginFrame(e.frame, e.stamp);
            }
            if (e.isText)
                sink_.addText(e.channel, e.text);
            else
                sink_.add(e.channel, e.value);
            return true;
        }
        bool openFailed = false;
        void openError(const std::string&, int, const std::string&) override { openFailed = true; }

    private:
        Sink& sink_;
        std::int64_t frame_ = 0;
    };
    Feed feed(sink);
    Session session;
    session.setLogEnabled(false);
    session.setHooks(&feed);
    session.openFiles({path});
    return !feed.openFailed;
}

}  // namespace corvane::bench

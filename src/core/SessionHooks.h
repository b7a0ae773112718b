#pragma once

// What a front-end may be told by a Session, and the events that come with it.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// One data frame, just handled: counted, logged and decoded.
struct FrameEvent {
    std::int64_t number;     // FrameCount: 1 for the first data frame of the run
    std::string_view stamp;  // the time of reception; empty before the first timestamp frame
    // Positions 7, 18 and 19 as the frame buffer holds them: a short frame shows the bytes that
    // earlier frames left there, as its summary line does (appendSummaryLine).
    std::uint8_t counter;
    std::uint8_t application;
    std::uint8_t message;
    std::span<const std::uint8_t> bytes;  // the whole frame, type byte first
};

// One value a decoder produced, whether the channel store kept it or not.
struct SampleEvent {
    std::int64_t frame;  // the FrameCount of the frame that carried it
    std::string_view stamp;
    int channel;
    double value;           // 0 for a text
    std::string_view text;  // the uptime channels' text; empty for a number
    bool isText;
    // False when the store refused it (a full channel) or had refused an earlier row of the
    // same frame: a frame adds nothing to the store after its first refusal.
    bool stored;
};

// What a front-end may be told. The core never shows anything itself: the window turns
// these into widgets and message boxes, the command-line decoder into lines of text. All of
// them are called on the thread that gave the command.
class SessionHooks {
public:
    virtual ~SessionHooks() = default;
    // Before each capture file of a run: the window processes its pending events once.
    // False ends the run there (the window was closed meanwhile).
    virtual bool yieldToEvents() { return true; }
    // While a capture file is read, after each piece of it: the bytes read so far and the
    // file's size when it was opened. False stops the reading there: the frames read so far
    // stay, a frame cut by the stop is dropped, and the run ends after this file.
    virtual bool readProgress(std::int64_t /*done*/, std::int64_t /*size*/) { return true; }
    virtual void setBusy(bool) {}
    virtual void statusChanged() {}
    // A capture file could not be opened; the run goes on with the next one.
    virtual void openError(const std::string& /*path*/, int /*code*/, const std::string& /*reason*/) {}
    virtual void amradChanged() {}
    // CurrentChannel, the colours and the chart title changed.
    virtual void selectionChanged() {}
    // Value boxes, counter, receive time or scroller changed.
    virtual void recordShown() {}
    // The chart of this channel is to be drawn again (DrawChart).
    virtual void drawChart(int /*channel*/) {}
    // The two calls below come once per frame and once per value, hundreds of thousands of
    // times in a run, so a front-end asks for them here; the session asks when the hooks are set.
    struct PerFrameCalls {
        bool frames = false;   // frameHandled
        bool samples = false;  // sampleDecoded
        bool stamps = false;   // timestampHandled
    };
    virtual PerFrameCalls perFrameCalls() const { return {}; }
    // After each data frame, of a file or a live link alike.
    virtual void frameHandled(const FrameEvent&) {}
    // After each timestamp frame, with the frame as it came, type byte first. A short one
    // leaves bytes of earlier frames in FrameTimestamp; here is what it carried itself.
    virtual void timestampHandled(std::span<const std::uint8_t> /*frame*/) {}
    // Every value the decoders produce, in recording order, before the frame's frameHandled.
    // True asks for the rest of the frame's rows even after the store has refused one (a
    // consumer without the store's cap); the store itself takes nothing more from that frame.
    // With the session's series on, the rest comes whatever the answer.
    virtual bool sampleDecoded(const SampleEvent&) { return false; }
};

// Several front-end parts on one session, each with hooks of its own (the lines a program
// prints, and the frames it forwards): every call goes to each, in the order given. A run
// yields, reads on or asks for per-frame calls as the strictest or the widest of them says.
class SessionHooksFanOut : public SessionHooks {
public:
    SessionHooksFanOut(std::initializer_list<SessionHooks*> hooks) : hooks_(hooks) {}
    void add(SessionHooks* hooks) { hooks_.push_back(hooks); }

    bool yieldToEvents() override
    {
        bool goOn = true;
        for (SessionHooks* h : hooks_) goOn = h->yieldToEvents() && goOn;
        return goOn;
    }
    bool readProgress(std::int64_t done, std::int64_t size) override
    {
        bool goOn = true;
        for (SessionHooks* h : hooks_) goOn = h->readProgress(done, size) && goOn;
        return goOn;
    }
    void setBusy(bool busy) override
    {
        for (SessionHooks* h : hooks_) h->setBusy(busy);
    }
    void statusChanged() override
    {
        for (SessionHooks* h : hooks_) h->statusChanged();
    }
    void openError(const std::string& path, int code, const std::string& reason) override
    {
        for (SessionHooks* h : hooks_) h->openError(path, code, reason);
    }
    void amradChanged() override
    {
        for (SessionHooks* h : hooks_) h->amradChanged();
    }
    void selectionChanged() override
    {
        for (SessionHooks* h : hooks_) h->selectionChanged();
    }
    void recordShown() override
    {
        for (SessionHooks* h : hooks_) h->recordShown();
    }
    void drawChart(int channel) override
    {
        for (SessionHooks* h : hooks_) h->drawChart(channel);
    }
    PerFrameCalls perFrameCalls() const override
    {
        PerFrameCalls all;
        for (const SessionHooks* h : hooks_) {
            const PerFrameCalls c = h->perFrameCalls();
            all.frames = all.frames || c.frames;
            all.samples = all.samples || c.samples;
            all.stamps = all.stamps || c.stamps;
        }
        return all;
    }
    void frameHandled(const FrameEvent& event) override
    {
        for (SessionHooks* h : hooks_) h->frameHandled(event);
    }
    void timestampHandled(std::span<const std::uint8_t> frame) override
    {
        for (SessionHooks* h : hooks_) h->timestampHandled(frame);
    }
    bool sampleDecoded(const SampleEvent& event) override
    {
        bool more = false;
        for (SessionHooks* h : hooks_) more = h->sampleDecoded(event) || more;
        return more;
    }

private:
    std::vector<SessionHooks*> hooks_;
};

}  // namespace corvane

#pragma once

// The archive above a Store: one transmission, many receptions (ingest), and the span
// queries the API answers (capture, series, plot, passes). Ingest runs on the writer's
// store inside a transaction the caller opened and commits; queries on the reader's.

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "FrameDecode.h"
#include "intake/FrameState.h"
#include "series/ChannelFilter.h"
#include "store/ChannelStore.h"
#include "store/Store.h"

namespace corvane::server {

struct Reception {
    std::vector<std::uint8_t> frame;  // the AX.25 frame, without a KISS type byte
    ReceptionRecord record;
};

enum class Outcome { NewFrame, Joined, Repeat };

struct IngestResult {
    Outcome outcome = Outcome::Repeat;
    std::int64_t frameId = 0;
    std::int64_t frameTimeMs = 0;  // after this reception
    std::int64_t oldTimeMs = 0;    // before it (a join may move the frame earlier)
    std::string oldFirstSource;    // the frame's first reporter before this reception
    std::vector<Sample> samples;   // of a new frame, or of a frame that moved
    ReceptionRecord record;
};

// Dedup and storing of receptions. Keeps the decoding context of arrival order, which only
// the plot and the latest values of context-dependent frames see.
class Ingest {
public:
    explicit Ingest(std::int64_t windowMs) : windowMs_(windowMs) {}
    IngestResult add(Store& store, Reception r);
    // The same for each in turn, in as few round trips as the store allows.
    std::vector<IngestResult> addAll(Store& store, const std::vector<const Reception*>& rs);

private:
    std::int64_t windowMs_;
    FrameState arrival_;
};

std::int64_t frameHash(std::span<const std::uint8_t> frame);
std::vector<std::uint8_t> packSamples(const std::vector<Sample>& samples);
std::vector<Sample> unpackSamples(std::span<const std::uint8_t> blob);

// What the server keeps in memory between queries: counts, the last sample of every
// channel and each station's figures, loaded at start and advanced after every commit.
class LiveState {
public:
    // A channel's last sample is the row the store gives for it.
    using Latest = SampleRow;
    void load(Store& store);
    // The channels whose latest sample this result changed.
    std::vector<int> apply(const IngestResult& r);
    std::int64_t frames() const;
    std::int64_t receptions() const;
    // JSON texts of the API.
    std::string latestJson(const std::vector<int>* only = nullptr) const;
    std::string stationsJson() const;

private:
    mutable std::mutex mutex_;
    std::int64_t frames_ = 0;
    std::int64_t receptions_ = 0;
    std::array<std::optional<Latest>, kChannelCount> latest_;
    std::map<std::string, StationRow> stations_;
};

// The channel catalogue as /api/channels gives it.
std::string channelsJson();
// "number" channels record numbers, the two uptime channels texts.
bool isTextChannel(int channel);

// A capture of the span: each frame's timestamp frame and data frame, in (time, storing) order.
std::string spanCapture(Store& store, Span span);
// What corvane-decode --series - [--channels] writes for that capture.
std::string spanSeries(Store& store, Span span, const std::optional<ChannelFilter>& filter);
std::string spanPlot(Store& store, Span span, const std::vector<int>& channels, int width);
std::string spanPasses(Store& store, Span span);

}  // namespace corvane::server

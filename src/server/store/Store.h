#pragma once

// The archive's storage: one interface, two databases (SQLite, the embedded default, and
// PostgreSQL, the team's). Both hold the same schema, made by versioned migrations at open,
// and speak only through prepared statements. A Store is used by one thread at a time; the
// server gives its writer and its reader each their own.
//
// Times are milliseconds since 1970 (UTC). A span is [from, to): from inclusive, to exclusive.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::server {

// The database cannot be reached or refused a statement: the caller answers 503 and retries.
class StoreUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Span {
    std::int64_t from = INT64_MIN;
    std::int64_t to = INT64_MAX;
};

struct ReceptionRecord {
    std::string source;
    std::int64_t timeMs = 0;
    double latitude = 0;
    double longitude = 0;
    std::string locator;
    std::string version;
    std::int64_t receivedMs = 0;
    std::string extra;  // unknown fields as a form body, kept as sent
};

struct FrameRow {
    std::int64_t id = 0;
    std::int64_t timeMs = 0;
    std::int64_t length = 0;  // with the type byte
    bool context = false;
};

struct SampleRow {
    std::int64_t frameId = 0;
    std::int64_t timeMs = 0;
    int seq = 0;
    bool isText = false;
    double value = 0;
    std::string text;
};

struct StationRow {
    std::string callsign;
    double latitude = 0;
    double longitude = 0;
    std::int64_t receptions = 0;
    std::int64_t firstReports = 0;
    std::int64_t firstHeard = 0;
    std::int64_t lastHeard = 0;
};

struct NearFrame {
    std::int64_t id;
    std::int64_t timeMs;
    std::string firstSource;
};

class Store {
public:
    virtual ~Store() = default;
    virtual std::string_view kind() const = 0;  // "sqlite" or "postgresql"

    // Reconnects when the connection was lost; throws StoreUnavailable when it cannot.
    virtual void ensureOpen() = 0;
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() noexcept = 0;

    // ---- ingest, inside a transaction
    virtual bool hasReception(std::string_view source, std::int64_t timeMs, std::span<const std::uint8_t> frame) = 0;
    // The stored frame of these bytes nearest to timeMs within the window that has no
    // reception from source; the earlier stored on a tie.
    virtual std::optional<NearFrame> nearestFrame(std::int64_t hash, std::span<const std::uint8_t> frame,
                                                  std::int64_t timeMs, std::int64_t windowMs,
                                                  std::string_view source) = 0;
    virtual std::int64_t insertFrame(std::int64_t timeMs, std::int64_t hash, std::span<const std::uint8_t> frame,
                                     bool context, std::string_view source, std::span<const std::uint8_t> samples) = 0;
    virtual void insertReception(std::int64_t frameId, const ReceptionRecord& r) = 0;
    // Rows of samples that the per-channel queries read; the frame's own blob has them all.
    virtual void insertSamples(std::int64_t frameId, std::int64_t timeMs, std::span<const int> channels,
                               std::span<const int> seqs, std::span<const double> values,
                               std::span<const std::string* const> texts) = 0;
    // A new frame with its first reception and its sample rows, as the three calls above;
    // a database that can take them in one round trip does.
    struct NewFrame {
        std::int64_t hash;
        std::span<const std::uint8_t> frame;
        bool context;
        std::span<const std::uint8_t> samples;
        std::span<const int> channels;
        std::span<const int> seqs;
        std::span<const double> values;
        std::span<const std::string* const> texts;
    };
    virtual std::int64_t insertNewFrame(const NewFrame& f, const ReceptionRecord& r)
    {
        const std::int64_t id = insertFrame(r.timeMs, f.hash, f.frame, f.context, r.source, f.samples);
        insertReception(id, r);
        insertSamples(id, r.timeMs, f.channels, f.seqs, f.values, f.texts);
        return id;
    }
    // An earlier reception joined the frame: the frame and its samples (of these channels)
    // take its time, and its source is the frame's first.
    virtual void moveFrame(std::int64_t frameId, std::int64_t oldTimeMs, std::int64_t timeMs,
                           std::string_view firstSource, std::span<const int> channels) = 0;

    // Many receptions stored as one by one through the calls above would store them, where
    // each statement costs a round trip to the database: the whole row of them goes in one.
    // Each brings what it stores if it turns out new (its samples decoded as they would be
    // then) and the channels a join that moves the frame earlier moves.
    struct Arrival {
        const ReceptionRecord* record;
        std::int64_t windowMs;
        NewFrame stored;
        std::span<const int> moveChannels;
    };
    struct Arrived {
        enum Kind { New = 0, Joined = 1, Repeat = 2 } kind = Repeat;
        std::int64_t frameId = 0;
        std::int64_t frameTimeMs = 0;
        std::int64_t oldTimeMs = 0;
        std::string oldFirstSource;
    };
    virtual bool receivesTogether() const { return false; }
    virtual std::vector<Arrived> receive(std::span<const Arrival>)
    {
        throw std::logic_error("this database takes receptions one by one");
    }

    // ---- queries
    virtual std::int64_t countFrames() = 0;
    virtual std::int64_t countReceptions() = 0;
    // The span's frames in (time, id) order.
    virtual void frames(Span span, const std::function<void(const FrameRow&)>& fn) = 0;
    // The same with each frame's bytes and sample blob.
    virtual void framesWithBytes(Span span,
                                 const std::function<void(const FrameRow&, std::span<const std::uint8_t> bytes,
                                                          std::span<const std::uint8_t> samples)>& fn) = 0;
    virtual std::vector<std::uint8_t> frameBytes(std::int64_t id) = 0;
    // One channel's samples in (time, frame id, seq) order. A frame that needs context has
    // them as decoded on arrival.
    virtual void channelSamples(int channel, Span span, const std::function<void(const SampleRow&)>& fn) = 0;
    // How many samples the channel has in the span, and their first and last times.
    struct Extent {
        std::int64_t count = 0;
        std::int64_t first = 0;
        std::int64_t last = 0;
    };
    virtual Extent channelExtent(int channel, Span span) = 0;
    // The span's samples of a number channel in width columns of [from, to): for each column
    // with samples, its first time, its least and its greatest value, in time order.
    virtual void channelColumns(int channel, Span span, std::int64_t from, std::int64_t to, int width,
                                const std::function<void(std::int64_t, double, double)>& fn) = 0;
    // The channel's last sample in that order.
    virtual std::optional<SampleRow> latestSample(int channel) = 0;
    virtual std::vector<StationRow> stations() = 0;
    // (frame time, frame id, source) of every reception of the span's frames, in frame order.
    virtual void frameSources(Span span,
                              const std::function<void(std::int64_t, std::int64_t, std::string_view)>& fn) = 0;
};

// "sqlite:PATH" or "postgresql://..." (also "postgres://..."). Throws std::invalid_argument
// for another form, StoreUnavailable when the database cannot be opened.
std::unique_ptr<Store> openStore(const std::string& url);

}  // namespace corvane::server

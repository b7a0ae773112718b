#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "series/UtcTime.h"
#include "store/ChannelStore.h"

namespace corvane {

// One sample as the sample-order cursor gives it.
struct SeriesSample {
    std::int64_t frame = 0;          // the data frame's number in the run
    std::optional<UtcSeconds> time;  // its timestamp frame's time; none when that was no time
    bool firstOfFrame = false;       // the first sample of its frame
    int channel = 0;
    bool isText = false;
    double value = 0;       // 0 for a text sample
    std::string_view text;  // a text sample's text; valid until the store changes
};

// One channel's samples as a plot takes them, in recording order.
struct ChannelSeries {
    int channel = 0;
    std::vector<double> times;            // UTC seconds since 1970, the plot's key axis
    std::vector<double> values;           // NaN for a text sample
    std::vector<std::string_view> texts;  // one per sample when the channel holds texts, else empty
    std::int64_t untimed = 0;             // samples left out: their frame had no time
    bool timeOrdered = true;              // no time is earlier than the one before it
};

// Every sample of a run, with no cap: what the decoders record, each with its frame's
// number and time. Samples are added frame by frame:
//     series.beginFrame(frameNumber, stamp);  // once per data frame, before its samples
//     series.add(channel, value);             // each number the frame's decoder records
//     series.addText(966, "3d 04:05:06");     // each text (the two uptime channels)
// and are kept in the order added (samples added before the first beginFrame belong to
// frame 0, without time). Frame number and time are kept once per frame that has
// samples; a sample costs ten bytes; a text is kept once while it recurs on its channel (or
// right after the same text on another). Storage grows in fixed chunks, so adding is
// constant time and never moves what is stored.
class SeriesStore {
public:
    SeriesStore();
    ~SeriesStore();
    SeriesStore(const SeriesStore&) = delete;
    SeriesStore& operator=(const SeriesStore&) = delete;

    // The stamp is the timestamp frame's text (Stamp::view()), read by parseStampUtc.
    void beginFrame(std::int64_t frameNumber, std::string_view stamp);
    void beginFrameAt(std::int64_t frameNumber, std::optional<UtcSeconds> time);
    // False, and nothing kept, for a number outside 0 to 967.
    bool add(int channel, double value);
    // Texts are the core's 8-bit texts, as the decoders make them.
    bool addText(int channel, std::string_view text);
    // Empties the store for a new run and gives its memory back.
    void clear();

    std::int64_t sampleCount() const { return static_cast<std::int64_t>(samples_); }
    std::int64_t sampleCount(int channel) const;
    std::int64_t frameCount() const { return static_cast<std::int64_t>(frames_); }  // frames with samples

    // Reads the samples in the order they were added (frame, then recording order), as long
    // as nothing is added meanwhile.
    class Cursor {
    public:
        explicit Cursor(const SeriesStore& store) : store_(&store) {}
        // Fills s with the next sample; false after the last.
        bool next(SeriesSample& s);
        bool done() const { return sample_ >= store_->samples_; }

    private:
        const SeriesStore* store_;
        std::uint64_t sample_ = 0;
        std::uint64_t frame_ = 0;     // the frame of sample_
        std::uint64_t frameEnd_ = 0;  // the first sample past that frame; 0 before any
    };
    Cursor samples() const { return Cursor(*this); }

    // The samples of each channel asked for, with the times of their frames, in one pass
    // over the store whatever the number of channels. A channel named twice gets two
    // copies; a number outside 0 to 967 gets an empty series.
    std::vector<ChannelSeries> channelSeries(std::span<const int> channels) const;
    // The earliest and the latest time of a frame with samples; none without a timed one.
    std::optional<std::pair<UtcSeconds, UtcSeconds>> timeSpan() const;

private:
    static constexpr std::size_t kSampleShift = 16;
    static constexpr std::size_t kSampleChunk = std::size_t{1} << kSampleShift;
    static constexpr std::size_t kFrameShift = 14;
    static constexpr std::size_t kFrameChunk = std::size_t{1} << kFrameShift;
    // A text sample's channel carries this mark, and its value slot the text's number.
    static constexpr std::uint16_t kTextMark = 0x8000;

    struct SampleChunk {
        std::array<std::uint16_t, kSampleChunk> channel;
        std::array<std::uint64_t, kSampleChunk> bits;  // the double's bits, or a text's number
    };
    struct FrameEntry {
        std::int64_t number;
        UtcSeconds time;  // kNoTime when none
        std::uint64_t firstSample;
    };
    struct FrameChunk {
        std::array<FrameEntry, kFrameChunk> entry;
    };
    static constexpr UtcSeconds kNoTime = INT64_MIN;

    void append(std::uint16_t channel, std::uint64_t bits);
    const FrameEntry& frameAt(std::uint64_t i) const
    {
        return frameChunks_[i >> kFrameShift]->entry[i & (kFrameChunk - 1)];
    }
    std::uint64_t frameEnd(std::uint64_t i) const { return i + 1 < frames_ ? frameAt(i + 1).firstSample : samples_; }

    std::vector<std::unique_ptr<SampleChunk>> sampleChunks_;
    std::vector<std::unique_ptr<FrameChunk>> frameChunks_;
    std::uint64_t samples_ = 0;
    std::uint64_t frames_ = 0;
    // The frame begun last; it is kept with its first sample.
    std::int64_t openNumber_ = 0;
    UtcSeconds openTime_ = kNoTime;
    bool openKept_ = false;
    std::unique_ptr<std::array<std::int64_t, kChannelCount>> counts_;
    std::unique_ptr<std::array<std::int64_t, kChannelCount>> textCounts_;
    // The texts one after the other, and where each ends: text n is the bytes from the end
    // of text n - 1 to textEnds_[n]. Uptime texts hardly ever repeat, so a look-up table
    // of every text would cost more than it saves; a text is compared with the last one.
    std::string textBytes_;
    std::vector<std::uint64_t> textEnds_;
    static constexpr std::uint64_t kNoText = UINT64_MAX;
    std::uint64_t lastText_ = kNoText;
    std::unique_ptr<std::array<std::uint64_t, kChannelCount>> lastTextOf_;
    std::string_view text(std::uint64_t n) const
    {
        const std::uint64_t start = n == 0 ? 0 : textEnds_[n - 1];
        return std::string_view(textBytes_).substr(start, textEnds_[n] - start);
    }
};

}  // namespace corvane

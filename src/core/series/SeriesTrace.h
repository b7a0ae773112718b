#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "series/SeriesStore.h"

namespace corvane {

// One channel's samples in time order, as a plot, its readout and its numbers walk them.
//
// Times that went backwards in the capture are put where they belong; samples of equal
// times keep the order they were recorded in, so that the last of them is the one "at" that
// time. Gaps: two neighbours further apart than kShortestGap seconds and kGapFactor times
// the median spacing of the channel's samples (whichever is longer) have a gap between them,
// where a plot breaks its line. Values that are not finite (NaN, inf) count as samples but
// never enter a minimum, maximum or mean.
class SeriesTrace {
public:
    static constexpr double kShortestGap = 600;  // seconds
    static constexpr double kGapFactor = 5;

    struct Span {
        std::int64_t count = 0;             // samples with lower <= time <= upper
        std::int64_t finite = 0;            // those of them with a finite value
        double min = 0, max = 0, mean = 0;  // over the finite ones; 0 when there are none
    };

    SeriesTrace() = default;
    // Takes the samples as the store gives them (recording order). The texts still point into
    // the store: they are valid until it changes.
    explicit SeriesTrace(ChannelSeries series);

    int channel() const { return channel_; }
    std::size_t size() const { return times_.size(); }
    bool empty() const { return times_.empty(); }
    const std::vector<double>& times() const { return times_; }            // ascending
    const std::vector<double>& values() const { return values_; }          // NaN for a text sample
    const std::vector<std::string_view>& texts() const { return texts_; }  // empty unless a text channel
    std::int64_t untimed() const { return untimed_; }

    // The longest pause that still belongs to one stretch of samples.
    double gapThreshold() const { return gap_; }
    // Whether a gap lies between sample i - 1 and sample i (never before the first).
    bool gapBefore(std::size_t i) const { return i > 0 && times_[i] - times_[i - 1] > gap_; }

    // The last sample at or before t.
    std::optional<std::size_t> sampleAt(double t) const;
    // The samples from lower to upper, both included.
    Span span(double lower, double upper) const;
    // The first and last time of a finite value; none without one.
    std::optional<std::pair<double, double>> finiteTimes() const;

private:
    // Minimum, maximum, sum and count of the finite values of each block of kBlock samples,
    // so that a span over a long run costs its two ends and a walk over the blocks between.
    static constexpr std::size_t kBlock = 256;
    struct Block {
        double min, max, sum;
        std::int64_t finite;
    };
    void addRange(Span& s, double& sum, std::size_t from, std::size_t to) const;

    int channel_ = 0;
    std::vector<double> times_;
    std::vector<double> values_;
    std::vector<std::string_view> texts_;
    std::vector<Block> blocks_;
    std::int64_t untimed_ = 0;
    double gap_ = kShortestGap;
};

}  // namespace corvane

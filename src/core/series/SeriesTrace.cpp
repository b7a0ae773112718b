/*
 * Turns one channel's recorded samples into a time-ordered trace and answers plot and readout
 * queries on it. The constructor first reorders times, values and texts together when the series
 * is not already in time order. It then derives the gap threshold and builds one summary Block per
 * kBlock samples. Both later steps index the sorted vectors, so they must come after the sort.
 * sampleAt and finiteTimes walk the sorted times, and span combines whole Block summaries with two
 * partial ends read sample by sample.
 */
#include "series/SeriesTrace.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace corvane {

namespace {

// Only strictly positive spacings count, so repeated times never pull the median to zero. For
// example, times 0, 10, 20, 20, 30 give spacings 10, 10, 10, a median of 10 and 5 × 10 = 50, which
// is raised to kShortestGap, 600. A median of 200 gives 1000.
double gapThresholdOf(const std::vector<double>& times)
{
    std::vector<double> spacing;
    spacing.reserve(times.size());
    for (std::size_t i = 1; i < times.size(); ++i)
        if (times[i] > times[i - 1]) spacing.push_back(times[i] - times[i - 1]);
    if (spacing.empty()) return SeriesTrace::kShortestGap;
    // Index size/2 takes the upper middle for an even count: spacings {1, 3, 5, 7} yield 5.
    // nth_element only partly reorders the copy, and only *middle is read.
    auto middle = spacing.begin() + static_cast<std::ptrdiff_t>(spacing.size() / 2);
    std::nth_element(spacing.begin(), middle, spacing.end());
    return std::max(SeriesTrace::kShortestGap, SeriesTrace::kGapFactor * *middle);
}

}  // namespace

SeriesTrace::SeriesTrace(ChannelSeries series)
    : channel_(series.channel),
      times_(std::move(series.times)),
      values_(std::move(series.values)),
      texts_(std::move(series.texts)),
      untimed_(series.untimed)
{
    // The indices are stable-sorted, so samples with equal times keep their recording order and
    // sampleAt lands on the last of them.
    if (!series.timeOrdered) {
        std::vector<std::size_t> order(times_.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(),
                         [this](std::size_t a, std::size_t b) { return times_[a] < times_[b]; });
        std::vector<double> times, values;
        std::vector<std::string_view> texts;
        times.reserve(order.size());
        values.reserve(order.size());
        // A numeric channel's texts stay empty rather than becoming a vector of empty views.
        texts.reserve(texts_.empty() ? 0 : order.size());
        for (const std::size_t k : order) {
            times.push_back(times_[k]);
            values.push_back(values_[k]);
            if (!texts_.empty()) texts.push_back(texts_[k]);
        }
        times_ = std::move(times);
        values_ = std::move(values);
        texts_ = std::move(texts);
    }
    gap_ = gapThresholdOf(times_);
    blocks_.reserve(times_.size() / kBlock + 1);
    for (std::size_t b = 0; b < times_.size(); b += kBlock) {
        // A block without finite values keeps finite == 0 and its infinite start values, and span
        // skips such a block.
        Block block{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 0, 0};
        for (std::size_t i = b; i < std::min(b + kBlock, times_.size()); ++i)
            if (std::isfinite(values_[i])) {
                block.min = std::min(block.min, values_[i]);
                block.max = std::max(block.max, values_[i]);
                block.sum += values_[i];
                ++block.finite;
            }
        blocks_.push_back(block);
    }
}

std::optional<std::size_t> SeriesTrace::sampleAt(double t) const
{
    // upper_bound finds the first time above t, and the sample before it is the answer. With times
    // 1, 2, 2, 3 and t = 2, after points at index 3, so index 2 is returned, the later of the
    // equal times.
    const auto after = std::upper_bound(times_.begin(), times_.end(), t);
    if (after == times_.begin()) return std::nullopt;
    return static_cast<std::size_t>(after - times_.begin() - 1);
}

void SeriesTrace::addRange(Span& s, double& sum, std::size_t from, std::size_t to) const
{
    for (std::size_t i = from; i < to; ++i)
        if (std::isfinite(values_[i])) {
            // The first finite value replaces Span's default 0 instead of being compared with it.
            s.min = s.finite ? std::min(s.min, values_[i]) : values_[i];
            s.max = s.finite ? std::max(s.max, values_[i]) : values_[i];
            sum += values_[i];
            ++s.finite;
        }
}

SeriesTrace::Span SeriesTrace::span(double lower, double upper) const
{
    Span s;
    // The negated test also turns away NaN bounds.
    if (!(lower <= upper)) return s;
    const auto first = static_cast<std::size_t>(std::lower_bound(times_.begin(), times_.end(), lower) - times_.begin());
    const auto end = static_cast<std::size_t>(std::upper_bound(times_.begin(), times_.end(), upper) - times_.begin());
    if (first >= end) return s;
    s.count = static_cast<std::int64_t>(end - first);
    double sum = 0;
    // firstWhole rounds first up to a block boundary and endWhole rounds end down. With first = 10
    // and end = 600, indices 10 to 255 are read singly, block 1 covers 256 to 511, and 512 to 599
    // are read singly. With end = 300 both values are 1, so the whole range is read singly.
    const std::size_t firstWhole = (first + kBlock - 1) / kBlock, endWhole = end / kBlock;
    if (firstWhole >= endWhole) {
        addRange(s, sum, first, end);
    } else {
        addRange(s, sum, first, firstWhole * kBlock);
        for (std::size_t b = firstWhole; b < endWhole; ++b) {
            const Block& block = blocks_[b];
            if (block.finite == 0) continue;
            s.min = s.finite ? std::min(s.min, block.min) : block.min;
            s.max = s.finite ? std::max(s.max, block.max) : block.max;
            sum += block.sum;
            s.finite += block.finite;
        }
        addRange(s, sum, endWhole * kBlock, end);
    }
    if (s.finite) s.mean = sum / static_cast<double>(s.finite);
    return s;
}

// The times are ascending, so the first finite sample seen gives the earliest time and each later
// one moves the end forward.
std::optional<std::pair<double, double>> SeriesTrace::finiteTimes() const
{
    std::optional<std::pair<double, double>> out;
    for (std::size_t i = 0; i < times_.size(); ++i)
        if (std::isfinite(values_[i])) {
            if (!out) out.emplace(times_[i], times_[i]);
            out->second = times_[i];
        }
    return out;
}

}  // namespace corvane

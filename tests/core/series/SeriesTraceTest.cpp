#include "series/SeriesTrace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace corvane;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

SeriesTrace traceOf(std::vector<double> times, std::vector<double> values, bool ordered = true)
{
    ChannelSeries cs;
    cs.channel = 888;
    cs.times = std::move(times);
    cs.values = std::move(values);
    cs.timeOrdered = ordered;
    return SeriesTrace(std::move(cs));
}

}  // namespace

// Times that went backwards are put in their place; equal times keep the recording order
// (and their texts go with them).
TEST(SeriesTrace, PutsSamplesInTimeOrder)
{
    ChannelSeries cs;
    cs.channel = 966;
    cs.times = {30, 10, 20, 10, 40};
    cs.values = {kNaN, kNaN, kNaN, kNaN, kNaN};
    cs.texts = {"c", "a1", "b", "a2", "d"};
    cs.timeOrdered = false;
    const SeriesTrace t(std::move(cs));
    EXPECT_EQ(t.times(), (std::vector<double>{10, 10, 20, 30, 40}));
    EXPECT_EQ(t.texts(), (std::vector<std::string_view>{"a1", "a2", "b", "c", "d"}));
    EXPECT_EQ(t.channel(), 966);
}

// The gap is the longer of ten minutes and five times the median spacing.
TEST(SeriesTrace, GapsBetweenStretches)
{
    struct Case {
        const char* name;
        std::vector<double> times;
        double threshold;
        std::vector<std::size_t> gapsBefore;
    };
    const Case cases[] = {
        // Passes 10 s apart inside, 1.5 hours between: median 10, threshold 600.
        {"passes", {0, 10, 20, 30, 5430, 5440, 5450}, 600, {4}},
        // A slow channel every 200 s: median 200, threshold 1000; 900 s is no gap, 1001 s is.
        {"slow", {0, 200, 400, 600, 1500, 1700, 2701}, 1000, {6}},
        // Exactly the threshold is still one stretch.
        {"at the threshold", {0, 10, 20, 620, 630}, 600, {}},
        // Repeated times have no spacing of their own.
        {"repeats", {0, 0, 0, 10, 10, 20, 20, 30, 700}, 600, {8}},
        {"one sample", {5}, 600, {}},
        {"none", {}, 600, {}},
    };
    for (const Case& c : cases) {
        const SeriesTrace t = traceOf(c.times, std::vector<double>(c.times.size(), 1));
        EXPECT_EQ(t.gapThreshold(), c.threshold) << c.name;
        std::vector<std::size_t> gaps;
        for (std::size_t i = 0; i < t.size(); ++i)
            if (t.gapBefore(i)) gaps.push_back(i);
        EXPECT_EQ(gaps, c.gapsBefore) << c.name;
    }
}

TEST(SeriesTrace, SampleAtOrBeforeATime)
{
    const SeriesTrace t = traceOf({10, 20, 20, 30}, {1, 2, 3, 4});
    struct Case {
        double at;
        std::optional<std::size_t> sample;
    };
    const Case cases[] = {
        {9.999, std::nullopt}, {10, 0}, {19.5, 0}, {20, 2}, {29, 2}, {30, 3}, {1e12, 3}, {-kInf, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(t.sampleAt(c.at), c.sample) << c.at;
    EXPECT_EQ(SeriesTrace().sampleAt(0), std::nullopt);
}

// Spans of a small trace, worked by hand: values 1..8 at times 10..80, with a NaN at 40
// and an inf at 60.
TEST(SeriesTrace, MinMaxMeanOverASpan)
{
    const SeriesTrace t = traceOf({10, 20, 30, 40, 50, 60, 70, 80}, {1, 2, 3, kNaN, 5, kInf, 7, 8});
    struct Case {
        double lower, upper;
        std::int64_t count, finite;
        double min, max, mean;
    };
    const Case cases[] = {
        {0, 100, 8, 6, 1, 8, 26.0 / 6}, {10, 30, 3, 3, 1, 3, 2},  // both ends included
        {15, 55, 4, 3, 2, 5, 10.0 / 3}, {40, 40, 1, 0, 0, 0, 0},  // the NaN alone
        {55, 65, 1, 0, 0, 0, 0},                                  // the inf alone
        {81, 90, 0, 0, 0, 0, 0},                                  // past the end
        {50, 20, 0, 0, 0, 0, 0},                                  // an upside-down span
    };
    for (const Case& c : cases) {
        const SeriesTrace::Span s = t.span(c.lower, c.upper);
        EXPECT_EQ(s.count, c.count) << c.lower << ".." << c.upper;
        EXPECT_EQ(s.finite, c.finite) << c.lower << ".." << c.upper;
        EXPECT_DOUBLE_EQ(s.min, c.min) << c.lower << ".." << c.upper;
        EXPECT_DOUBLE_EQ(s.max, c.max) << c.lower << ".." << c.upper;
        EXPECT_DOUBLE_EQ(s.mean, c.mean) << c.lower << ".." << c.upper;
    }
}

// A run long enough for many blocks of samples: value i at time i for i = 0..99999, with
// every 1000th a NaN. Spans that start and end inside blocks and cross many of them.
TEST(SeriesTrace, SpansAcrossALongRun)
{
    std::vector<double> times, values;
    for (int i = 0; i < 100000; ++i) {
        times.push_back(i);
        values.push_back(i % 1000 == 0 ? kNaN : i);
    }
    const SeriesTrace t = traceOf(times, values);
    struct Case {
        double lower, upper;
        std::int64_t count, finite;
        double min, max, mean;
    };
    const Case cases[] = {
        // 1..99999 without the 99 multiples of 1000 from 1000 to 99000:
        // (99999 * 100000 / 2 - 1000 * 99 * 100 / 2) / 99900
        {0, 99999, 100000, 99900, 1, 99999, (4999950000.0 - 4950000.0) / 99900},
        // 300..700: no NaN, mean 500
        {300, 700, 401, 401, 300, 700, 500},
        // 999..2001 holds the NaNs at 1000 and 2000: 1003 samples, 1001 finite, mean 1500
        {999, 2001, 1003, 1001, 999, 2001, 1500},
        {257.5, 257.5, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const SeriesTrace::Span s = t.span(c.lower, c.upper);
        EXPECT_EQ(s.count, c.count) << c.lower;
        EXPECT_EQ(s.finite, c.finite) << c.lower;
        EXPECT_EQ(s.min, c.min) << c.lower;
        EXPECT_EQ(s.max, c.max) << c.lower;
        EXPECT_DOUBLE_EQ(s.mean, c.mean) << c.lower;
    }
}

TEST(SeriesTrace, TimesOfTheFiniteValues)
{
    EXPECT_EQ(traceOf({10, 20, 30, 40}, {kNaN, 2, 3, kInf}).finiteTimes(), std::make_pair(20.0, 30.0));
    EXPECT_EQ(traceOf({10, 20}, {kNaN, -kInf}).finiteTimes(), std::nullopt);
    EXPECT_EQ(SeriesTrace().finiteTimes(), std::nullopt);
}

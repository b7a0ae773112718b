#pragma once

// What a Session shows of its run: the record view, a channel's chart, the run's summary.
// Plain values, read by the window and the reports alike.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/ChannelStore.h"

namespace corvane {

// The record scroller: minimum 1, maximum the current channel's Count. A maximum below
// the minimum (Count 0) lets it span 0 to 1.
struct Scroller {
    int min = 1;
    int max = 1;
    int value = 1;
    int lowest() const { return std::min(min, max); }
    int highest() const { return std::max(min, max); }
    void setMax(int m)
    {
        max = m;
        value = std::clamp(value, lowest(), highest());
    }
    void setValue(int v) { value = std::clamp(v, lowest(), highest()); }
};

// What the record view shows. The reports read exactly this, with or without a window.
struct RecordView {
    int CurrentChannel = 0;
    bool anySelected = false;  // before the first selection no value box is highlighted
    Scroller scroller;
    std::array<std::string, kChannelCount> Text1;  // value texts by channel number, UTF-8
    std::string Text2;                             // "#n / max"
    std::string Label1;                            // receive time of the current sample
    std::string FrameTitle;                        // chart frame: caption (unit)
};

// A channel's history as the chart draws it: one row per sample.
struct ChartData {
    std::vector<double> values;
    std::vector<std::string> labels;      // the time of day of each sample, for the axis
    std::vector<std::string> stamps;      // the whole receive time of each sample
    std::vector<std::string> valueTexts;  // each sample as its value box would show it
    bool autoScale = true;                // up to 40 rows every row is labelled
    int spacing = 1;                      // otherwise one label every `spacing` rows
};

struct MessageCount {
    std::uint8_t application;
    std::uint8_t message;
    std::string_view decoder;  // empty for a pair without a decoder
    std::int64_t frames;
};

// What a run read, kept as the frames pass: it needs no frame log.
struct RunSummary {
    int filesTried = 0;  // capture files the run came to, readable or not
    int filesRead = 0;
    std::int64_t dataFrames = 0;
    std::vector<MessageCount> perMessage;  // by (application ID, message ID), ascending
    int channelsWithSamples = 0;
    std::int64_t samples = 0;
};

}  // namespace corvane

#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "intake/FrameState.h"

namespace corvane {

inline constexpr int kChannelCount = 968;  // channel numbers 0 to 967
inline constexpr int kMaxSamples = 1000;
inline constexpr int kRxUptimeChannel = 966;
inline constexpr int kTxUptimeChannel = 967;

// Record numbers 1 to Count live at index 0 to Count - 1 (a text channel's values are 0).
struct ChannelHistory {
    std::vector<double> Values;
    std::vector<Stamp> Stamps;
};

struct ChannelRecord {
    std::int32_t Count = 0;
    std::string TextA;  // latest RX uptime text; channel 966 only
    std::string TextB;  // latest TX uptime text; channel 967 only
    // Only about one channel number in eight ever gets a sample, so a channel's history is
    // allocated with its first sample, and grows with its samples up to 1000, instead of
    // 27 MB for all of them up front. Slots above Count, and every slot of a channel without
    // a history, read as the reset state (0 and an empty stamp): the record view shows them
    // for short channels.
    std::unique_ptr<ChannelHistory> history;

    double value(int n) const { return holds(n) ? history->Values[static_cast<std::size_t>(n - 1)] : 0.0; }
    const Stamp& stamp(int n) const { return holds(n) ? history->Stamps[static_cast<std::size_t>(n - 1)] : kNoStamp; }
    // Samples 1 to Count.
    std::span<const double> values() const
    {
        if (!history) return {};
        return std::span<const double>(history->Values);
    }

private:
    bool holds(int n) const { return history && n >= 1 && n <= Count; }
    static constexpr Stamp kNoStamp{};
};

// The sample histories of every channel number since the last reset. A history, once
// allocated, stays for the life of the store, so recording allocates at most once per
// channel number however many runs there are.
class ChannelStore {
public:
    ChannelStore();

    // False (and nothing stored) when the channel is full or not a channel number.
    bool RecordSample(int channel, double value, const Stamp& stamp);
    bool RecordText(int channel, std::string_view text, const Stamp& stamp);
    // Empties every history; TextA and TextB stay.
    void clear();

    const ChannelRecord& operator[](int channel) const { return (*records_)[static_cast<std::size_t>(channel)]; }
    static bool isChannel(int channel) { return channel >= 0 && channel < kChannelCount; }

private:
    std::unique_ptr<std::array<ChannelRecord, kChannelCount>> records_;
};

}  // namespace corvane

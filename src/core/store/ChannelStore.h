#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "intake/FrameState.h"

namespace corvane {

inline constexpr int kChannelCount = 968;  // channel numbers 0 to 967
inline constexpr int kMaxSamples = 1000;
inline constexpr int kRxUptimeChannel = 966;
inline constexpr int kTxUptimeChannel = 967;

struct ChannelRecord {
    std::int32_t Count = 0;
    std::string TextA;  // latest RX uptime text; channel 966 only
    std::string TextB;  // latest TX uptime text; channel 967 only
    // Record numbers 1 to 1000 live at index 0 to 999. Slots above Count keep their reset
    // state (0 and an empty stamp): the record view shows them for short channels.
    std::array<double, kMaxSamples> Values{};
    std::array<Stamp, kMaxSamples> Stamps{};

    double value(int n) const { return Values[static_cast<std::size_t>(n - 1)]; }
    const Stamp& stamp(int n) const { return Stamps[static_cast<std::size_t>(n - 1)]; }
};

// The sample histories of every channel number since the last reset. Fixed size, set up
// once; recording never allocates.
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

#include "store/ChannelStore.h"

#include <algorithm>

namespace corvane {

ChannelStore::ChannelStore() : records_(std::make_unique<std::array<ChannelRecord, kChannelCount>>()) {}

bool ChannelStore::RecordSample(int channel, double value, const Stamp& stamp)
{
    if (!isChannel(channel)) return false;
    ChannelRecord& r = (*records_)[static_cast<std::size_t>(channel)];
    if (r.Count >= kMaxSamples) return false;
    r.Values[static_cast<std::size_t>(r.Count)] = value;
    r.Stamps[static_cast<std::size_t>(r.Count)] = stamp;
    ++r.Count;
    return true;
}

bool ChannelStore::RecordText(int channel, std::string_view text, const Stamp& stamp)
{
    if (channel != kRxUptimeChannel && channel != kTxUptimeChannel) return false;
    ChannelRecord& r = (*records_)[static_cast<std::size_t>(channel)];
    if (r.Count >= kMaxSamples) return false;
    (channel == kRxUptimeChannel ? r.TextA : r.TextB).assign(text);
    r.Stamps[static_cast<std::size_t>(r.Count)] = stamp;
    ++r.Count;
    return true;
}

void ChannelStore::clear()
{
    // Only slots up to Count were ever written, so clearing those restores the reset state
    // of the whole record without touching 27 MB on every run.
    for (ChannelRecord& r : *records_) {
        const auto used = static_cast<std::ptrdiff_t>(r.Count);
        std::fill(r.Values.begin(), r.Values.begin() + used, 0.0);
        std::fill(r.Stamps.begin(), r.Stamps.begin() + used, Stamp{});
        r.Count = 0;
    }
}

}  // namespace corvane

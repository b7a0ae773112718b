#include "store/ChannelStore.h"

#include <algorithm>

namespace corvane {

namespace {
ChannelHistory& history(ChannelRecord& r)
{
    if (!r.history) r.history = std::make_unique<ChannelHistory>();
    return *r.history;
}
}  // namespace

ChannelStore::ChannelStore() : records_(std::make_unique<std::array<ChannelRecord, kChannelCount>>()) {}

bool ChannelStore::RecordSample(int channel, double value, const Stamp& stamp)
{
    if (!isChannel(channel)) return false;
    ChannelRecord& r = (*records_)[static_cast<std::size_t>(channel)];
    if (r.Count >= kMaxSamples) return false;
    ChannelHistory& h = history(r);
    h.Values[static_cast<std::size_t>(r.Count)] = value;
    h.Stamps[static_cast<std::size_t>(r.Count)] = stamp;
    ++r.Count;
    return true;
}

bool ChannelStore::RecordText(int channel, std::string_view text, const Stamp& stamp)
{
    if (channel != kRxUptimeChannel && channel != kTxUptimeChannel) return false;
    ChannelRecord& r = (*records_)[static_cast<std::size_t>(channel)];
    if (r.Count >= kMaxSamples) return false;
    (channel == kRxUptimeChannel ? r.TextA : r.TextB).assign(text);
    history(r).Stamps[static_cast<std::size_t>(r.Count)] = stamp;
    ++r.Count;
    return true;
}

void ChannelStore::clear()
{
    // Only slots up to Count were ever written, so clearing those restores the reset state
    // of the whole record without touching every history on every run.
    for (ChannelRecord& r : *records_) {
        if (r.history) {
            const auto used = static_cast<std::ptrdiff_t>(r.Count);
            std::fill(r.history->Values.begin(), r.history->Values.begin() + used, 0.0);
            std::fill(r.history->Stamps.begin(), r.history->Stamps.begin() + used, Stamp{});
        }
        r.Count = 0;
    }
}

}  // namespace corvane

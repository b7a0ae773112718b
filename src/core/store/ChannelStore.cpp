#include "store/ChannelStore.h"

#include <algorithm>

namespace corvane {

namespace {
// Room for the next sample. Capacity doubles from 16 up to the 1000 a channel may hold, so
// a channel of a few samples costs a few hundred bytes, and a history never shrinks: a
// second run fills it again without allocating.
ChannelHistory& history(ChannelRecord& r)
{
    if (!r.history) r.history = std::make_unique<ChannelHistory>();
    ChannelHistory& h = *r.history;
    if (h.Values.size() == h.Values.capacity()) {
        const std::size_t grown =
            std::min<std::size_t>(kMaxSamples, std::max<std::size_t>(16, 2 * h.Values.capacity()));
        h.Values.reserve(grown);
        h.Stamps.reserve(grown);
    }
    return h;
}
}  // namespace

ChannelStore::ChannelStore() : records_(std::make_unique<std::array<ChannelRecord, kChannelCount>>()) {}

bool ChannelStore::RecordSample(int channel, double value, const Stamp& stamp)
{
    if (!isChannel(channel)) return false;
    ChannelRecord& r = (*records_)[static_cast<std::size_t>(channel)];
    if (r.Count >= kMaxSamples) return false;
    ChannelHistory& h = history(r);
    h.Values.push_back(value);
    h.Stamps.push_back(stamp);
    ++r.Count;
    return true;
}

bool ChannelStore::RecordText(int channel, std::string_view text, const Stamp& stamp)
{
    if (channel != kRxUptimeChannel && channel != kTxUptimeChannel) return false;
    ChannelRecord& r = (*records_)[static_cast<std::size_t>(channel)];
    if (r.Count >= kMaxSamples) return false;
    (channel == kRxUptimeChannel ? r.TextA : r.TextB).assign(text);
    ChannelHistory& h = history(r);
    h.Values.push_back(0.0);  // a text has no value: the chart shows 0
    h.Stamps.push_back(stamp);
    ++r.Count;
    return true;
}

void ChannelStore::clear()
{
    for (ChannelRecord& r : *records_) {
        if (r.history) {
            r.history->Values.clear();
            r.history->Stamps.clear();
        }
        r.Count = 0;
    }
}

}  // namespace corvane

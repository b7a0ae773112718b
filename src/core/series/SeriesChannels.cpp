#include "series/SeriesChannels.h"

#include "store/Catalogue.h"

namespace corvane {

namespace {

struct HiddenChannel {
    int channel;
    std::string_view caption;
};

constexpr HiddenChannel kHidden[] = {
    {109, "reserved"},
    {110, "EPS Power word 40"},
    {168, "EPS Basic word 41"},
};

const HiddenChannel* findHidden(int channel)
{
    for (const HiddenChannel& h : kHidden)
        if (h.channel == channel) return &h;
    return nullptr;
}

}  // namespace

// The catalogue holds every channel a decoder records, shown or not.
bool isRecordedChannel(int channel) { return ChannelCatalogue::find(channel) != nullptr; }

std::string_view seriesCaption(int channel)
{
    // The window gives the channels it does not show no caption (109 has one only on
    // paper); an export needs a name for every column value.
    if (const HiddenChannel* h = findHidden(channel)) return h->caption;
    return ChannelCatalogue::caption(channel);
}

std::string_view seriesUnit(int channel) { return ChannelCatalogue::unit(channel); }

}  // namespace corvane

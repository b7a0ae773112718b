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

bool isRecordedChannel(int channel)
{
    return ChannelCatalogue::hasDisplaySlot(channel) || findHidden(channel) != nullptr;
}

std::string_view seriesCaption(int channel)
{
    if (const ChannelInfo* c = ChannelCatalogue::find(channel)) return c->caption;
    if (const HiddenChannel* h = findHidden(channel)) return h->caption;
    return {};
}

std::string_view seriesUnit(int channel)
{
    return ChannelCatalogue::unit(channel);
}

}  // namespace corvane

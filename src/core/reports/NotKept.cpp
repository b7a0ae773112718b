/*
 * Turns a NotKept count into the status text, listing its channels as runs of consecutive numbers.
 */
#include "reports/NotKept.h"

#include "store/ChannelStore.h"

namespace corvane {

std::string channelRanges(std::span<const int> ascending)
{
    std::string text;
    for (std::size_t i = 0; i < ascending.size();) {
        std::size_t last = i;
        while (last + 1 < ascending.size() && ascending[last + 1] == ascending[last] + 1) ++last;
        if (!text.empty()) text += ", ";
        text += std::to_string(ascending[i]);
        if (last > i) text += "-" + std::to_string(ascending[last]);
        i = last + 1;
    }
    return text;
}

std::string notKeptText(const NotKept& notKept)
{
    if (notKept.values == 0) return {};
    // Singular and plural are chosen apart: one value reads "value" and "was", one channel
    // "channel ", so 1 value of channel 7 gives "1 value of channel 7 was not kept".
    const bool oneValue = notKept.values == 1, oneChannel = notKept.channels.size() == 1;
    return std::to_string(notKept.values) + (oneValue ? " value of channel" : " values of channel") +
           (oneChannel ? " " : "s ") + channelRanges(notKept.channels) + (oneValue ? " was" : " were") +
           " not kept (a channel keeps " + std::to_string(kMaxSamples) + " samples)";
}

}  // namespace corvane

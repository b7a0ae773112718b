#pragma once

#include <bitset>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/ChannelStore.h"

namespace corvane {

// A set of channel numbers: the channels an export writes.
class ChannelFilter {
public:
    static ChannelFilter all();
    static ChannelFilter only(std::span<const int> channels);  // numbers outside 0 to 967 are left out

    bool contains(int channel) const
    {
        return ChannelStore::isChannel(channel) && set_.test(static_cast<std::size_t>(channel));
    }
    void add(int channel);
    // In ascending order.
    std::vector<int> channels() const;

private:
    std::bitset<kChannelCount> set_;
};

struct ChannelFilterParse {
    std::optional<ChannelFilter> filter;  // empty when the text is not a channel list
    std::string error;                    // why not, for the user
};

// A channel list as a user writes it on a command line: "888,959-965". Input: entries
// separated by commas, each a channel number or a range "first-last" (blanks around numbers
// are allowed). Output: the union of the entries, or the first entry's fault: an empty
// list or entry, a non-number, a number outside 0 to 967, a range that runs backwards, a
// single number that no decoder records (a typo such as 88 for 888 would otherwise give an
// empty export), or a range without any recorded channel. A range may span unrecorded
// numbers ("100-168").
ChannelFilterParse parseChannelFilter(std::string_view text);

}  // namespace corvane

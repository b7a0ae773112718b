/*
 * Checks that parseChannelFilter turns channel-list text into a ChannelFilter, or into an exact
 * error message, and checks the filters built by ChannelFilter::only and ChannelFilter::all. A
 * good list yields a filter and an empty error. A bad list yields no filter and one message that
 * names the first fault found. Only numbers a layout records end up in a parsed filter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "series/ChannelFilter.h"

using namespace corvane;

namespace {

TEST(ChannelList, ReadsNumbersAndRanges)
{
    struct Case {
        const char* text;
        std::vector<int> channels;
    };
    // Whatever the input order, the expected channels are ascending and free of duplicates. Blanks
    // around numbers and dashes are allowed, and "0300" reads as 300. A range keeps only its
    // recorded numbers, so "166-170" yields 166 to 168 alone.
    const Case cases[] = {
        {"888", {888}},
        {"888,959-965", {888, 959, 960, 961, 962, 963, 964, 965}},
        {"959-965,888", {888, 959, 960, 961, 962, 963, 964, 965}},
        {" 888 , 959 - 961 ", {888, 959, 960, 961}},
        {"966-967", {966, 967}},
        {"110", {110}},  // recorded, not shown in the window
        {"108-111", {108, 109, 110, 111}},
        {"166-170", {166, 167, 168}},          // a range may pass unrecorded numbers
        {"888,888,887-889", {887, 888, 889}},  // overlaps are merged
        {"0300", {300}},
        {"400-400", {400}},
    };
    for (const Case& c : cases) {
        const ChannelFilterParse p = parseChannelFilter(c.text);
        // ASSERT ends the loop at the first failed parse and prints its error, so the dereference
        // on the next line never meets an empty optional.
        ASSERT_TRUE(p.filter.has_value()) << c.text << ": " << p.error;
        EXPECT_EQ(p.filter->channels(), c.channels) << c.text;
        EXPECT_TRUE(p.error.empty()) << c.text;
    }
}

TEST(ChannelList, NamesTheFaultOfBadInput)
{
    struct Case {
        const char* text;
        const char* error;
    };
    // A range splits at its first dash and checks each half as a number: "959--965" leaves "-965",
    // "1-2-3" leaves "2-3", and "959-" leaves an empty half. Signs are refused. A number too big
    // for any integer is reported as out of range in its written form. The range check comes
    // before the recorded check, so 968 is out of range while 88 and 0 are only "never recorded".
    const Case cases[] = {
        {"", "no channels given (for example 888,959-965)"},
        {"  ", "no channels given (for example 888,959-965)"},
        {"888,,959", "empty entry in the channel list \"888,,959\""},
        {"888,", "empty entry in the channel list \"888,\""},
        {",888", "empty entry in the channel list \",888\""},
        {"battery", "\"battery\" is not a channel number"},
        {"888;959", "\"888;959\" is not a channel number"},
        {"8 88", "\"8 88\" is not a channel number"},
        {"88.8", "\"88.8\" is not a channel number"},
        {"+888", "\"+888\" is not a channel number"},
        {"-5", "\"-5\" is not a channel number"},
        {"959-", "\"\" is not a channel number"},
        {"959--965", "\"-965\" is not a channel number"},
        {"1-2-3", "\"2-3\" is not a channel number"},
        {"968", "channel 968 is out of range (0 to 967)"},
        {"888,1000-1002", "channel 1000 is out of range (0 to 967)"},
        {"99999999999999999999", "channel 99999999999999999999 is out of range (0 to 967)"},
        {"965-959", "the range \"965-959\" runs backwards"},
        {"88", "channel 88 is never recorded"},
        {"0", "channel 0 is never recorded"},
        {"500-800", "the range \"500-800\" holds no recorded channel"},
    };
    for (const Case& c : cases) {
        const ChannelFilterParse p = parseChannelFilter(c.text);
        // Every bad case must give both no filter and exactly the listed message.
        EXPECT_FALSE(p.filter.has_value()) << c.text;
        EXPECT_EQ(p.error, c.error) << c.text;
    }
}

TEST(ChannelList, FilterOfChosenChannels)
{
    // only() drops -1 and 968, which lie outside 0 to 967, and merges the repeated 888, leaving
    // 888 and 966.
    const int chosen[] = {888, 966, -1, 968, 888};
    const ChannelFilter f = ChannelFilter::only(chosen);
    EXPECT_EQ(f.channels(), (std::vector<int>{888, 966}));
    EXPECT_TRUE(f.contains(966));
    EXPECT_FALSE(f.contains(967));
    EXPECT_FALSE(f.contains(-1));
    EXPECT_FALSE(f.contains(968));
    // all() holds 968 channels, one for every number from 0 to 967.
    EXPECT_EQ(ChannelFilter::all().channels().size(), 968u);
}

}  // namespace

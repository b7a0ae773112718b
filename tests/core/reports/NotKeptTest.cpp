/*
 * Checks the wording of the note on values not kept: channelRanges folds consecutive channel
 * numbers into ranges, and notKeptText puts a count and those ranges in one sentence.
 */
#include <gtest/gtest.h>

#include "reports/NotKept.h"

using namespace corvane;

namespace {

TEST(NotKept, ChannelRanges)
{
    const std::pair<std::vector<int>, const char*> cases[] = {
        {{}, ""},
        {{895}, "895"},
        {{100, 101, 102}, "100-102"},
        {{100, 102}, "100, 102"},
        {{100, 101, 103, 886, 887, 888}, "100-101, 103, 886-888"},
    };
    // Two consecutive numbers already make a range, as 100-101 shows.
    for (const auto& [channels, text] : cases) EXPECT_EQ(channelRanges(channels), text);
}

TEST(NotKept, Text)
{
    EXPECT_EQ(notKeptText({}), "");
    // One value takes the singular wording.
    EXPECT_EQ(notKeptText({1, {895}}), "1 value of channel 895 was not kept (a channel keeps 1000 samples)");
    EXPECT_EQ(notKeptText({3, {895}}), "3 values of channel 895 were not kept (a channel keeps 1000 samples)");
    EXPECT_EQ(notKeptText({27, {886, 887, 888, 889, 890, 891, 892, 893, 894}}),
              "27 values of channels 886-894 were not kept (a channel keeps 1000 samples)");
}

}  // namespace

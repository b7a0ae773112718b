/*
 * Exercises ChannelStore's per-channel histories: samples are read back by 1-based index, each
 * channel holds at most kMaxSamples, only 966 and 967 take text, and clear() empties the histories
 * but leaves those texts.
 */
#include <gtest/gtest.h>

#include "store/ChannelStore.h"

using namespace corvane;

namespace {

// Hands the literal's characters to Stamp::fromBytes as bytes; every call here passes a
// 19-character stamp text.
Stamp stampOf(const char* text) { return Stamp::fromBytes(reinterpret_cast<const std::uint8_t*>(text)); }

TEST(ChannelStore, RecordsInOrderWithStamps)
{
    ChannelStore store;
    const Stamp t = stampOf("2017-06-26 16:24:00");
    for (double v : {1.5, 2.0, 3.0}) ASSERT_TRUE(store.RecordSample(400, v, t));
    // Count is the number of samples recorded, and value() and stamp() count from 1, so index 1 is
    // the first sample.
    EXPECT_EQ(store[400].Count, 3);
    EXPECT_EQ(store[400].value(1), 1.5);
    EXPECT_EQ(store[400].value(3), 3.0);
    EXPECT_EQ(store[400].stamp(2), t);
    // Reading past Count gives 0.0 and an empty stamp instead of failing.
    EXPECT_EQ(store[400].value(4), 0.0);
    EXPECT_TRUE(store[400].stamp(4).empty());
}

TEST(ChannelStore, ThousandthSampleIsTheLast)
{
    ChannelStore store;
    for (int i = 1; i <= kMaxSamples; ++i) ASSERT_TRUE(store.RecordSample(100, i, {}));
    // Once full, RecordSample refuses the sample and the last stored value stays kMaxSamples.
    EXPECT_FALSE(store.RecordSample(100, 5000, {}));
    EXPECT_EQ(store[100].Count, kMaxSamples);
    EXPECT_EQ(store[100].value(kMaxSamples), kMaxSamples);
}

TEST(ChannelStore, TextsOnlyForTheUptimeChannelsAndNotOutsideTheRange)
{
    ChannelStore store;
    EXPECT_FALSE(store.RecordText(100, "x", {}));
    EXPECT_FALSE(store.RecordSample(968, 1, {}));
    EXPECT_FALSE(store.RecordSample(-1, 1, {}));
    ASSERT_TRUE(store.RecordText(966, "1d 00:00:00", stampOf("2017-06-26 16:24:00")));
    ASSERT_TRUE(store.RecordText(966, "2d 00:00:00", stampOf("2017-06-26 16:24:01")));
    ASSERT_TRUE(store.RecordText(967, "tx", {}));
    EXPECT_EQ(store[966].Count, 2);
    // A second text replaces the first while Count counts both; 966 writes only TextA and 967 only
    // TextB.
    EXPECT_EQ(store[966].TextA, "2d 00:00:00");
    EXPECT_EQ(store[966].TextB, "");
    EXPECT_EQ(store[967].TextB, "tx");
    EXPECT_EQ(store[967].TextA, "");
    // Text channels keep no numeric values, so value() reads 0.0.
    EXPECT_EQ(store[966].value(2), 0.0);
    EXPECT_EQ(store[966].stamp(1).view(), "2017-06-26 16:24:00");
}

TEST(ChannelStore, ClearEmptiesHistoriesButKeepsUptimeTexts)
{
    ChannelStore store;
    for (int i = 0; i < 5; ++i) store.RecordSample(888, 7, stampOf("2017-06-26 16:24:00"));
    store.RecordText(966, "rx", {});
    store.RecordText(967, "tx", {});
    store.clear();
    for (int c : {888, 966, 967}) EXPECT_EQ(store[c].Count, 0);
    EXPECT_EQ(store[888].value(1), 0.0);
    EXPECT_TRUE(store[888].stamp(5).empty());
    EXPECT_EQ(store[966].TextA, "rx");
    EXPECT_EQ(store[967].TextB, "tx");
    // A cleared channel takes a thousand samples again.
    for (int i = 1; i <= kMaxSamples; ++i) ASSERT_TRUE(store.RecordSample(888, i, {}));
}

}  // namespace

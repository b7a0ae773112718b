/*
 * Checks how ChannelStore keeps samples and texts per channel, how Session's reset clears them,
 * and how ChannelCatalogue lays channels out on display panels. ChannelStore is indexed by channel
 * number and answers value(n) and stamp(n) with 1-based entry numbers. Session wraps a store, a
 * FrameState and a journal, and ResetSession clears all three apart from the uptime texts.
 */
#include <gtest/gtest.h>

#include "Session.h"
#include "store/Catalogue.h"

#include <set>
#include <tuple>

using namespace corvane;

namespace {

// Stamp::fromBytes takes unsigned bytes, so the literal is reinterpreted. Stamps built this way
// are what the store must hand back unchanged.
Stamp stampOf(const char* text) { return Stamp::fromBytes(reinterpret_cast<const std::uint8_t*>(text)); }

TEST(ChannelStore, RecordsInOrderWithStamps)
{
    ChannelStore store;
    const Stamp t = stampOf("2017-06-26 16:24:00");
    for (double v : {1.5, 2.0, 3.0}) ASSERT_TRUE(store.RecordSample(400, v, t));
    // Entries are numbered from 1: value(1) is the first sample recorded, 1.5.
    EXPECT_EQ(store[400].Count, 3);
    EXPECT_EQ(store[400].value(1), 1.5);
    EXPECT_EQ(store[400].value(3), 3.0);
    EXPECT_EQ(store[400].stamp(2), t);
    // Asking past Count gives 0.0 and an empty stamp rather than failing: entry 4 of a three-entry
    // channel.
    EXPECT_EQ(store[400].value(4), 0.0);
    EXPECT_TRUE(store[400].stamp(4).empty());
}

TEST(ChannelStore, ThousandthSampleIsTheLast)
{
    ChannelStore store;
    for (int i = 1; i <= kMaxSamples; ++i) ASSERT_TRUE(store.RecordSample(100, i, {}));
    // The channel holds kMaxSamples entries. The next one is refused with false and does not
    // overwrite the last, which still reads kMaxSamples.
    EXPECT_FALSE(store.RecordSample(100, 5000, {}));
    EXPECT_EQ(store[100].Count, kMaxSamples);
    EXPECT_EQ(store[100].value(kMaxSamples), kMaxSamples);
}

TEST(ChannelStore, TextsOnlyForTheUptimeChannelsAndNotOutsideTheRange)
{
    ChannelStore store;
    // Channel 100 takes samples but refuses texts. Channels 968 and -1 lie outside the store and
    // refuse samples.
    EXPECT_FALSE(store.RecordText(100, "x", {}));
    EXPECT_FALSE(store.RecordSample(968, 1, {}));
    EXPECT_FALSE(store.RecordSample(-1, 1, {}));
    ASSERT_TRUE(store.RecordText(966, "1d 00:00:00", stampOf("2017-06-26 16:24:00")));
    ASSERT_TRUE(store.RecordText(966, "2d 00:00:00", stampOf("2017-06-26 16:24:01")));
    // Texts count as entries like samples. TextA holds only the latest text, while each entry
    // keeps its own stamp and reads 0.0 as a value.
    EXPECT_EQ(store[966].Count, 2);
    EXPECT_EQ(store[966].TextA, "2d 00:00:00");
    EXPECT_EQ(store[966].value(2), 0.0);
    EXPECT_EQ(store[966].stamp(1).view(), "2017-06-26 16:24:00");
}

TEST(ResetSession, EmptiesHistoriesButKeepsUptimeTexts)
{
    Session s;
    s.RecordText(966, "rx");
    s.RecordText(967, "tx");
    for (int i = 0; i < 5; ++i) s.RecordSample(888, 7);
    s.frame.FrameCount = 12;
    // The reset clears counts, stored values, stamps, the frame counter and the journal. It keeps
    // the last uptime text of 966 in TextA and of 967 in TextB.
    s.ResetSession();
    for (int c : {888, 966, 967}) EXPECT_EQ(s.store[c].Count, 0);
    EXPECT_EQ(s.store[888].value(1), 0.0);
    EXPECT_TRUE(s.store[888].stamp(5).empty());
    EXPECT_EQ(s.frame.FrameCount, 0);
    EXPECT_EQ(s.store[966].TextA, "rx");
    EXPECT_EQ(s.store[967].TextB, "tx");
    EXPECT_TRUE(s.journal().entries.empty());
}

TEST(Catalogue, SlotsUnitLabelsAndCells)
{
    // The catalogue shows 121 channels, 19 of them without a unit label. No two share a panel
    // cell, and each row lies within its panel's row count.
    EXPECT_EQ(ChannelCatalogue::displaySlots().size(), 121u);
    int withoutUnitLabel = 0;
    std::set<std::tuple<Panel, int, int>> cells;
    for (const ChannelInfo& c : ChannelCatalogue::displaySlots()) {
        if (!c.hasUnitLabel) ++withoutUnitLabel;
        EXPECT_GE(c.row, 1);
        EXPECT_LE(c.row, ChannelCatalogue::panel(c.panel).rows) << c.channel;
        EXPECT_TRUE(cells.insert({c.panel, c.row, c.column}).second) << "two channels in one cell: " << c.channel;
    }
    EXPECT_EQ(withoutUnitLabel, 19);
    // These channels have no display slot. Channel 109 still has a caption, and channel 200 has an
    // empty unit.
    for (int c : {109, 110, 168, 0, 214, 958}) EXPECT_FALSE(ChannelCatalogue::hasDisplaySlot(c)) << c;
    EXPECT_EQ(ChannelCatalogue::caption(109), "reserved");
    EXPECT_EQ(ChannelCatalogue::unit(101), "V");
    EXPECT_EQ(ChannelCatalogue::unit(108), "mA");
    EXPECT_EQ(ChannelCatalogue::unit(963), "C");
    EXPECT_EQ(ChannelCatalogue::unit(200), "");
    EXPECT_FALSE(ChannelCatalogue::hasUnitLabel(887));
    EXPECT_TRUE(ChannelCatalogue::hasUnitLabel(888));
}

TEST(Catalogue, PlacementsThatLookIrregularAreKept)
{
    // find is dereferenced at once, so cell is only given channels the catalogue knows.
    auto cell = [](int c) {
        const ChannelInfo* i = ChannelCatalogue::find(c);
        return std::pair<int, int>(i->row, i->column);
    };
    EXPECT_EQ(cell(302), std::make_pair(3, 1));  // ADCS filled column by column
    EXPECT_EQ(cell(962), std::make_pair(2, 3));  // TRXVU row 2 right to left
    EXPECT_EQ(cell(964), std::make_pair(2, 1));
    EXPECT_EQ(cell(107), std::make_pair(1, 2));
}

}  // namespace

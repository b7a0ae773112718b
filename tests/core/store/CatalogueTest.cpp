/*
 * Checks the static channel catalogue from the outside: which channels have a display slot, where
 * each slot sits on its panel, which carry a unit label, how each is formatted and which CSV
 * column it gets. The counts pinned here are tied together: 124 catalogued channels minus the
 * three shown nowhere (109, 110, 168) give the 121 display slots, and those 121 are also the CSV
 * columns.
 */
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "store/Catalogue.h"

using namespace corvane;

namespace {

TEST(Catalogue, SlotsUnitLabelsAndCells)
{
    EXPECT_EQ(ChannelCatalogue::displaySlots().size(), 121u);
    int withoutUnitLabel = 0;
    std::set<std::tuple<Panel, int, int>> cells;
    for (const ChannelInfo& c : ChannelCatalogue::displaySlots()) {
        if (!c.hasUnitLabel) ++withoutUnitLabel;
        EXPECT_TRUE(c.shown()) << c.channel;
        EXPECT_GE(c.row, 1);
        // The row limit comes from each panel's own row count, while every panel shares the limit
        // of three columns.
        EXPECT_LE(c.row, ChannelCatalogue::panel(c.panel).rows) << c.channel;
        EXPECT_GE(c.column, 1);
        EXPECT_LE(c.column, 3);
        EXPECT_TRUE(cells.insert({c.panel, c.row, c.column}).second) << "two channels in one cell: " << c.channel;
    }
    EXPECT_EQ(withoutUnitLabel, 19);
    // Besides the three unshown but catalogued channels, this list holds numbers that get no slot
    // at all, such as 214, which find() does not know.
    for (int c : {109, 110, 168, 0, 214, 958}) EXPECT_FALSE(ChannelCatalogue::hasDisplaySlot(c)) << c;
    EXPECT_EQ(ChannelCatalogue::unit(101), "V");
    EXPECT_EQ(ChannelCatalogue::unit(108), "mA");
    EXPECT_EQ(ChannelCatalogue::unit(963), "C");
    EXPECT_EQ(ChannelCatalogue::unit(200), "");
    // Neighbouring channels differ here: 887 has no unit label and 888 has one.
    EXPECT_FALSE(ChannelCatalogue::hasUnitLabel(887));
    EXPECT_TRUE(ChannelCatalogue::hasUnitLabel(888));
}

// 109, 110 and 168 are recorded but shown nowhere; 109 has a caption nobody sees.
TEST(Catalogue, ChannelsRecordedButShownNowhere)
{
    EXPECT_EQ(ChannelCatalogue::channels().size(), 124u);
    for (int c : {109, 110, 168}) {
        const ChannelInfo* info = ChannelCatalogue::find(c);
        ASSERT_NE(info, nullptr) << c;
        EXPECT_FALSE(info->shown());
        EXPECT_FALSE(info->hasUnitLabel);
        // A channel without a display slot also gets no CSV column, and column() reports -1 for
        // it.
        EXPECT_EQ(ChannelCatalogue::column(c), -1) << "no CSV column";
    }
    EXPECT_EQ(ChannelCatalogue::caption(109), "reserved");
    // An empty caption comes back both for catalogued 110 and for unknown 214, so only find()
    // tells the two cases apart.
    EXPECT_EQ(ChannelCatalogue::caption(110), "");
    EXPECT_EQ(ChannelCatalogue::find(214), nullptr);
    EXPECT_EQ(ChannelCatalogue::caption(214), "");
}

TEST(Catalogue, PlacementsThatLookIrregularAreKept)
{
    auto cell = [](int c) {
        const ChannelInfo* i = ChannelCatalogue::find(c);
        return std::pair<int, int>(i->row, i->column);
    };
    // These placements are pinned exactly as they stand, so any reordering of a panel's cells
    // fails here.
    EXPECT_EQ(cell(302), std::make_pair(3, 1));  // ADCS filled column by column
    EXPECT_EQ(cell(962), std::make_pair(2, 3));  // TRXVU row 2 right to left
    EXPECT_EQ(cell(964), std::make_pair(2, 1));
    EXPECT_EQ(cell(107), std::make_pair(1, 2));
    EXPECT_EQ(ChannelCatalogue::find(892)->panel, Panel::Obc);
    EXPECT_EQ(ChannelCatalogue::panel(Panel::EpsOutputs).tab, 1);
    EXPECT_EQ(ChannelCatalogue::panel(Panel::Deployment).caption, "Deployment Status Antennas");
}

// The format classes by channel number: integers for 100-168, 303-308, 400-412, 886,
// 888-891 and 893-895; flags for 200-215; two decimals for the rest of the display slots.
TEST(Catalogue, FormatClassOfEveryDisplaySlot)
{
    const std::pair<int, FormatClass> cases[] = {
        {100, FormatClass::Integer},      {167, FormatClass::Integer},  {303, FormatClass::Integer},
        {412, FormatClass::Integer},      {886, FormatClass::Integer},  {891, FormatClass::Integer},
        {895, FormatClass::Integer},      {200, FormatClass::Boolean},  {213, FormatClass::Boolean},
        {887, FormatClass::Uptime},       {892, FormatClass::UnixDate}, {966, FormatClass::RxUptimeText},
        {967, FormatClass::TxUptimeText}, {300, FormatClass::Fixed2},   {302, FormatClass::Fixed2},
        {959, FormatClass::Fixed2},       {965, FormatClass::Fixed2},
    };
    for (const auto& [channel, format] : cases) EXPECT_EQ(ChannelCatalogue::formatClass(channel), format) << channel;
    int integers = 0, flags = 0, decimals = 0;
    for (const ChannelInfo& c : ChannelCatalogue::displaySlots()) {
        // Each comparison adds 1 or 0 to its counter.
        integers += c.format == FormatClass::Integer;
        flags += c.format == FormatClass::Boolean;
        decimals += c.format == FormatClass::Fixed2;
    }
    // 100-108, 111-167, 303-308, 400-412, 886, 888-891, 893-895; 300-302 and 959-965. The
    // other four slots (887, 892, 966, 967) have a class of their own each.
    EXPECT_EQ(integers, 9 + 57 + 6 + 13 + 1 + 4 + 3);
    // Of the flag range 200-215 only 14 channels have a slot.
    EXPECT_EQ(flags, 14);
    // Totals: 93 integers + 14 flags + 10 decimals + 4 single-class slots = 121.
    EXPECT_EQ(decimals, 3 + 7);
}

TEST(Catalogue, CsvColumnsInAscendingChannelOrder)
{
    const auto slots = ChannelCatalogue::slotsAscending();
    ASSERT_EQ(slots.size(), 121u);
    EXPECT_EQ(slots.front(), 100);
    // 100-108 fill indexes 0 to 8, so the next slot, 111, lands at index 9.
    EXPECT_EQ(slots[9], 111);  // after 100-108: 109 and 110 have no column
    EXPECT_EQ(slots.back(), 967);
    EXPECT_EQ(ChannelCatalogue::column(111), 9);
    // The last of 121 ascending slots has index 120, matching the column() number.
    EXPECT_EQ(ChannelCatalogue::column(967), 120);
}

}  // namespace

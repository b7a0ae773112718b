/*
 * Checks the decode tables from messageLayouts() against the frame buffer and the channel
 * catalogue. The first test walks every row and uses a set to catch a second layout for one
 * application and message pair. The second test counts rows per channel in a map, so that every
 * catalogued channel must be filled exactly once.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "decode/Dispatcher.h"
#include "decode/Layout.h"
#include "intake/FrameState.h"
#include "store/Catalogue.h"

using namespace corvane;

namespace {

// Every layout, walked: fields inside 21..512, channels in the catalogue (shown or not),
// channels in rising order, no channel twice, no pair twice.
TEST(Layouts, EveryTableIsWellFormed)
{
    int rows = 0;
    std::set<std::pair<int, int>> pairs;
    for (const MessageLayout& m : messageLayouts()) {
        // insert sets .second to false when the pair is already in the set, so a repeated pair
        // fails, tagged with its decoder's name.
        EXPECT_TRUE(pairs.insert({m.application, m.message}).second) << m.decoder;
        EXPECT_FALSE(m.application == kFreeTextApplication && m.message == kFreeTextMessage) << m.decoder;
        // Starting at -1 lets the first row pass the rising-order check below, and a channel
        // repeated inside one layout fails that same check.
        int previous = -1;
        for (const Row& r : m.rows) {
            SCOPED_TRACE(std::string(m.decoder) + " channel " + std::to_string(r.channel));
            EXPECT_GE(r.position, 21);
            // A field covers position through position + width - 1, so its last byte, not its
            // first, must stay inside the buffer.
            EXPECT_LE(r.position + fieldWidth(r.field) - 1, kFrameBufferSize);
            EXPECT_NE(ChannelCatalogue::find(r.channel), nullptr) << "a channel the catalogue does not know";
            EXPECT_GT(r.channel, previous);
            previous = r.channel;
            if (r.adapter.kind == Adapter::Kind::Mask) {
                EXPECT_EQ(r.field, Field::Flag);
            }
            ++rows;
        }
    }
    // Both totals are fixed, so adding or removing a layout or a row means updating these
    // expectations.
    EXPECT_EQ(messageLayouts().size(), 14u);
    // 9 + 1 + 7 + 1 + 1 + 11 + 37 + 9 + 12 + 14 + 3 + 6 + 3 + 10
    EXPECT_EQ(rows, 124);
}

TEST(Layouts, EveryCataloguedChannelIsFilledByExactlyOneRow)
{
    std::map<int, int> filled;
    for (const MessageLayout& m : messageLayouts())
        for (const Row& r : m.rows) ++filled[r.channel];
    // operator[] inserts 0 for a channel no row fills, so a missing channel fails with 0 and a
    // duplicated one with 2 or more.
    for (const ChannelInfo& c : ChannelCatalogue::channels()) EXPECT_EQ(filled[c.channel], 1) << c.channel;
}

}  // namespace

#include <gtest/gtest.h>

#include "intake/FrameLog.h"

using namespace corvane;
using Bytes = std::vector<std::uint8_t>;

namespace {

Stamp stampOf(const char* text) { return Stamp::fromBytes(reinterpret_cast<const std::uint8_t*>(text)); }

TEST(FrameLog, SummaryLineColumns)
{
    FrameLog log;
    log.append(1, stampOf("2017-06-26 16:24:00"), 96, 5, 1, Bytes{0, 1, 2});
    EXPECT_EQ(log.summaryLine(0), "1    | 2017-06-26 16:24:00 | counter: 96  | application ID: 5   | message ID: 1  ");
}

TEST(FrameLog, WideNumbersAndEmptyStamp)
{
    FrameLog log;
    log.append(10000, Stamp{}, 255, 255, 204, Bytes{0});
    EXPECT_EQ(log.summaryLine(0), "10000 |  | counter: 255 | application ID: 255 | message ID: 204");
}

// A live front-end prints the same line from what it is told of a frame.
TEST(FrameLog, SummaryLineWithoutALog)
{
    std::string line;
    appendSummaryLine(line, 42, "2017-06-26 16:24:00", 7, 38, 26);
    EXPECT_EQ(line, "42   | 2017-06-26 16:24:00 | counter: 7   | application ID: 38  | message ID: 26 ");
}

TEST(FrameLog, HexLineStartsAtTheSecondByte)
{
    FrameLog log;
    log.append(1, Stamp{}, 0, 0, 0, Bytes{0, 0x96, 0x0A, 0xFF});
    log.append(2, Stamp{}, 0, 0, 0, Bytes{0});
    EXPECT_EQ(log.hexLine(0), "96 0A FF ");
    EXPECT_EQ(log.hexLine(1), "");
}

TEST(FrameLog, FramesLargerThanABlockAreKeptWhole)
{
    FrameLog log;
    Bytes big(5'000'000, 0x41);
    log.append(1, Stamp{}, 0, 5, 204, Bytes{0, 1, 2, 3});
    log.append(2, Stamp{}, 0, 5, 204, big);
    log.append(3, Stamp{}, 0, 5, 204, Bytes{0, 4, 5});
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log.hexBytes(1).size(), big.size() - 1);
    EXPECT_EQ(log.hexLine(0), "01 02 03 ");
    EXPECT_EQ(log.hexLine(2), "04 05 ");
    EXPECT_EQ(log.summaryLine(1), "2    |  | counter: 0   | application ID: 5   | message ID: 204");
}

}  // namespace

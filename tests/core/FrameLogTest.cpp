/*
 * Feeds frames through Session::handleFrame and checks the FrameLog it fills: the padded columns
 * of each summary line, the hex line that skips the first byte, numbering across ResetSession, and
 * frames far larger than usual.
 */
#include <gtest/gtest.h>

#include "Session.h"
#include "TestFrames.h"
#include "base/Text.h"
#include "intake/FrameLog.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

// PadRight fills with spaces up to the width and hands back longer input unchanged, so a width of
// 0 returns the text as it is.
TEST(PadRight, PadsButNeverCuts)
{
    EXPECT_EQ(PadRight("1", 4), "1   ");
    EXPECT_EQ(PadRight("12345", 4), "12345");
    EXPECT_EQ(PadRight("", 3), "   ");
    EXPECT_EQ(PadRight("ab", 0), "ab");
}

TEST(FrameLog, SummaryLineColumns)
{
    Session s;
    s.handleFrame(timestampFrame("2017-06-26 16:24:00"));
    s.handleFrame(dataFrame(5, 1, {}, 96));
    // The frame number is padded to 4 places and the IDs are padded as well, so a short value
    // still takes its whole column.
    EXPECT_EQ(s.log.summaryLine(0),
              "1    | 2017-06-26 16:24:00 | counter: 96  | application ID: 5   | message ID: 1  ");
}

TEST(FrameLog, WideNumbersAndEmptyStamp)
{
    Session s;
    s.frame.FrameCount = 9999;
    s.handleFrame(dataFrame(255, 204, {}, 255));
    // Starting FrameCount at 9999 numbers the next data frame 10000, which spills past its 4-wide
    // column without being cut. No timestamp frame has been seen, so the stamp column stays empty.
    EXPECT_EQ(s.log.summaryLine(0), "10000 |  | counter: 255 | application ID: 255 | message ID: 204");
}

TEST(FrameLog, HexLineStartsAtTheSecondByte)
{
    Session s;
    s.handleFrame(Bytes{0, 0x96, 0x0A, 0xFF});
    // The leading 0 is dropped and each later byte becomes two uppercase hex digits and a space,
    // which leaves a trailing space. The log and FrameState agree on this.
    EXPECT_EQ(s.log.hexLine(0), "96 0A FF ");
    EXPECT_EQ(s.frame.HexLine(), "96 0A FF ");
}

TEST(FrameLog, GrowsOverRunsAndNumbersRestartAfterReset)
{
    Session s;
    s.handleFrame(dataFrame(5, 204, {1, 0}));
    s.handleFrame(dataFrame(5, 204, {1, 0}));
    s.ResetSession();
    s.handleFrame(dataFrame(5, 204, {1, 0}));
    ASSERT_EQ(s.log.size(), 3u);
    // Entries from before ResetSession stay in the log, but the numbering starts again at 1, so
    // entry 2 is numbered 1 while entry 1 is numbered 2.
    EXPECT_EQ(s.log.summaryLine(2).substr(0, 4), "1   ");
    EXPECT_EQ(s.log.summaryLine(1).substr(0, 4), "2   ");
}

TEST(FrameLog, TimestampFramesAreNotLogged)
{
    Session s;
    s.handleFrame(timestampFrame("2017-06-26 16:24:00"));
    EXPECT_EQ(s.log.size(), 0u);
    // A timestamp frame neither adds a log entry nor advances FrameCount.
    EXPECT_EQ(s.frame.FrameCount, 0);
}

TEST(FrameLog, FramesLargerThanABlockAreKeptWhole)
{
    Session s;
    Bytes big(5'000'000, 0x41);
    big[0] = 0;
    s.handleFrame(dataFrame(5, 204, {1, 0}));
    s.handleFrame(big);
    s.handleFrame(dataFrame(5, 204, {2, 0}));
    // The 5,000,000-byte frame is stored whole, minus its first byte. Offset 48 is the 17th hex
    // group, where the IDs 5 and 204 (0xCC) of the neighbouring frames must still show intact.
    EXPECT_EQ(s.log.hexBytes(1).size(), big.size() - 1);
    EXPECT_EQ(s.log.hexLine(2).substr(48, 8), "05 CC 00");
    EXPECT_EQ(s.log.hexLine(0).substr(48, 11), "05 CC 00 01");
}

}  // namespace

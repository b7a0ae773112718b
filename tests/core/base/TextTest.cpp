/*
 * Checks the text helpers: PadRight adds blanks up to a width and never truncates, and HexByte
 * writes two upper-case hex digits. appendHex appends each byte as two digits and a blank, and
 * uptimeText writes days as they are and pads the other three fields to two digits without
 * clipping.
 */
#include <gtest/gtest.h>

#include "base/Text.h"

using namespace corvane;

namespace {

TEST(PadRight, PadsButNeverCuts)
{
    EXPECT_EQ(PadRight("1", 4), "1   ");
    EXPECT_EQ(PadRight("12345", 4), "12345");
    EXPECT_EQ(PadRight("", 3), "   ");
    EXPECT_EQ(PadRight("ab", 0), "ab");
}

TEST(Hex, UpperCaseDigitsEachFollowedByABlank)
{
    EXPECT_EQ(HexByte(0x05), "05");
    EXPECT_EQ(HexByte(0xAB), "AB");
    std::string out = "x";
    appendHex(out, std::vector<std::uint8_t>{0x00, 0x96, 0xFF});
    EXPECT_EQ(out, "x00 96 FF ");
    // An empty byte list leaves the string as it was.
    appendHex(out, {});
    EXPECT_EQ(out, "x00 96 FF ");
}

TEST(UptimeText, DaysAsTheyComeTheRestInTwoDigitsAtLeast)
{
    EXPECT_EQ(uptimeText(0, 0, 0, 0), "0d 00:00:00");
    EXPECT_EQ(uptimeText(10, 23, 59, 59), "10d 23:59:59");
    // Fields above 99 are not clipped, so 255 hours stays three digits.
    EXPECT_EQ(uptimeText(255, 255, 255, 255), "255d 255:255:255");
}

}  // namespace

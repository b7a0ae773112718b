/*
 * Checks the fixed-width telemetry report: tlmPairs lists 47 channel pairs in order, tlmPairLine
 * sets two channels side by side in padded columns, and buildTlmReport writes an underlined title,
 * then one CR LF line per pair.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "reports/Tlm.h"

using namespace corvane;

namespace {

TEST(Tlm, FortySevenPairsInChannelOrder)
{
    const auto pairs = tlmPairs();
    ASSERT_EQ(pairs.size(), 47u);
    EXPECT_EQ(pairs.front(), std::make_pair(100, 101));
    EXPECT_EQ(pairs[4], std::make_pair(112, 113));
    EXPECT_EQ(pairs[22], std::make_pair(148, 149));
    EXPECT_EQ(pairs[32], std::make_pair(300, 301));
    EXPECT_EQ(pairs[42], std::make_pair(888, 889));
    EXPECT_EQ(pairs.back(), std::make_pair(964, 965));
    // No pair may hold any of these channels.
    for (const auto& [l, r] : pairs)
        for (int c : {108, 111, 200, 308, 412, 886, 887, 892, 895, 959, 966, 967}) EXPECT_TRUE(l != c && r != c);
}

TEST(Tlm, ColumnsAndCrLf)
{
    std::array<std::string, kChannelCount> texts;
    texts[962] = "7.32";
    texts[963] = "25.75";
    EXPECT_EQ(tlmPairLine(texts, 962, 963),
              "Power Bus Volt            7.32      V          |  LO Temp                   25.75     C       ");
    // Twelve characters overflow the ten-character value box, so the line grows by two, from 94 to
    // 96.
    texts[100] = "123456789012";  // too long: pushes the rest of the line
    const std::string pushed = tlmPairLine(texts, 100, 101);
    EXPECT_EQ(pushed.size(), 96u);
    EXPECT_EQ(pushed.substr(26, 12), "123456789012");

    const std::string report = buildTlmReport(std::array<std::string, kChannelCount>{});
    const std::string title(kTlmTitle);
    ASSERT_EQ(report.substr(0, title.size() + 2), title + "\r\n");
    EXPECT_EQ(report.substr(title.size() + 2, title.size() + 4), std::string(title.size(), '=') + "\r\n\r\n");
    // Cleared value boxes give 10 blanks; every pair line is 94 characters.
    std::size_t lines = 0, pos = title.size() * 2 + 6;
    while (pos < report.size()) {
        const std::size_t end = report.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos);
        EXPECT_EQ(end - pos, 94u);
        pos = end + 2;
        ++lines;
    }
    EXPECT_EQ(lines, 47u);
}

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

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

// Frame numbers count in 64 bits: a run of the shortest frames passes 2^31 after 6 GB.
TEST(FrameLog, NumbersPast32BitsAsTheyAre)
{
    FrameLog log;
    log.append(2'147'483'647, Stamp{}, 1, 2, 3, Bytes{0});
    log.append(2'147'483'648, Stamp{}, 1, 2, 3, Bytes{0});
    log.append(9'000'000'000'000'000'000, Stamp{}, 1, 2, 3, Bytes{0});
    EXPECT_EQ(log.summaryLine(0), "2147483647 |  | counter: 1   | application ID: 2   | message ID: 3  ");
    EXPECT_EQ(log.summaryLine(1), "2147483648 |  | counter: 1   | application ID: 2   | message ID: 3  ");
    EXPECT_EQ(log.summaryLine(2), "9000000000000000000 |  | counter: 1   | application ID: 2   | message ID: 3  ");
    std::string line;
    appendSummaryLine(line, 3'000'000'000, "2017-06-26 16:24:00", 7, 38, 26);
    EXPECT_EQ(line, "3000000000 | 2017-06-26 16:24:00 | counter: 7   | application ID: 38  | message ID: 26 ");
}

// Ten thousand frames over several of the log's chunks: two runs (the second counting from
// 1 again), a new stamp every seventh frame, frames of 1 to 5 bytes with their own bytes.
// Every line is the one its frame was logged with.
TEST(FrameLog, EveryLineOfTwoRunsWithChangingStamps)
{
    auto stampText = [](std::size_t i) {
        char text[20];
        std::snprintf(text, sizeof text, "2017-06-%02zu %02zu:%02zu:00", 1 + i / 7 / 1440 % 28, i / 7 / 60 % 24,
                      i / 7 % 60);
        return std::string(text);
    };
    auto numberOf = [](std::size_t i) { return i < 6000 ? i + 1 : i - 5999; };
    auto frameOf = [](std::size_t i) {
        Bytes f{0};
        for (std::size_t k = 0; k < i % 5; ++k) f.push_back(static_cast<std::uint8_t>(i + k));
        return f;
    };
    FrameLog log;
    for (std::size_t i = 0; i < 10'000; ++i) {
        const std::string stamp = stampText(i);
        log.append(static_cast<std::int64_t>(numberOf(i)), stampOf(stamp.c_str()), static_cast<std::uint8_t>(i),
                   static_cast<std::uint8_t>(i >> 8), 7, frameOf(i));
    }
    ASSERT_EQ(log.size(), 10'000u);
    for (std::size_t i = 0; i < 10'000; ++i) {
        std::string number = std::to_string(numberOf(i));
        number.resize(std::max<std::size_t>(number.size(), 4), ' ');
        std::string counter = std::to_string(i & 0xFF), application = std::to_string(i >> 8);
        counter.resize(3, ' ');
        application.resize(3, ' ');
        const std::string expected = number + " | " + stampText(i) + " | counter: " + counter +
                                     " | application ID: " + application + " | message ID: 7  ";
        ASSERT_EQ(log.summaryLine(i), expected) << "frame " << i;
        ASSERT_EQ(log.summaryLineLength(i), expected.size()) << "frame " << i;
        const Bytes f = frameOf(i);
        const auto hex = log.hexBytes(i);
        ASSERT_EQ(Bytes(hex.begin(), hex.end()), Bytes(f.begin() + 1, f.end())) << "frame " << i;
    }
}

// Frames on both sides of the size from which a frame is kept apart, and enough of them to
// fill several of the blocks the short ones share: each comes back byte for byte.
TEST(FrameLog, FramesOfEverySizeComeBackWhole)
{
    const std::size_t sizes[] = {1, 2, 4096, 4097, 4098, 4099, 65'536, 1'000'000};
    std::vector<Bytes> frames;
    for (int round = 0; round < 300; ++round)
        for (std::size_t size : sizes) {
            if (size > 5000 && round % 50 != 0) continue;
            Bytes f(size);
            for (std::size_t k = 0; k < size; ++k) f[k] = static_cast<std::uint8_t>(k * 7 + frames.size());
            frames.push_back(std::move(f));
        }
    FrameLog log;
    for (std::size_t i = 0; i < frames.size(); ++i)
        log.append(static_cast<std::int64_t>(i + 1), Stamp{}, 0, 0, 0, frames[i]);
    ASSERT_EQ(log.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto hex = log.hexBytes(i);
        ASSERT_EQ(hex.size(), frames[i].size() - 1) << "frame " << i;
        ASSERT_TRUE(std::equal(hex.begin(), hex.end(), frames[i].begin() + 1)) << "frame " << i;
    }
}

// A big frame handed over in its own buffer is kept in that buffer, not copied; a short one
// joins the others.
TEST(FrameLog, ABigFrameHandedOverStaysWhereItIs)
{
    FrameLog log;
    Bytes big(100'000, 0x42);
    big[0] = 0;
    FrameBytes buffer = FrameBytes::copyOf(big);
    const std::uint8_t* where = buffer.data();
    log.append(1, Stamp{}, 0, 0, 0, std::move(buffer));
    log.append(2, Stamp{}, 0, 0, 0, FrameBytes::copyOf(Bytes{0, 1, 2}));
    EXPECT_EQ(log.hexBytes(0).data(), where + 1);
    EXPECT_EQ(log.hexBytes(0).size(), 99'999u);
    EXPECT_EQ(log.hexLine(1), "01 02 ");
}

}  // namespace

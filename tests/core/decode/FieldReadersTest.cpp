/*
 * Checks the readers that take fields out of a FrameState buffer by 1-based position. ReadU16 and
 * ReadU32 read little-endian and return an empty optional when a byte would fall outside positions
 * 1 to 512. ReadSingle reads a 4-byte float. BytesToNumber turns a byte range into a signed or
 * unsigned number and reports bad ranges through a callback. UptimeBytesText turns four bytes at
 * position 21 into uptime text.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "decode/FieldReaders.h"

using namespace corvane;

namespace {

// Writes at buffer index equal to the position, so frameWith(21, …) puts the first byte where a
// reader at position 21 looks.
FrameState frameWith(int position, std::initializer_list<std::uint8_t> bytes)
{
    FrameState f;
    int p = position;
    for (std::uint8_t b : bytes) f.FrameBuffer[static_cast<std::size_t>(p++)] = b;
    return f;
}

TEST(FieldReaders, U16)
{
    EXPECT_EQ(ReadU16(frameWith(21, {0x34, 0x12}), 21), 4660);
    EXPECT_EQ(ReadU16(frameWith(21, {0xFF, 0xFF}), 21), 65535);
    // Positions 511 and 512 are the last pair in range, read little-endian as 0x0201.
    EXPECT_EQ(ReadU16(frameWith(511, {1, 2}), 511), 0x0201);
    EXPECT_FALSE(ReadU16(FrameState{}, 512));  // would read position 513
    // Position 0 lies before the first byte and is refused too.
    EXPECT_FALSE(ReadU16(FrameState{}, 0));
}

TEST(FieldReaders, U32IsAnUnsignedCounter)
{
    // 0x12345678 is 305419896. The top bit set reads as a large unsigned value (2147483648), never
    // as a negative one.
    EXPECT_EQ(ReadU32(frameWith(22, {0x78, 0x56, 0x34, 0x12}), 22), 305419896u);
    EXPECT_EQ(ReadU32(frameWith(22, {0xFF, 0xFF, 0xFF, 0x7F}), 22), 2147483647u);
    EXPECT_EQ(ReadU32(frameWith(22, {0x00, 0x00, 0x00, 0x80}), 22), 2147483648u);
    EXPECT_EQ(ReadU32(frameWith(22, {0xFF, 0xFF, 0xFF, 0xFF}), 22), 4294967295u);
    // Reading four bytes from 510 would need position 513.
    EXPECT_FALSE(ReadU32(FrameState{}, 510));
}

TEST(FieldReaders, Single)
{
    EXPECT_EQ(ReadSingle(frameWith(21, {0, 0, 0x80, 0x3F}), 21), 1.0f);
    EXPECT_EQ(ReadSingle(frameWith(21, {0, 0, 0x20, 0xC1}), 21), -10.0f);
    // The NaN bit pattern passes through as NaN instead of being rejected.
    EXPECT_TRUE(std::isnan(*ReadSingle(frameWith(21, {0, 0, 0xC0, 0x7F}), 21)));
}

// first and last are 1-based into bytes, and last 0 means the array's end. Only the last byte
// carries the sign, and a single byte is never signed. first after last or a negative first gives
// -1 with a message. first 0 or last past the end gives 0 silently.
struct BytesCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    int first, last;
    bool isUnsigned;
    double result;
    bool message;
};

class BytesToNumberCases : public ::testing::TestWithParam<BytesCase> {};

TEST_P(BytesToNumberCases, ConvertsOrComplains)
{
    const BytesCase& c = GetParam();
    std::string told;
    // The callback records what the converter reports, which must be kStartRecordMessage for a bad
    // range and nothing otherwise.
    const double r = BytesToNumber(c.bytes, c.first, c.last, c.isUnsigned, [&](std::string_view m) { told = m; });
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(told, c.message ? std::string(kStartRecordMessage) : std::string());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, BytesToNumberCases,
    ::testing::Values(BytesCase{"ff_ff_signed", {0xFF, 0xFF}, 1, 2, false, -1, false},
                      BytesCase{"ff_ff_unsigned", {0xFF, 0xFF}, 1, 2, true, 65535, false},
                      BytesCase{"sign_in_the_last_byte_only", {0x00, 0x80}, 1, 2, false, -32768, false},
                      BytesCase{"a_single_byte_is_never_signed", {0xFF}, 1, 1, false, 255, false},
                      BytesCase{"last_0_is_the_arrays_end", {1, 2, 3}, 1, 0, true, 0x030201, false},
                      BytesCase{"first_after_last_complains", {1, 2}, 3, 2, true, -1, true},
                      BytesCase{"negative_first_complains", {1, 2}, -1, 2, true, -1, true},
                      BytesCase{"position_0_lies_outside", {1, 2}, 0, 2, true, 0, false},
                      BytesCase{"past_the_end", {1, 2}, 1, 3, true, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(FieldReaders, UptimeBytesText)
{
    // Four bytes from position 21, the first as seconds and the fourth as days: 5, 4, 3, 2 gives
    // "2d 03:04:05".
    EXPECT_EQ(UptimeBytesText(frameWith(21, {5, 4, 3, 2})), "2d 03:04:05");
    EXPECT_EQ(UptimeBytesText(frameWith(21, {0, 0, 0, 0})), "0d 00:00:00");
    EXPECT_EQ(UptimeBytesText(frameWith(21, {0x3B, 0x3B, 0x17, 0x0A})), "10d 23:59:59");
    EXPECT_EQ(UptimeBytesText(frameWith(21, {0xFF, 0xFF, 0xFF, 0xFF})), "255d 255:255:255");
}

}  // namespace

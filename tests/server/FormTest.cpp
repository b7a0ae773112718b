// The SiDS form and its field readers, by tables of what forwarders send and what they must not.

#include <gtest/gtest.h>

#include "Form.h"
#include "FrameDecode.h"

using namespace corvane::server;

namespace {

// latitude picks the range and the letters: a latitude must lie within ±90 and take N or S, and a
// longitude takes E or W.
struct CoordinateCase {
    const char* name;
    const char* text;
    bool latitude;
    std::optional<double> expected;
};

class Coordinates : public ::testing::TestWithParam<CoordinateCase> {};

TEST_P(Coordinates, ReadsBothForms)
{
    const auto& c = GetParam();
    const auto got = readCoordinate(c.text, c.latitude);
    // Comparing presence first means the dereference below only runs when both sides hold a value.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
    if (c.expected) {
        // EXPECT_DOUBLE_EQ allows the last-digit rounding that parsing decimal text can leave.
        EXPECT_DOUBLE_EQ(*got, *c.expected);
    }
}

// A sign or a letter may give the hemisphere, but not both together; NaN, exponents, comma
// decimals, leading blanks and a letter without digits are all refused.
INSTANTIATE_TEST_SUITE_P(Form, Coordinates,
                         ::testing::Values(CoordinateCase{"signed_south", "-33.86880", true, -33.8688},
                                           CoordinateCase{"letter_south", "33.86880S", true, -33.8688},
                                           CoordinateCase{"letter_east", "151.20930E", false, 151.2093},
                                           CoordinateCase{"letter_west", "0.50000W", false, -0.5},
                                           CoordinateCase{"lower_case_letter", "49.73145n", true, 49.73145},
                                           CoordinateCase{"plus_sign", "+8.95564", false, 8.95564},
                                           CoordinateCase{"pole", "90", true, 90.0},
                                           CoordinateCase{"past_pole", "90.00001", true, std::nullopt},
                                           CoordinateCase{"longitude_letter_on_latitude", "33.8E", true, std::nullopt},
                                           CoordinateCase{"sign_and_letter", "-33.8S", true, std::nullopt},
                                           CoordinateCase{"nan", "nan", true, std::nullopt},
                                           CoordinateCase{"exponent", "1e1", false, std::nullopt},
                                           CoordinateCase{"comma_decimal", "49,7", true, std::nullopt},
                                           CoordinateCase{"blank", " 49.7", true, std::nullopt},
                                           CoordinateCase{"empty", "", true, std::nullopt},
                                           CoordinateCase{"letter_only", "N", true, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TimeCase {
    const char* name;
    const char* text;
    // nullopt means the text must be refused.
    std::optional<std::int64_t> ms;
};

class Times : public ::testing::TestWithParam<TimeCase> {};

TEST_P(Times, ReadsIsoUtc)
{
    const auto& c = GetParam();
    EXPECT_EQ(readIsoMillis(c.text), c.ms) << c.text;
}

// 2017-06-26T16:00:09Z is 1498492809 s: 17343 days since 1970 (17343 * 86400 = 1498435200)
// plus 16 h 9 s (57609 s).
INSTANTIATE_TEST_SUITE_P(Form, Times,
                         ::testing::Values(TimeCase{"whole_second", "2017-06-26T16:00:09Z", 1498492809000},
                                           TimeCase{"milliseconds", "2017-06-26T16:00:09.250Z", 1498492809250},
                                           TimeCase{"one_decimal", "2017-06-26T16:00:09.2Z", 1498492809200},
                                           TimeCase{"zero_milliseconds_same_instant", "2017-06-26T16:00:09.000Z",
                                                    1498492809000},
                                           TimeCase{"epoch", "1970-01-01T00:00:00Z", 0},
                                           TimeCase{"leap_day", "2024-02-29T00:00:00Z", 1709164800000},
                                           TimeCase{"no_leap_day_2100", "2100-02-29T00:00:00Z", std::nullopt},
                                           TimeCase{"february_30", "2017-02-30T00:00:00Z", std::nullopt},
                                           TimeCase{"hour_24", "2017-06-26T24:00:00Z", std::nullopt},
                                           TimeCase{"no_zone", "2017-06-26T16:00:09", std::nullopt},
                                           TimeCase{"offset_zone", "2017-06-26T16:00:09+02:00", std::nullopt},
                                           TimeCase{"four_decimals", "2017-06-26T16:00:09.2500Z", std::nullopt},
                                           TimeCase{"empty_decimals", "2017-06-26T16:00:09.Z", std::nullopt},
                                           TimeCase{"blank_separator", "2017-06-26 16:00:09Z", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Form, HexTakesEitherCaseAndRefusesOddOrForeignDigits)
{
    // Digits are read in pairs into bytes, so empty, odd-length, blank-separated or 0x-prefixed
    // text gives no result.
    EXPECT_EQ(readHex("A0b1FF00"), (std::vector<std::uint8_t>{0xA0, 0xB1, 0xFF, 0x00}));
    for (const char* bad : {"", "A", "A0B", "G0", "A0 B1", "0x00"}) EXPECT_FALSE(readHex(bad)) << bad;
}

TEST(Form, FieldsDecodeEscapesPlusAndKeepOrder)
{
    // The doubled & yields no field, "empty" without = gets an empty value, + becomes a blank, and
    // %00 decodes to a NUL byte that stays in the value.
    const auto f = parseForm("source=DL1ABC&frame=A0&comment=a+b%26c%3D&&empty&x=%00");
    ASSERT_TRUE(f);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"source", "DL1ABC"}, {"frame", "A0"}, {"comment", "a b&c="}, {"empty", ""}, {"x", std::string(1, '\0')}};
    EXPECT_EQ(*f, expected);
    // A truncated or non-hex escape fails the whole form, in a key as well as in a value.
    for (const char* bad : {"a=%", "a=%4", "a=%zz", "%G1=b"}) EXPECT_FALSE(parseForm(bad)) << bad;
}

TEST(Form, IsoTextShowsMillisecondsOnlyWhereTheTimeHasThem)
{
    EXPECT_EQ(isoMillis(1498492809000), "2017-06-26T16:00:09Z");
    EXPECT_EQ(isoMillis(1498492809250), "2017-06-26T16:00:09.250Z");
    // Negative times round down: -1 ms is the last millisecond of 1969, not a negative fraction of
    // 1970's first second.
    EXPECT_EQ(isoMillis(-1), "1969-12-31T23:59:59.999Z");
    // The timestamp frame's text is the time truncated to its second.
    EXPECT_EQ(stampText(1498492809999), "2017-06-26 16:00:09");
    EXPECT_EQ(stampText(-1), "1969-12-31 23:59:59");
}

}  // namespace

#include <gtest/gtest.h>

#include <string>

#include "series/UtcTime.h"

using namespace corvane;

namespace {

// Seconds worked out with `date -u -d "<text> UTC" +%s`.
struct Worked {
    const char* stamp;
    UtcSeconds seconds;
    const char* iso;
};
// clang-format off
constexpr Worked kWorked[] = {
    {"1970-01-01 00:00:00",           0, "1970-01-01T00:00:00Z"},
    {"2017-06-26 16:00:09",  1498492809, "2017-06-26T16:00:09Z"},
    {"2017-12-31 23:59:59",  1514764799, "2017-12-31T23:59:59Z"},
    {"2016-02-29 00:00:00",  1456704000, "2016-02-29T00:00:00Z"},  // leap year
    {"2000-02-29 12:00:00",   951825600, "2000-02-29T12:00:00Z"},  // leap year by the 400 rule
    {"2038-01-19 03:14:08",  2147483648, "2038-01-19T03:14:08Z"},  // past signed 32 bits
    {"2100-02-28 23:59:59",  4107542399, "2100-02-28T23:59:59Z"},
    {"2100-03-01 00:00:00",  4107542400, "2100-03-01T00:00:00Z"},  // 2100 has no 29 February
    {"2106-02-07 06:28:15",  4294967295, "2106-02-07T06:28:15Z"},  // unsigned 32-bit on-board time
    {"2106-02-07 06:28:16",  4294967296, "2106-02-07T06:28:16Z"},
    {"1969-12-31 23:59:59",          -1, "1969-12-31T23:59:59Z"},
    {"0001-01-01 00:00:00", -62135596800, "0001-01-01T00:00:00Z"},
    {"0000-01-01 00:00:00", -62167219200, "0000-01-01T00:00:00Z"},  // year 0 is a leap year
    {"9999-12-31 23:59:59", 253402300799, "9999-12-31T23:59:59Z"},
};
// clang-format on

TEST(StampTime, ReadsWorkedTimes)
{
    for (const Worked& w : kWorked) {
        const auto t = parseStampUtc(w.stamp);
        ASSERT_TRUE(t.has_value()) << w.stamp;
        EXPECT_EQ(*t, w.seconds) << w.stamp;
    }
}

TEST(StampTime, WritesWorkedTimesInIso8601)
{
    for (const Worked& w : kWorked) EXPECT_EQ(isoUtc(w.seconds), w.iso) << w.seconds;
}

TEST(StampTime, TextsThatAreNoTimeGiveNone)
{
    const std::string cases[] = {
        "",
        "2017-02-30 00:00:00",  // no such day
        "2017-02-29 00:00:00",  // not a leap year
        "2100-02-29 00:00:00",  // a century that is not a leap year
        "2017-04-31 12:00:00",
        "2017-06-26 25:00:00",
        "2017-06-26 24:00:00",  // the end of a day is the next day's 00:00:00
        "2017-06-26 16:60:00",
        "2016-12-31 23:59:60",  // a leap second
        "2017-13-01 00:00:00",
        "2017-00-10 00:00:00",
        "2017-06-00 00:00:00",
        "2017-06-26T16:00:09",  // another separator
        "2017/06/26 16:00:09",
        "2017-06-26 16.00.09",
        "2017-06-26 16:00:09 ",  // 20 characters
        " 2017-06-26 16:00:0",   // 19, shifted by a blank
        "2017-06-26 16:00:9",    // 18
        "2017-6-26  16:00:09",   // a one-digit month, padded to 19
        "2017-06-26 16:00: 9",
        "+017-06-26 16:00:09",
        "-017-06-26 16:00:09",
        "2017-06-26 16:00:0x",
        "2017-06-26 1a:00:09",
        std::string(19, '\0'),  // an empty timestamp frame's zero bytes
        std::string("2017-06-26 16:00:0\0", 19),
        "\xb2\xb0\x31\x37-06-26 16:00:09",
        "2017-06-26 16:00:09\xff",
    };
    for (const std::string& text : cases) EXPECT_FALSE(parseStampUtc(text).has_value()) << '"' << text << '"';
}

TEST(StampTime, NoIsoTextOutsideFourDigitYears)
{
    for (const UtcSeconds t : {kFirstUtcSecond - 1, kLastUtcSecond + 1, INT64_MIN, INT64_MAX}) {
        std::string out = "x";
        EXPECT_FALSE(appendIsoUtc(out, t)) << t;
        EXPECT_EQ(out, "x") << t;
    }
}

}  // namespace

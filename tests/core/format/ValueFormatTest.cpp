#include <gtest/gtest.h>

#include <cmath>

#include "format/ValueFormat.h"
#include "store/ChannelStore.h"

using namespace corvane;

namespace {

struct TextCase {
    int channel;
    double value;
    std::string text;
};

class ClassTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(ClassTexts, InTheCLocale)
{
    const ValueFormatter f{"C"};
    ChannelStore store;
    EXPECT_EQ(f.text(GetParam().channel, GetParam().value, store), GetParam().text);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, ClassTexts,
    ::testing::Values(
        // Integers, halves to the even neighbour, unsigned counters in full.
        TextCase{888, 2.5, "2"}, TextCase{888, 3.5, "4"}, TextCase{100, -2.5, "-2"}, TextCase{303, 4660, "4660"},
        TextCase{149, 4294967295.0, "4294967295"}, TextCase{895, 0, "0"},
        // Booleans.
        TextCase{200, 1, "True"}, TextCase{213, 0, "False"},
        // Uptime and Unix time.
        TextCase{887, 0, "0d 00:00:00"}, TextCase{887, 90061, "1d 01:01:01"}, TextCase{887, 200000, "2d 07:33:20"},
        TextCase{887, 4294967295.0, "49710d 06:28:15"},
        TextCase{892, 1498496640, "2017-06-26 17:04:00"}, TextCase{892, 0, "1970-01-01"},
        TextCase{892, 4294967295.0, "2106-02-07 06:28:15"},
        // Two decimals.
        TextCase{959, 8.97, "8.97"}, TextCase{960, -22300, "-22300.00"}, TextCase{302, 0.10000000149011612, "0.10"},
        TextCase{965, 1234567.891, "1234567.89"}, TextCase{300, -0.0, "-0.00"}, TextCase{300, -0.001, "-0.00"},
        TextCase{300, 0.125, "0.12"}),
    [](const auto& info) { return "channel" + std::to_string(info.param.channel) + "_" + std::to_string(info.index); });
// clang-format on

TEST(ValueFormat, DecimalSeparatorFollowsTheLocaleWithoutGrouping)
{
    const ValueFormatter german{"de_DE"};
    ChannelStore store;
    EXPECT_EQ(german.text(962, 1234.5, store), "1234,50");
}

TEST(ValueFormat, IntegerOutsideWhatCanBeShownKeepsTheOldText)
{
    const ValueFormatter f{"C"};
    ChannelStore store;
    EXPECT_EQ(f.text(100, std::nan(""), store), std::nullopt);
    EXPECT_EQ(f.text(100, 1e30, store), std::nullopt);
}

// The chart's hover text: the box's text, or the plain number where the class has none.
TEST(ValueFormat, TextOrNumberForTheChart)
{
    const ValueFormatter f{"C"};
    ChannelStore store;
    EXPECT_EQ(f.textOrNumber(888, 2.5, store), "2");
    EXPECT_EQ(f.textOrNumber(888, 1e30, store), "1e+30");
    EXPECT_EQ(f.textOrNumber(887, 1e300, store), "1e+300");
    EXPECT_EQ(f.textOrNumber(959, 1e30, store), "1000000000000000019884624838656.00");
}

TEST(ValueFormat, UptimeTextsDoNotDependOnTheValue)
{
    const ValueFormatter f{"C"};
    ChannelStore store;
    store.RecordText(966, "2d 03:04:05", {});
    store.RecordText(967, "0d 00:00:00", {});
    EXPECT_EQ(f.text(966, 123, store), "2d 03:04:05");
    EXPECT_EQ(f.text(967, 0, store), "0d 00:00:00");
}

TEST(ValueFormat, RoundHalfEven)
{
    EXPECT_EQ(roundHalfEven(0.5), 0);
    EXPECT_EQ(roundHalfEven(1.5), 2);
    EXPECT_EQ(roundHalfEven(-1.5), -2);
    EXPECT_EQ(roundHalfEven(2.4999), 2);
}

// The short date and the long time of the locale, without its time zone: en_US writes
// M/d/yy and h:mm:ss AP, de_DE dd.MM.yy and HH:mm:ss. 1498496640 s is 2017-06-26 17:04:00.
TEST(ValueFormat, LocaleDateFormatIsUsedOutsideTheCLocale)
{
    const std::pair<const char*, std::pair<const char*, const char*>> cases[] = {
        {"en_US", {"6/26/17 5:04:00 PM", "1/2/70"}},
        {"de_DE", {"26.06.17 17:04:00", "02.01.70"}},
    };
    ChannelStore store;
    for (const auto& [locale, texts] : cases) {
        const ValueFormatter f{locale};
        EXPECT_EQ(f.text(892, 1498496640, store), texts.first) << locale;
        EXPECT_EQ(f.text(892, 86400, store), texts.second) << locale;  // midnight: the date alone
    }
}

}  // namespace

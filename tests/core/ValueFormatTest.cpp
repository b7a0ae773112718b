/*
 * Checks how ValueFormatter turns a channel's value into display text, chosen by the channel's
 * class: rounded integers, True/False, uptime as days and time, Unix time as a date, or two
 * decimals. The formatter's locale decides the decimal separator and the date format. A value that
 * cannot be shown gives nullopt. The uptime channels 966 and 967 show the text kept in the store,
 * whatever value is passed.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Session.h"
#include "format/ValueFormat.h"

using namespace corvane;

namespace {

// One formatting case: a channel, the value handed to the formatter and the exact text expected.
struct TextCase {
    int channel;
    double value;
    std::string text;
};

class ClassTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(ClassTexts, InTheCLocale)
{
    // The C locale gives fixed output with '.' as the separator, so the expected texts can be
    // literal.
    const ValueFormatter f{QLocale::c()};
    ChannelStore store;
    EXPECT_EQ(f.text(GetParam().channel, GetParam().value, store), GetParam().text);
}

// Uptime splits seconds into days and clock time, e.g. 200000 = 2·86400 + 7·3600 + 33·60 + 20
// gives "2d 07:33:20". A time at midnight UTC, such as 0, shows the date alone. Two decimals round
// half to even (0.125 gives "0.12") and keep the sign of a negative value rounded to zero.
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
        TextCase{300, 0.125, "0.12"}));

TEST(ValueFormat, DecimalSeparatorFollowsTheLocaleWithoutGrouping)
{
    const ValueFormatter german{QLocale(QLocale::German, QLocale::Germany)};
    ChannelStore store;
    // The German locale switches the separator to a comma but adds no thousands grouping, so
    // 1234.5 becomes "1234,50".
    EXPECT_EQ(german.text(962, 1234.5, store), "1234,50");
}

TEST(ValueFormat, IntegerOutsideWhatCanBeShownKeepsTheOldText)
{
    const ValueFormatter f{QLocale::c()};
    ChannelStore store;
    // NaN and a value too large for an integer give nullopt instead of text.
    EXPECT_EQ(f.text(100, std::nan(""), store), std::nullopt);
    EXPECT_EQ(f.text(100, 1e30, store), std::nullopt);
}

TEST(ValueFormat, UptimeTextsDoNotDependOnTheValue)
{
    Session s(QLocale::c());
    // The stored texts, not the values 123 and 0, decide what 966 and 967 show.
    s.RecordText(966, "2d 03:04:05");
    s.RecordText(967, "0d 00:00:00");
    EXPECT_EQ(s.formatter().text(966, 123, s.store), "2d 03:04:05");
    EXPECT_EQ(s.formatter().text(967, 0, s.store), "0d 00:00:00");
}

TEST(ValueFormat, RoundHalfEven)
{
    // Only exact halves go to the even neighbour: 0.5 gives 0 and -1.5 gives -2, while 2.4999
    // rounds down to 2 as usual.
    EXPECT_EQ(roundHalfEven(0.5), 0);
    EXPECT_EQ(roundHalfEven(1.5), 2);
    EXPECT_EQ(roundHalfEven(-1.5), -2);
    EXPECT_EQ(roundHalfEven(2.4999), 2);
}

TEST(ValueFormat, LocaleDateFormatIsUsedOutsideTheCLocale)
{
    const ValueFormatter us{QLocale(QLocale::English, QLocale::UnitedStates)};
    ChannelStore store;
    // Outside the C locale the date uses the locale's short format, followed by a blank and the
    // time, with no "UTC" suffix. A midnight value (86400, the second day) again shows only the
    // date.
    const auto text = us.text(892, 1498496640, store);
    ASSERT_TRUE(text);
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    EXPECT_TRUE(text->starts_with(locale.toString(QDate(2017, 6, 26), QLocale::ShortFormat).toStdString() + " ")) << *text;
    EXPECT_EQ(text->find("UTC"), std::string::npos) << *text;
    EXPECT_EQ(us.text(892, 86400, store), QLocale(QLocale::English, QLocale::UnitedStates)
                                              .toString(QDate(1970, 1, 2), QLocale::ShortFormat)
                                              .toStdString());
}

}  // namespace

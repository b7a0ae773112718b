#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>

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

// What a user of each locale reads in a "0.00" box and in the clock's box: the locale's
// decimal separator after a plain "-", and its short date with its long time (no zone).
// -2.16 and 2017-06-26 17:04:00 (1498496640 s); texts in UTF-8.
struct LocaleCase {
    const char* locale;
    const char* fixed;
    const char* date;
};

class ByLocale : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(ByLocale, MinusSeparatorAndDate)
{
    const ValueFormatter f{GetParam().locale};
    ChannelStore store;
    EXPECT_EQ(f.text(300, -2.16, store), GetParam().fixed);
    EXPECT_EQ(f.text(892, 1498496640, store), GetParam().date);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, ByLocale,
    ::testing::Values(
        // Their own minus is U+2212, which a "0.00" text never carries.
        LocaleCase{"sv_SE.UTF-8", "-2,16", "2017-06-26 17:04:00"},
        LocaleCase{"nb_NO",       "-2,16", "26.06.2017 17:04:00"},
        LocaleCase{"fi_FI",       "-2,16", "26.6.2017 17.04.00"},
        // The zone stands in brackets here; they go with it.
        LocaleCase{"eu_ES",       "-2,16", "17/6/26 17:04:00"},
        LocaleCase{"ja_JP",       "-2.16", "2017/06/26 17\u6642" "04\u5206" "00\u79d2"},
        LocaleCase{"ko_KR",       "-2.16", "17. 6. 26. \uc624\ud6c4 5\uc2dc 4\ubd84 0\ucd08"},
        // Arabic separator U+066B, digits of the locale, right-to-left marks in the date.
        LocaleCase{"ar_EG",       "-2\u066b" "16",
                   "\u0662\u0666\u200f/\u0666\u200f/\u0662\u0660\u0661\u0667 \u0665:\u0660\u0664:\u0660\u0660 \u0645"},
        LocaleCase{"fa_IR",       "-2\u066b" "16",
                   "\u06f2\u06f0\u06f1\u06f7/\u06f6/\u06f2\u06f6 \u06f1\u06f7:\u06f0\u06f4:\u06f0\u06f0"},
        LocaleCase{"C",           "-2.16", "2017-06-26 17:04:00"}),
    [](const auto& info) {
        std::string name(info.param.locale);
        return name.substr(0, name.find('.'));
    });
// clang-format on

// The user's own locale, read per category from the environment. Each case sets the four
// variables (unset where not named) for the formatter made under them.
struct EnvironmentCase {
    const char* name;
    std::map<std::string, std::string> variables;
    const char* fixed;  // 1234.5
    const char* date;   // 1498496640
};

class FromTheEnvironment : public ::testing::TestWithParam<EnvironmentCase> {
protected:
    static constexpr const char* kVariables[] = {"LC_ALL", "LC_NUMERIC", "LC_TIME", "LANG"};
    void SetUp() override
    {
        for (const char* v : kVariables) {
            if (const char* was = std::getenv(v)) saved_[v] = was;
            ::unsetenv(v);
        }
    }
    void TearDown() override
    {
        for (const char* v : kVariables) {
            ::unsetenv(v);
            if (saved_.count(v)) ::setenv(v, saved_[v].c_str(), 1);
        }
    }

private:
    std::map<std::string, std::string> saved_;
};

TEST_P(FromTheEnvironment, NumbersAndDatesByTheirOwnCategory)
{
    for (const auto& [variable, value] : GetParam().variables) ::setenv(variable.c_str(), value.c_str(), 1);
    const ValueFormatter f;
    ChannelStore store;
    EXPECT_EQ(f.text(962, 1234.5, store), GetParam().fixed);
    EXPECT_EQ(f.text(892, 1498496640, store), GetParam().date);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, FromTheEnvironment,
    ::testing::Values(
        EnvironmentCase{"nothing_set", {}, "1234.50", "2017-06-26 17:04:00"},
        EnvironmentCase{"lang_c_time_german", {{"LANG", "C.UTF-8"}, {"LC_TIME", "de_DE.UTF-8"}},
                        "1234.50", "26.06.17 17:04:00"},
        EnvironmentCase{"lang_german_time_c", {{"LANG", "de_DE.UTF-8"}, {"LC_TIME", "C"}},
                        "1234,50", "2017-06-26 17:04:00"},
        EnvironmentCase{"lang_posix_numbers_german", {{"LANG", "POSIX"}, {"LC_NUMERIC", "de_DE.UTF-8"}},
                        "1234,50", "2017-06-26 17:04:00"},
        EnvironmentCase{"lang_posix_time_korean", {{"LANG", "POSIX"}, {"LC_TIME", "ko_KR.UTF-8"}},
                        "1234.50", "17. 6. 26. \uc624\ud6c4 5\uc2dc 4\ubd84 0\ucd08"},
        EnvironmentCase{"lc_all_over_the_rest",
                        {{"LC_ALL", "de_DE.UTF-8"}, {"LC_NUMERIC", "C"}, {"LC_TIME", "en_US.UTF-8"}, {"LANG", "C"}},
                        "1234,50", "26.06.17 17:04:00"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// The TLM report is 8-bit: Latin-1 characters stay, an Arabic separator becomes ".".
TEST(ValueFormat, ReportTextInLatin1)
{
    ChannelStore store;
    const ValueFormatter arabic{"ar_EG"}, swedish{"sv_SE"};
    EXPECT_EQ(arabic.reportText(*arabic.text(300, -2.16, store)), "-2.16");
    EXPECT_EQ(swedish.reportText(*swedish.text(300, -2.16, store)), "-2,16");
    // U+00B0 is one Latin-1 byte; U+C2DC is neither Latin-1 nor a separator.
    EXPECT_EQ(swedish.reportText("\u00b0C"), std::string("\xb0") + "C");
    EXPECT_EQ(arabic.reportText("5\uc2dc"), "5?");
}

}  // namespace

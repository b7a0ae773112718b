// A station recording for months: one capture per UTC day (or hour), named by a pattern.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <ostream>

#include "CaptureRecorder.h"
#include "FileSizeLimit.h"
#include "TestFrames.h"
#include "intake/KissEncoder.h"

using namespace corvane;
using namespace corvane::testing;
using namespace std::chrono_literals;

namespace {

// gtest prints a test parameter through a PrintTo found beside its type, so any case struct with a
// name field shows as that name in failure output rather than as raw bytes.
template <class Case>
requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The timestamp frame a TNC's frame received at this UTC time gets.
Bytes stampAt(const std::string& time)
{
    // The stamp frame is the byte 0x09 followed by the 19 characters of the time, 20 bytes in all;
    // with the FENDs the recorder puts around it, it takes 22 bytes on disk.
    const std::string frame = "\x09" + time;
    return Bytes(frame.begin(), frame.end());
}

// With k from 1 to 7, as used here, no byte needs escaping, so each data frame is 3 bytes, or 5 on
// disk with its FENDs.
Bytes dataFrame(std::uint8_t k) { return {0x00, k, 0x55}; }

// The recorder picks the file for the pair from the time in its stamp frame, not from the clock or
// from the time given to open: these 2017 stamps name 2017 files.
void append(CaptureRecorder& r, const std::string& time, std::uint8_t k)
{
    const Bytes s = stampAt(time);
    const Bytes d = dataFrame(k);
    r.append({s, d});
}

std::vector<Bytes> readBack(const std::filesystem::path& path)
{
    // The whole file is split into its KISS frames, FENDs removed, so it compares directly with
    // the list that pairs builds.
    const std::string s = readFile(path.string());
    return splitKiss(Bytes(s.begin(), s.end()));
}

std::vector<Bytes> pairs(std::initializer_list<std::pair<const char*, std::uint8_t>> ps)
{
    std::vector<Bytes> out;
    for (const auto& [time, k] : ps) {
        out.push_back(stampAt(time));
        out.push_back(dataFrame(k));
    }
    return out;
}

// 2017-06-26 23:59:58 UTC: 1498521598 seconds after 1970.
const ReceiveTime kBeforeMidnight{std::chrono::seconds(1498521598)};

// ---------------------------------------------------------------- names

struct NameCase {
    const char* name;
    std::string pattern;
    std::string stamp;
    std::string file;
};

class PatternName : public ::testing::TestWithParam<NameCase> {};

// A valid pattern passes both checks and names its file from the stamp's fields: for
// pass-%FT%H.kss at 07:30:00 on 2017-06-26, %F gives 2017-06-26 and %H gives 07, so
// pass-2017-06-26T07.kss.
TEST_P(PatternName, NamesTheFileOfTheReceiveTime)
{
    const NameCase& c = GetParam();
    EXPECT_TRUE(isCapturePattern(c.pattern));
    EXPECT_EQ(capturePatternProblem(c.pattern), "");
    EXPECT_EQ(captureNameFor(c.pattern, c.stamp), c.file);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, PatternName, ::testing::Values(
    NameCase{"day",              "/v/corvane-%Y-%m-%d.kss", "2017-06-26 23:59:59", "/v/corvane-2017-06-26.kss"},
    NameCase{"new_year",         "c-%Y-%m-%d.kss",          "2018-01-01 00:00:00", "c-2018-01-01.kss"},
    NameCase{"iso_date_and_hour", "pass-%FT%H.kss",         "2017-06-26 07:30:00", "pass-2017-06-26T07.kss"},
    NameCase{"literal_percent",  "d/100%%-%d.kss",          "2017-06-26 07:30:00", "d/100%-26.kss"},
    NameCase{"percent_in_folder_name_only_escaped", "a%%b/x-%m.kss", "2017-06-26 07:30:00", "a%b/x-06.kss"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct BadCase {
    const char* name;
    std::string pattern;
    std::string problem;
};

class BadPattern : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadPattern, IsRefusedWithTheReason)
{
    const BadCase& c = GetParam();
    EXPECT_EQ(capturePatternProblem(c.pattern), c.problem);
    // open refuses with the same text that capturePatternProblem returns, so the reason is the
    // same either way.
    CaptureRecorder r;
    const RecorderOpenResult opened = r.open(c.pattern, kBeforeMidnight);
    EXPECT_FALSE(opened.ok);
    EXPECT_EQ(opened.reason, c.problem);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, BadPattern, ::testing::Values(
    BadCase{"date_in_the_folder",  "/v/%Y/pass-%m-%d.kss", "a date pattern belongs in the file name, not in its folder"},
    BadCase{"day_of_year",         "/v/pass-%j.kss",       "%j is not a date conversion of a capture pattern (%Y %m %d %F %H %%)"},
    BadCase{"minutes",             "/v/pass-%M.kss",       "%M is not a date conversion of a capture pattern (%Y %m %d %F %H %%)"},
    BadCase{"lone_percent_at_end", "/v/pass-%",            "the pattern ends in a lone %"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(CapturePattern, PlainNameIsNoPattern)
{
    // A path with no conversion is a plain capture name: it is not a pattern, yet it has no
    // problem either, so an empty problem alone does not mean a pattern.
    EXPECT_FALSE(isCapturePattern("/var/lib/corvane/captures/pass.kss"));
    EXPECT_EQ(capturePatternProblem("/var/lib/corvane/captures/pass.kss"), "");
}

// ---------------------------------------------------------------- midnight

TEST(CapturePattern, MidnightUtcOfTheFramesStartsTheNextFileAndNoPairIsSplit)
{
    TempDir dir;
    const std::string pattern = (dir.path() / "corvane-%Y-%m-%d.kss").string();
    CaptureRecorder r;
    // open names the first file from kBeforeMidnight, 23:59:58 on the 26th, so it is
    // corvane-2017-06-26.kss.
    ASSERT_TRUE(r.open(pattern, kBeforeMidnight).ok);
    // Today's file is there from the start, empty, for the run to read.
    const auto day1 = dir.path() / "corvane-2017-06-26.kss";
    const auto day2 = dir.path() / "corvane-2017-06-27.kss";
    EXPECT_EQ(r.path(), day1.string());
    EXPECT_TRUE(std::filesystem::exists(day1));
    append(r, "2017-06-26 23:59:58", 1);
    append(r, "2017-06-26 23:59:59", 2);
    EXPECT_FALSE(std::filesystem::exists(day2));  // no file before its first pair
    // The first stamp of the 27th switches files before its pair is written, so no pair spans two
    // files.
    append(r, "2017-06-27 00:00:00", 3);
    EXPECT_EQ(r.path(), day2.string());
    append(r, "2017-06-27 00:00:01", 4);
    EXPECT_TRUE(r.close());
    // pairsWritten counts over every file of the run: 2 + 2.
    EXPECT_EQ(r.pairsWritten(), 4u);
    EXPECT_EQ(readBack(day1), pairs({{"2017-06-26 23:59:58", 1}, {"2017-06-26 23:59:59", 2}}));
    EXPECT_EQ(readBack(day2), pairs({{"2017-06-27 00:00:00", 3}, {"2017-06-27 00:00:01", 4}}));
    // Each file is whole pairs only: 2 x (22-byte stamp frame + 5-byte data frame).
    EXPECT_EQ(std::filesystem::file_size(day1), 2u * (22 + 5));
    EXPECT_EQ(std::filesystem::file_size(day2), 2u * (22 + 5));
}

TEST(CapturePattern, FirstFrameOfANewDayAfterAQuietStartGoesToItsOwnDay)
{
    // Opened late on the 26th, the first frame comes on the 28th: the 26th keeps its
    // (empty) file, the 27th gets none, the frame goes to the 28th.
    TempDir dir;
    CaptureRecorder r;
    // %F stands for the full date, so this opens c-2017-06-26.kss.
    ASSERT_TRUE(r.open((dir.path() / "c-%F.kss").string(), kBeforeMidnight).ok);
    append(r, "2017-06-28 10:00:00", 7);
    EXPECT_TRUE(r.close());
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "c-2017-06-26.kss"), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "c-2017-06-27.kss"));
    EXPECT_EQ(readBack(dir.path() / "c-2017-06-28.kss"), pairs({{"2017-06-28 10:00:00", 7}}));
}

TEST(CapturePattern, NextDaysFileThatCannotBeRecordedIntoIsSaidAndItsPairsWait)
{
    TempDir dir;
    const std::string other = dir.write("other.kss", {0xC0, 0x00, 0x01, 0xC0});
    const auto day2 = dir.path() / "corvane-2017-06-27.kss";
    // A symbolic link stands where the next day's file goes, pointing at other.kss.
    std::filesystem::create_symlink(other, day2);
    std::vector<std::string> failures;
    std::vector<std::uint64_t> resumes;
    RecorderOptions options;
    // A zero retry interval makes every append try the waiting pairs again at once.
    options.retryInterval = 0ms;
    // The first hook gets the reason for a failure, the second gets the count of pairs lost when
    // writing resumes.
    CaptureRecorder r({[&](const std::string& reason) { failures.push_back(reason); },
                       [&](std::uint64_t lost) { resumes.push_back(lost); }},
                      options);
    ASSERT_TRUE(r.open((dir.path() / "corvane-%Y-%m-%d.kss").string(), kBeforeMidnight).ok);
    append(r, "2017-06-26 23:59:59", 1);
    // Switching to the link's name fails, so this pair and the next wait; they do not go into the
    // 26th's file.
    append(r, "2017-06-27 00:00:00", 2);
    append(r, "2017-06-27 00:00:01", 3);
    // One failure report for two refused pairs, with the file's path before the reason.
    EXPECT_EQ(failures, (std::vector<std::string>{day2.string() + ": it is a symbolic link"}));
    EXPECT_EQ(r.pairsWaiting(), 2u);
    // The link's target is byte for byte as written, so nothing went through the link.
    EXPECT_EQ(readFile(other), std::string("\xC0\x00\x01\xC0", 4));  // the link's target untouched

    std::filesystem::remove(day2);
    append(r, "2017-06-27 00:00:02", 4);
    // Writing resumed with no pair lost, since every refused pair waited.
    EXPECT_EQ(resumes, (std::vector<std::uint64_t>{0}));
    EXPECT_TRUE(r.close());
    EXPECT_EQ(readBack(dir.path() / "corvane-2017-06-26.kss"), pairs({{"2017-06-26 23:59:59", 1}}));
    // The two waiting pairs come first, in order, then the pair that found the file writable.
    EXPECT_EQ(readBack(day2),
              pairs({{"2017-06-27 00:00:00", 2}, {"2017-06-27 00:00:01", 3}, {"2017-06-27 00:00:02", 4}}));
}

TEST(CapturePattern, PairsWaitingForAFullDiskAtMidnightAreKeptInTheNextFile)
{
    TempDir dir;
    RecorderOptions options;
    options.retryInterval = 0ms;
    CaptureRecorder r({}, options);
    ASSERT_TRUE(r.open((dir.path() / "c-%F.kss").string(), kBeforeMidnight).ok);
    append(r, "2017-06-26 23:59:58", 1);
    append(r, "2017-06-26 23:59:59", 2);
    {
        // Two pairs of 27 bytes fill the first file up to the limit; the third waits.
        FileSizeLimit full(2 * 27);
        // Another 27 bytes would take the file from 54 to 81 bytes, past the limit.
        append(r, "2017-06-26 23:59:59", 3);
        EXPECT_EQ(r.pairsWaiting(), 1u);
        // The new day's file has room for two pairs: the waiting one, then its own.
        append(r, "2017-06-27 00:00:00", 4);
        // The waiting pair goes into the 27th's file even though it is stamped the 26th, because
        // it is written only when that file is opened.
        EXPECT_EQ(r.pairsWaiting(), 0u);
    }
    EXPECT_TRUE(r.close());
    // The limit delayed a pair but lost none.
    EXPECT_EQ(r.pairsLost(), 0u);
    EXPECT_EQ(readBack(dir.path() / "c-2017-06-26.kss"),
              pairs({{"2017-06-26 23:59:58", 1}, {"2017-06-26 23:59:59", 2}}));
    // The 27th's file starts with a pair stamped on the 26th.
    EXPECT_EQ(readBack(dir.path() / "c-2017-06-27.kss"),
              pairs({{"2017-06-26 23:59:59", 3}, {"2017-06-27 00:00:00", 4}}));
}

}  // namespace

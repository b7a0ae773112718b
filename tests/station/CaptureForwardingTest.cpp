// Captures forwarded frame by frame: which data frames go out, with which time and port, and
// which are held back, as a session reading the files hands them on.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "CaptureForwarding.h"
#include "TestFrames.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

struct TimeCase {
    const char* name;
    Bytes frame;
    std::optional<std::int64_t> ms;
};

// clang-format off
const TimeCase kTimeCases[] = {
    {"whole",                    timestampFrame("2017-06-26 16:00:09"),    1498492809000},
    {"bytes_after_the_text",     timestampFrame("2017-06-26 16:00:09XYZ"), 1498492809000},
    {"leap_day",                 timestampFrame("2016-02-29 23:59:59"),    1456790399000},
    {"first_second_of_1970",     timestampFrame("1970-01-01 00:00:00"),    0},
    {"one_character_short",      timestampFrame("2017-06-26 16:00:0"),     std::nullopt},
    {"type_byte_alone",          Bytes{9},                                 std::nullopt},
    {"day_february_lacks",       timestampFrame("2017-02-29 00:00:00"),    std::nullopt},
    {"blank_for_a_digit",        timestampFrame("2017-06-26 16: 0:09"),    std::nullopt},
    {"iso_separator",            timestampFrame("2017-06-26T16:00:09"),    std::nullopt},
    {"binary",                   Bytes{9, 0, 0xFF, 0xC0, 0xDB, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, std::nullopt},
};
// clang-format on

class TimestampFrameTime : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimestampFrameTime, IsReadAsUtcOrNotAtAll)
{
    CaptureFrameTimes times;
    times.beginFile();
    times.timestampFrame(GetParam().frame);
    EXPECT_EQ(times.utcMs(), GetParam().ms);
}

INSTANTIATE_TEST_SUITE_P(Frames, TimestampFrameTime, ::testing::ValuesIn(kTimeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TimestampFrameTime, AnUnreadableOneEndsTheTimeOfTheOneBefore)
{
    CaptureFrameTimes times;
    times.timestampFrame(timestampFrame("2017-06-26 16:00:09"));
    times.timestampFrame(timestampFrame("2017-06-26"));
    EXPECT_EQ(times.utcMs(), std::nullopt);
}

TEST(TimestampFrameTime, DoesNotCarryOverIntoTheNextFile)
{
    CaptureFrameTimes times;
    times.timestampFrame(timestampFrame("2017-06-26 16:00:09"));
    times.beginFile();
    EXPECT_EQ(times.utcMs(), std::nullopt);
}

struct Sent {
    Bytes frame;
    std::int64_t ms;
    std::optional<int> port;
    bool operator==(const Sent&) const = default;
};

// Two captures as a station may have them: timestamp frames missing, short or unreadable,
// KISS commands among the frames, a data frame on another port, and a file that begins with
// a data frame, which the reader stamps with the last time of the file before.
struct TwoFiles {
    TempDir dir;
    Bytes a = dataFrame(5, 1, {1}), b = dataFrame(5, 2, {2}), c = dataFrame(5, 3, {3}), e = dataFrame(5, 5, {5}),
          f = dataFrame(5, 6, {6, 0xC0, 0xDB});
    Bytes d = [] {
        Bytes frame = dataFrame(5, 4, {4});
        frame[0] = 0x30;  // port 3
        return frame;
    }();
    std::vector<std::string> paths;

    TwoFiles()
    {
        const Bytes txDelay{0x01, 0x28};
        const Bytes portCommand = [&] {
            Bytes frame = dataFrame(5, 7, {7});
            frame[0] = 0x16;
            return frame;
        }();
        paths.push_back(
            dir.write("a.kss", capture({timestampFrame("2017-06-26 16:00:09"), a, b, timestampFrame("2017-06-26"), c,
                                        timestampFrame("2017-06-26 16:00:12"), txDelay, d, Bytes{0x00}, portCommand})));
        paths.push_back(dir.write("b.kss", capture({e, timestampFrame("2017-06-26 16:01:00"), f})));
        paths.push_back((dir.path() / "c-missing.kss").string());
    }
};

TEST(CaptureForwarding, EachDataFrameWithTheTimeOfItsOwnFilesTimestampFrame)
{
    TwoFiles files;
    std::vector<Sent> sent;
    CaptureForwarding forwarding([&](const SidsRecord& r) {
        sent.push_back({r.frame, r.receivedMs, r.tncPort});
        return true;
    });
    Session session;
    session.setLogEnabled(false);
    session.setHooks(&forwarding);
    session.openFiles(files.paths);
    session.setHooks(nullptr);

    auto body = [](const Bytes& frame) { return Bytes(frame.begin() + 1, frame.end()); };
    const std::vector<Sent> expected = {
        {body(files.a), 1498492809000, 0},
        {body(files.b), 1498492809000, 0},  // no timestamp frame of its own: the one before it
        {body(files.d), 1498492812000, 3},
        {body(files.f), 1498492860000, 0},
    };
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(forwarding.counts().spooled, 4);
    EXPECT_EQ(forwarding.counts().untimed, 2);  // c after a short timestamp frame, e before b.kss's first
    EXPECT_EQ(forwarding.counts().notData, 3);  // the TXDELAY command, the one-byte frame, the port command
    EXPECT_EQ(forwarding.counts().unspooled, 0);
    ASSERT_EQ(forwarding.openErrors().size(), 1);
    EXPECT_TRUE(forwarding.openErrors()[0].startsWith(QString::fromStdString(files.paths[2]) + QStringLiteral(": ")));
    // The session itself read all of them, e in b.kss stamped with a.kss's last time.
    EXPECT_EQ(session.summary().dataFrames, 9);
}

TEST(CaptureForwarding, RecordsTheSpoolRefusesAreCountedApart)
{
    TwoFiles files;
    int offered = 0;
    CaptureForwarding forwarding([&](const SidsRecord&) { return ++offered % 2 == 0; });
    Session session;
    session.setHooks(&forwarding);
    session.openFiles(files.paths);
    session.setHooks(nullptr);
    EXPECT_EQ(offered, 4);
    EXPECT_EQ(forwarding.counts().spooled, 2);
    EXPECT_EQ(forwarding.counts().unspooled, 2);
}

}  // namespace

// Stopped by its front-end: the frames handed on before the stop stay spooled, none after it
// goes out, and the files after it are not read. Two captures of 600 timed data frames each;
// the check between frames comes after every 256th data frame of the run.
struct StopCase {
    const char* name;
    int stopAtBetween;  // the check between frames that says stop (0: none does)
    int stopAtFile;     // the file whose beginning says stop (0: none does)
    std::int64_t spooled;
    int filesBegun;
};

// clang-format off
const StopCase kStopCases[] = {
    {"never",                  0, 0, 1200, 2},
    {"at_the_first_check",     1, 0,  255, 1},  // frame 256 is the one the check stops
    {"in_the_second_file",     3, 0,  767, 2},  // frames 1..600 of a, 1..167 of b
    {"before_the_second_file", 0, 2,  600, 2},
    {"before_the_first_file",  0, 1,    0, 1},
};
// clang-format on

class CaptureForwardingStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(CaptureForwardingStop, KeepsWhatWasSpooledAndSendsNothingAfter)
{
    TempDir dir;
    std::vector<std::string> paths;
    for (const char* name : {"a.kss", "b.kss"}) {
        Bytes file;
        for (int i = 0; i < 600; ++i) {
            const Bytes pair =
                capture({timestampFrame("2017-06-26 16:00:09"),
                         dataFrame(5, 1, {static_cast<std::uint8_t>(i & 0xFF), static_cast<std::uint8_t>(i >> 8)})});
            file.insert(file.end(), pair.begin(), pair.end());
        }
        paths.push_back(dir.write(name, file));
    }
    const StopCase& c = GetParam();
    int checks = 0, filesBegun = 0;
    std::int64_t offered = 0;
    CaptureForwarding::Progress progress;
    progress.between = [&] { return ++checks != c.stopAtBetween; };
    progress.fileBegins = [&] { return ++filesBegun != c.stopAtFile; };
    progress.pieceRead = [](std::int64_t done, std::int64_t size) { return done <= size; };
    CaptureForwarding forwarding(
        [&](const SidsRecord&) {
            ++offered;
            return true;
        },
        progress);
    Session session;
    session.setLogEnabled(false);
    session.setHooks(&forwarding);
    session.openFiles(paths);
    session.setHooks(nullptr);
    EXPECT_EQ(offered, c.spooled);
    EXPECT_EQ(forwarding.counts().spooled, c.spooled);
    EXPECT_EQ(filesBegun, c.filesBegun);
    EXPECT_EQ(forwarding.stopped(), c.stopAtBetween != 0 || c.stopAtFile != 0);
}

INSTANTIATE_TEST_SUITE_P(Runs, CaptureForwardingStop, ::testing::ValuesIn(kStopCases),
                         [](const auto& info) { return std::string(info.param.name); });

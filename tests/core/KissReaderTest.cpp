/*
 * Checks KISS framing (FEND 0xC0, FESC 0xDB, TFEND 0xDC, TFESC 0xDD), both through splitKiss on a
 * whole stream and through KissDeframer fed one byte at a time, plus one-pass unescaping. It also
 * reads capture files through Session::ReadCaptureFile and checks its errno reporting. Finally it
 * checks how FrameState keeps long frames and lets short frames reuse bytes left by earlier ones.
 */
#include <gtest/gtest.h>

#include "Session.h"
#include "TestFrames.h"
#include "intake/KissDeframer.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

// One framing case: name becomes the test-name suffix, stream is the raw input, and frames are the
// unescaped frames expected, in order.
struct FramingCase {
    const char* name;
    Bytes stream;
    std::vector<Bytes> frames;
};

class Framing : public ::testing::TestWithParam<FramingCase> {};

TEST_P(Framing, SplitsAndUnescapesAsSent)
{
    const FramingCase& c = GetParam();
    EXPECT_EQ(splitKiss(c.stream), c.frames);
    // The same stream fed a byte at a time: chunk borders must not matter.
    std::vector<Bytes> piecewise;
    KissDeframer d;
    // Each frame is copied out of its span into piecewise, so the results can be compared with
    // splitKiss after the deframer has moved on.
    auto keep = [&](std::span<const std::uint8_t> f) { piecewise.emplace_back(f.begin(), f.end()); };
    for (std::uint8_t b : c.stream) d.feed(std::span<const std::uint8_t>(&b, 1), keep);
    // finish must come last: it hands over a frame still open when the stream ends, as the cases
    // without a closing FEND expect.
    d.finish(keep);
    EXPECT_EQ(piecewise, c.frames);
}

// The cases expect these rules. A FEND outside a frame opens one, and the FEND that closes it does
// not open the next. Data bytes outside a frame are junk, and the FEND that ends a run of junk
// opens nothing; only the FEND after it does. Empty frames are dropped. For example, C0 1 C0 2 C0
// C0 3 C0 gives {1}, then junk 2, an empty frame, then {3}.
INSTANTIATE_TEST_SUITE_P(
    Cases, Framing,
    ::testing::Values(
        FramingCase{"two_frames", {0xC0, 1, 2, 0xC0, 0xC0, 3, 0xC0}, {{1, 2}, {3}}},
        FramingCase{"single_fend_between_frames_drops_the_second", {0xC0, 1, 0xC0, 2, 0xC0, 0xC0, 3, 0xC0}, {{1}, {3}}},
        FramingCase{"junk_before_first_fend_takes_the_next_frame_with_it", {7, 7, 0xC0, 1, 0xC0, 0xC0, 2, 0xC0}, {{2}}},
        FramingCase{"empty_frame_ignored", {0xC0, 0xC0, 0xC0, 5, 0xC0}, {{5}}},
        FramingCase{"extra_fend_pair_turns_next_frame_into_junk", {0xC0, 1, 0xC0, 0xC0, 0xC0, 2, 0xC0}, {{1}}},
        FramingCase{"last_frame_without_closing_fend", {0xC0, 1, 2, 3}, {{1, 2, 3}}},
        FramingCase{"escaped_fend", {0xC0, 0xDB, 0xDC, 0xC0}, {{0xC0}}},
        FramingCase{"escaped_fesc", {0xC0, 0xDB, 0xDD, 0xC0}, {{0xDB}}},
        FramingCase{"escape_then_plain_tfend", {0xC0, 0xDB, 0xDD, 0xDC, 0xC0}, {{0xDB, 0xDC}}},
        FramingCase{"fesc_before_other_byte_stays", {0xC0, 0xDB, 0x41, 0xC0}, {{0xDB, 0x41}}},
        FramingCase{"fesc_fesc_tfend_keeps_both_fescs", {0xC0, 0xDB, 0xDB, 0xDC, 0xC0}, {{0xDB, 0xDB, 0xDC}}},
        FramingCase{"fesc_at_frame_end", {0xC0, 1, 0xDB, 0xC0}, {{1, 0xDB}}},
        FramingCase{"fesc_at_file_end", {0xC0, 1, 0xDB}, {{1, 0xDB}}},
        FramingCase{"zero_bytes_are_data", {0xC0, 0, 0, 0xC0}, {{0, 0}}},
        FramingCase{"only_fends", {0xC0, 0xC0, 0xC0, 0xC0}, {}},
        FramingCase{"empty", {}, {}},
        FramingCase{"junk_only", {1, 2, 3}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Unescape, OnePassLeftToRight)
{
    // FESC takes the byte after it: DC gives C0, DD gives DB, and any other byte keeps both bytes.
    // A lone FESC at the end stays. Output is never scanned again.
    EXPECT_EQ(unescapeKiss(Bytes{0xDB, 0xDC, 0xDB, 0xDD, 0xDB, 0x41, 0xDB}), (Bytes{0xC0, 0xDB, 0xDB, 0x41, 0xDB}));
}

TEST(ReadCaptureFile, TimestampThenDataFrame)
{
    TempDir dir;
    Bytes data = dataFrame(0, 0);
    data.push_back(0);  // 21 bytes
    // The 21-byte data frame is one byte longer than the 20-byte default, so FrameLength shows
    // that the last frame read sets it.
    const auto path = dir.write("a.kss", capture({timestampFrame("2017-06-26 16:24:00"), data}));
    Session s;
    ASSERT_TRUE(s.ReadCaptureFile(path).ok);
    EXPECT_EQ(s.frame.FrameTimestamp.view(), "2017-06-26 16:24:00");
    EXPECT_EQ(s.frame.FrameCount, 1);
    EXPECT_EQ(s.frame.FrameLength, 21);
    EXPECT_EQ(s.log.size(), 1u);
}

TEST(ReadCaptureFile, EmptyFileChangesNothing)
{
    TempDir dir;
    Session s;
    s.handleFrame(timestampFrame("2017-06-26 16:24:00"));
    const auto path = dir.write("empty.kss", {});
    ASSERT_TRUE(s.ReadCaptureFile(path).ok);
    // FrameLength 20 and the stamp are left over from the timestamp frame handled before the empty
    // file was read.
    EXPECT_EQ(s.frame.FrameLength, 20);
    EXPECT_EQ(s.frame.FrameCount, 0);
    EXPECT_EQ(s.frame.FrameTimestamp.view(), "2017-06-26 16:24:00");
}

TEST(ReadCaptureFile, MissingFileAndFolderReportTheSystemsReason)
{
    TempDir dir;
    Session s;
    const ReadResult missing = s.ReadCaptureFile((dir.path() / "nope.kss").string());
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, ENOENT);
    // A failed open returns ok false, the errno, and the system's text for it. A folder fails with
    // EISDIR rather than reading as empty.
    EXPECT_EQ(missing.description, "No such file or directory");
    const ReadResult folder = s.ReadCaptureFile(dir.path().string());
    EXPECT_FALSE(folder.ok);
    EXPECT_EQ(folder.error, EISDIR);
}

TEST(FrameState, LongFrameKeepsFirst512BytesAndFullHexLine)
{
    Session s;
    Bytes f(600);
    // Bytes hold 1 to 600 (wrapping past 255), with the first byte forced to 0 so the frame counts
    // as data.
    for (std::size_t i = 0; i < f.size(); ++i) f[i] = static_cast<std::uint8_t>(i + 1);
    f[0] = 0;
    s.handleFrame(f);
    EXPECT_EQ(s.frame.FrameLength, 600);
    // Only the first 512 bytes are kept and at() counts from 1, so position 512 holds f[511]. The
    // hex line still covers all 599 bytes after the first.
    EXPECT_EQ(s.frame.at(512), f[511]);
    EXPECT_EQ(s.frame.HexLine().size(), 599u * 3);
    EXPECT_EQ(s.log.hexLine(0).size(), 599u * 3);
}

TEST(FrameState, ShortFramesReadWhatEarlierFramesLeft)
{
    Session s;
    s.handleFrame(timestampFrame("2017-06-26 16:24:00"));
    // A 5-byte timestamp frame takes positions 6 to 20 from the frame before.
    s.handleFrame(Bytes{9, 'X', 'Y', 'Z', 'W'});
    EXPECT_EQ(s.frame.FrameTimestamp.view(), "XYZW-06-26 16:24:00");
    // A one-byte data frame: its IDs are the stale bytes at 18 and 19, its hex line empty.
    s.handleFrame(dataFrame(5, 204, {3, 0}));
    // The stale IDs left at 18 and 19 are again 5 and 204, so this frame records into channel 895
    // a second time.
    s.handleFrame(Bytes{0});
    EXPECT_EQ(s.store[895].Count, 2);
    EXPECT_EQ(s.log.hexLine(1), "");
    EXPECT_EQ(s.log.summaryLine(1).substr(0, 4), "2   ");
}

TEST(FrameState, TimestampSurvivesResetAndStampsEarlyFramesOfNextFile)
{
    Session s;
    s.handleFrame(timestampFrame("2017-06-26 16:24:00"));
    s.ResetSession();
    s.handleFrame(dataFrame(5, 204, {1, 0}));
    // The timestamp is not cleared by ResetSession, and stamp() counts records from 1.
    EXPECT_EQ(s.store[895].stamp(1).view(), "2017-06-26 16:24:00");
}

}  // namespace

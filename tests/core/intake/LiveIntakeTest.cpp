/*
 * Tests LiveIntake, which takes a live KISS stream in chunks, each with the time it was received.
 * It hands on each data frame paired with a timestamp frame built from that time. Collector wraps
 * an intake so every stamp and data pair is kept, and tests then check the frames, the counters
 * and the bytes still buffered. The sections cover the stamp text, framing however the stream is
 * cut, the one mebibyte frame limit, and what connectionLost does to a frame in progress. Frames
 * whose type byte has a nonzero low nibble are counted and dropped as non-data.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "TestFrames.h"
#include "base/Text.h"
#include "intake/KissDeframer.h"
#include "intake/KissEncoder.h"
#include "intake/LiveIntake.h"

using namespace corvane;
using corvane::testing::Bytes;
using corvane::testing::escapeRichFrame;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

// Cases print as their names, so that test lists (and ctest) show what a case is.
template <class Case>
requires requires(const Case& c) { c.name; }
// The requires clause limits this overload to case structs with a name member, and
// argument-dependent lookup lets googletest find it for them.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Builds a receive time from Unix seconds plus milliseconds, converted to ReceiveTime's own tick;
// at(1498492800, 700) is 16:00:00.7 UTC.
ReceiveTime at(std::int64_t unixSeconds, int millis = 0)
{
    return ReceiveTime(std::chrono::duration_cast<ReceiveTime::duration>(seconds(unixSeconds) + milliseconds(millis)));
}

// 2017-06-26 16:00:00 UTC.
const ReceiveTime kPass = at(1498492800);

struct Received {
    // Holds raw bytes, 0x09 type byte first, so it compares directly with stampFrame().
    std::string stamp;  // the timestamp frame, type byte included
    Bytes data;
    // The defaulted == lets EXPECT_EQ compare whole pairs.
    bool operator==(const Received&) const = default;
};

// Collects what an intake hands on.
struct Collector {
    // Declared before intake, so it is built first and already exists when the intake's callback
    // pushes into it.
    std::vector<Received> pairs;
    LiveIntake intake;
    explicit Collector(std::size_t limit = LiveIntake::kDefaultFrameLimit)
        : intake(
              [this](const StampedFrame& p) {
                  // Copies both parts out of the StampedFrame when the callback runs.
                  pairs.push_back({std::string(p.stamp.begin(), p.stamp.end()), Bytes(p.data.begin(), p.data.end())});
              },
              limit)
    {
    }
    // Defaults to kPass, so unless a test passes a time, every stamp reads 2017-06-26 16:00:00.
    void feed(const Bytes& bytes, ReceiveTime t = kPass) { intake.feed(bytes, t); }
    // The data frames alone, stamps dropped, in the order they were handed on.
    std::vector<Bytes> frames() const
    {
        std::vector<Bytes> out;
        for (const auto& p : pairs) out.push_back(p.data);
        return out;
    }
};

// The stamp frame's bytes: type byte 0x09, then the 19-character UTC text, 20 bytes in all.
std::string stampFrame(const char* text) { return std::string("\x09") + text; }

// ---------------------------------------------------------------- the stamp

struct StampCase {
    const char* name;
    std::int64_t unixSeconds;
    int millis;
    const char* text;
};

class StampTextTest : public ::testing::TestWithParam<StampCase> {};

// The time is truncated to the second, never rounded. 999 ms past 16:00:00 still reads 16:00:00,
// and -1 s plus 500 ms is -0.5 s, which reads 23:59:59 of the day before 1970, so truncation goes
// toward the earlier second.
TEST_P(StampTextTest, UtcSecondsCutNotRounded)
{
    const StampCase& c = GetParam();
    EXPECT_EQ(stampText(at(c.unixSeconds, c.millis)), c.text);
    // timestampFrameFor must give the same text behind the 0x09 type byte.
    const auto frame = timestampFrameFor(at(c.unixSeconds, c.millis));
    EXPECT_EQ(std::string(frame.begin(), frame.end()), stampFrame(c.text));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, StampTextTest, ::testing::Values(
    StampCase{"epoch",                 0,             0, "1970-01-01 00:00:00"},
    StampCase{"pass",                  1498492800,    0, "2017-06-26 16:00:00"},
    StampCase{"late_in_the_second",    1498492800,  999, "2017-06-26 16:00:00"},
    StampCase{"leap_day",              951868799,   500, "2000-02-29 23:59:59"},
    StampCase{"after_leap_day",        951868800,     0, "2000-03-01 00:00:00"},
    StampCase{"end_of_century",        4102444799,    0, "2099-12-31 23:59:59"},
    StampCase{"half_second_before_1970", -1,        500, "1969-12-31 23:59:59"},
    StampCase{"last_second_of_clock",  9223372036,    0, "2262-04-11 23:47:16"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(KissPort, HighNibbleOfTheTypeByte)
{
    // The port is the high nibble of the first byte: 0x00 gives 0.
    EXPECT_EQ(kissPort(Bytes{0x00, 0x41}), 0);
    EXPECT_EQ(kissPort(Bytes{0x10}), 1);
    EXPECT_EQ(kissPort(Bytes{0xF0, 0x00}), 15);
    // 0x5C gives 5; the low nibble (the command) plays no part.
    EXPECT_EQ(kissPort(Bytes{0x5C}), 5);
    // An empty frame has no type byte and reads as port 0.
    EXPECT_EQ(kissPort(Bytes{}), 0);
}

// ---------------------------------------------------------------- framing

struct StreamCase {
    const char* name;
    Bytes stream;
    // Only data frames; non-data ones show up in nonData.
    std::vector<Bytes> frames;  // data frames handed on, in order
    // Frames dropped because their type byte is not a data type.
    std::uint64_t nonData;
};

class StreamTest : public ::testing::TestWithParam<StreamCase> {};

// Prints frames as bracketed hex, so a failure shows which bytes differ.
std::string describe(const std::vector<Bytes>& frames)
{
    std::string s;
    for (const Bytes& f : frames) {
        s += '[';
        for (auto b : f) s += HexByte(b) + ' ';
        s += ']';
    }
    return s;
}

// Each stream is fed three ways: whole, split in two at every inner point, and one byte per chunk.
// All three must give the same frames and counts.
TEST_P(StreamTest, SameFramesHoweverTheStreamIsCut)
{
    const StreamCase& c = GetParam();
    auto check = [&](Collector& r, const std::string& how) {
        EXPECT_EQ(describe(r.frames()), describe(c.frames)) << how;
        EXPECT_EQ(r.intake.counters().dataFrames, c.frames.size()) << how;
        EXPECT_EQ(r.intake.counters().nonDataDropped, c.nonData) << how;
        // Every chunk is fed at kPass, so every stamp must be that time's text.
        for (const Received& p : r.pairs) EXPECT_EQ(p.stamp, stampFrame("2017-06-26 16:00:00")) << how;
    };
    {
        Collector r;
        r.feed(c.stream);
        check(r, "whole");
    }
    // Cuts run from 1 to size - 1, so each boundary inside the stream is tried once, including
    // inside escape pairs.
    for (std::size_t cut = 1; cut < c.stream.size(); ++cut) {
        Collector r;
        r.feed(Bytes(c.stream.begin(), c.stream.begin() + static_cast<std::ptrdiff_t>(cut)));
        r.feed(Bytes(c.stream.begin() + static_cast<std::ptrdiff_t>(cut), c.stream.end()));
        check(r, "cut at " + std::to_string(cut));
    }
    {
        Collector r;
        for (std::uint8_t b : c.stream) r.feed(Bytes{b});
        check(r, "a byte at a time");
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, StreamTest, ::testing::Values(
    StreamCase{"one_frame",               {0xC0, 0x00, 0x41, 0x42, 0xC0}, {{0x00, 0x41, 0x42}}, 0},
    StreamCase{"each_frame_its_own_fends", {0xC0, 0x00, 0x01, 0xC0, 0xC0, 0x00, 0x02, 0xC0}, {{0x00, 0x01}, {0x00, 0x02}}, 0},
    // KISS allows one FEND between two frames; a capture would lose the second one.
    StreamCase{"shared_fend",             {0xC0, 0x00, 0x01, 0xC0, 0x00, 0x02, 0xC0}, {{0x00, 0x01}, {0x00, 0x02}}, 0},
    StreamCase{"no_opening_fend_at_all",  {0x00, 0x01, 0xC0, 0x00, 0x02, 0xC0}, {{0x00, 0x02}}, 0},
    StreamCase{"junk_before_first_fend",  {0x41, 0x42, 0x43, 0xC0, 0x00, 0x01, 0xC0}, {{0x00, 0x01}}, 0},
    // Bytes between FENDs are a frame to KISS; this one's type byte 0x55 makes it no data frame.
    StreamCase{"junk_between_frames",     {0xC0, 0x00, 0x01, 0xC0, 0x55, 0x66, 0xC0, 0xC0, 0x00, 0x02, 0xC0}, {{0x00, 0x01}, {0x00, 0x02}}, 1},
    StreamCase{"escapes_inside",          {0xC0, 0x00, 0xDB, 0xDC, 0xDB, 0xDD, 0xC0}, {{0x00, 0xC0, 0xDB}}, 0},
    StreamCase{"bad_escape_keeps_both",   {0xC0, 0x00, 0xDB, 0x41, 0x07, 0xC0}, {{0x00, 0xDB, 0x41, 0x07}}, 0},
    StreamCase{"fesc_before_closing_fend", {0xC0, 0x00, 0x05, 0xDB, 0xC0}, {{0x00, 0x05, 0xDB}}, 0},
    StreamCase{"ports_in_high_nibble",    {0xC0, 0x10, 0x01, 0xC0, 0xC0, 0xF0, 0x02, 0xC0}, {{0x10, 0x01}, {0xF0, 0x02}}, 0},
    StreamCase{"kiss_commands_dropped",   {0xC0, 0x01, 0x32, 0xC0, 0xC0, 0x06, 0x01, 0xC0, 0xC0, 0xFF, 0xC0, 0xC0, 0x0C, 0x00, 0x07, 0xC0, 0xC0, 0x00, 0x09, 0xC0}, {{0x00, 0x09}}, 4},
    StreamCase{"type_9_from_tnc_dropped", {0xC0, 0x09, '2', '0', '9', '9', 0xC0, 0xC0, 0x19, 0x31, 0xC0, 0xC0, 0x00, 0x01, 0xC0}, {{0x00, 0x01}}, 2},
    StreamCase{"empty_frames_ignored",    {0xC0, 0xC0, 0xC0, 0xC0, 0x00, 0x01, 0xC0}, {{0x00, 0x01}}, 0},
    StreamCase{"one_byte_data_frame",     {0xC0, 0x00, 0xC0}, {{0x00}}, 0},
    StreamCase{"zero_bytes_are_data",     {0xC0, 0x00, 0x00, 0x00, 0xC0}, {{0x00, 0x00, 0x00}}, 0},
    StreamCase{"unclosed_frame_waits",    {0xC0, 0x00, 0x01, 0xC0, 0xC0, 0x00, 0x02}, {{0x00, 0x01}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(LiveIntake, StampIsTheTimeOfTheChunkThatCompletesTheFrame)
{
    // Frame B starts in the first chunk but ends in the second, so it takes the second chunk's
    // time.
    Collector r;
    // A whole, then the first half of B at 16:00:00.7; the rest of B and C a second later.
    r.feed({0xC0, 0x00, 0x0A, 0xC0, 0xC0, 0x00}, at(1498492800, 700));
    // Under truncation, 16:00:01.2 reads 16:00:01, and 16:00:00.7 in the first chunk reads
    // 16:00:00.
    r.feed({0x0B, 0xC0, 0xC0, 0x00, 0x0C, 0xC0}, at(1498492801, 200));
    ASSERT_EQ(r.pairs.size(), 3u);
    EXPECT_EQ(r.pairs[0], (Received{stampFrame("2017-06-26 16:00:00"), {0x00, 0x0A}}));
    EXPECT_EQ(r.pairs[1], (Received{stampFrame("2017-06-26 16:00:01"), {0x00, 0x0B}}));
    EXPECT_EQ(r.pairs[2], (Received{stampFrame("2017-06-26 16:00:01"), {0x00, 0x0C}}));
}

// The stamp and data pair, written out again as KISS, must read back as the same two frames.
TEST(LiveIntake, PairReadsBackAsTheCaptureReaderSeesIt)
{
    Collector r;
    r.feed({0xC0, 0x00, 0xDB, 0xDC, 0xDB, 0xDD, 0x41, 0xC0}, at(951868799));
    ASSERT_EQ(r.pairs.size(), 1u);
    std::string capture;
    // 0x09 and the digits need no escaping, so the stamp goes out as it stands.
    appendKissFrame(capture, Bytes(r.pairs[0].stamp.begin(), r.pairs[0].stamp.end()));
    appendKissFrame(capture, r.pairs[0].data);
    // 2 + 19 + 1 + 8 bytes: FEND and type byte, the 19-character stamp, the closing FEND, then C0
    // 00 DB DC DB DD 41 C0 for the data frame. The length is given because the 0x00 inside would
    // otherwise end the literal.
    EXPECT_EQ(capture, std::string("\xC0\x09"
                                   "2000-02-29 23:59:59"
                                   "\xC0\xC0\x00\xDB\xDC\xDB\xDD\x41\xC0",
                                   2 + 19 + 1 + 8));
    const Bytes bytes(capture.begin(), capture.end());
    const std::vector<Bytes> back = splitKiss(bytes);
    ASSERT_EQ(back.size(), 2u);
    // The data frame comes back unescaped: DB DC gives C0 and DB DD gives DB.
    EXPECT_EQ(back[1], (Bytes{0x00, 0xC0, 0xDB, 0x41}));
}

TEST(LiveIntake, EncodedFramesComeBackWholeInRandomChunks)
{
    // Frames rich in the bytes that need escaping, sent as a TNC sends them.
    std::mt19937 rng(12);
    std::vector<Bytes> sent;
    Bytes stream;
    for (int i = 0; i < 2000; ++i) {
        Bytes f = escapeRichFrame(rng, 300);
        // Any high nibble with a low nibble of 0, so every frame is a data frame on one of the 16
        // ports.
        f[0] = static_cast<std::uint8_t>((rng() % 16) << 4);  // data frames, any port
        appendKissFrame(stream, f);
        sent.push_back(std::move(f));
    }
    Collector r;
    for (std::size_t pos = 0; pos < stream.size();) {
        // Chunks of 1 to 1500 bytes, the last one cut to what remains.
        const std::size_t n = std::min<std::size_t>(1 + rng() % 1500, stream.size() - pos);
        r.feed(Bytes(stream.begin() + static_cast<std::ptrdiff_t>(pos),
                     stream.begin() + static_cast<std::ptrdiff_t>(pos + n)));
        pos += n;
    }
    EXPECT_TRUE(r.frames() == sent);
    // All 2000 frames are counted as data and none are dropped.
    EXPECT_EQ(r.intake.counters().dataFrames, 2000u);
}

// ---------------------------------------------------------------- the frame limit

Bytes frameOf(std::size_t length, std::uint8_t fill = 0x41, std::uint8_t type = 0x00)
{
    // Requires a length of at least 1, since the first byte is overwritten with the type.
    Bytes f(length, fill);
    f[0] = type;
    return f;
}

void feedInChunks(Collector& r, const Bytes& bytes, std::size_t chunk)
{
    // The last chunk holds the remainder; for example, 10 bytes in chunks of 4 go in as 4, 4 and
    // 2.
    for (std::size_t pos = 0; pos < bytes.size(); pos += chunk) {
        const std::size_t n = std::min(chunk, bytes.size() - pos);
        r.feed(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                     bytes.begin() + static_cast<std::ptrdiff_t>(pos + n)));
    }
}

struct LimitCase {
    const char* name;
    // Size before escaping; a fill of 0xC0 or 0xDB doubles it on the wire.
    std::size_t length;  // unescaped
    std::uint8_t fill;
    std::uint8_t type;
    bool kept;
    // Expected count of frames dropped for length.
    std::uint64_t oversized;
    std::uint64_t nonData;
};

class LimitTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(LimitTest, FramesUpToOneMebibyteAreKept)
{
    const LimitCase& c = GetParam();
    Bytes stream = encodeKiss(frameOf(c.length, c.fill, c.type));
    // A small data frame after the big one checks that the intake is back in step whatever
    // happened to the big one.
    appendKissFrame(stream, Bytes{0x00, 0x77});  // the next frame always comes through
    // Small chunks, larger chunks and the whole stream at once must all give the same counts.
    for (std::size_t chunk : {std::size_t{4096}, std::size_t{100000}, stream.size()}) {
        Collector r;
        feedInChunks(r, stream, chunk);
        SCOPED_TRACE("chunks of " + std::to_string(chunk));
        // The small frame always arrives, so two pairs when the big frame is kept, one when it is
        // dropped.
        ASSERT_EQ(r.pairs.size(), c.kept ? 2u : 1u);
        if (c.kept) {
            EXPECT_EQ(r.pairs[0].data.size(), c.length);
        }
        EXPECT_EQ(r.pairs.back().data, (Bytes{0x00, 0x77}));
        EXPECT_EQ(r.intake.counters().oversizedDropped, c.oversized);
        EXPECT_EQ(r.intake.counters().nonDataDropped, c.nonData);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, LimitTest, ::testing::Values(
    LimitCase{"exactly_1_MiB",            1048576, 0x41, 0x00, true,  0, 0},
    LimitCase{"one_byte_more",            1048577, 0x41, 0x00, false, 1, 0},
    // The limit counts the frame's own bytes, not the 2 MiB its escapes take on the wire.
    LimitCase{"1_MiB_all_escaped",        1048576, 0xC0, 0x00, true,  0, 0},
    LimitCase{"escaped_one_byte_more",    1048577, 0xDB, 0x00, false, 1, 0},
    // Counted as too long whatever its type, so that the count never depends on the chunks.
    LimitCase{"command_one_byte_more",    1048577, 0x41, 0x06, false, 1, 0},
    LimitCase{"command_within_limit",     1048576, 0x41, 0x06, false, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(LiveIntake, FrameThatNeverEndsIsCappedThenDroppedOnce)
{
    // 0xC0 0x00 opens a data frame, then 160 chunks of 64 KiB (10 MiB) follow with no closing
    // FEND.
    Collector r;
    r.feed({0xC0, 0x00});
    const Bytes noise(64 * 1024, 0x41);
    for (int i = 0; i < 160; ++i) {  // 10 MiB without a FEND
        r.feed(noise);
        // The buffer may pass 1 MiB by at most one 64 KiB chunk before the frame is cut off.
        ASSERT_LE(r.intake.bufferedBytes(), (1u << 20) + 64 * 1024) << "after " << i + 1 << " chunks";
    }
    // One dropped frame in all, not one for each chunk after the limit.
    EXPECT_EQ(r.intake.counters().oversizedDropped, 1u);
    EXPECT_EQ(r.intake.bufferedBytes(), 0u);
    // Its rest is junk up to the next FEND, which also opens the next frame.
    r.feed({0x41, 0x42, 0xC0, 0x00, 0x05, 0xC0});
    EXPECT_EQ(r.frames(), (std::vector<Bytes>{{0x00, 0x05}}));
    EXPECT_EQ(r.intake.counters().oversizedDropped, 1u);
}

TEST(LiveIntake, OneHugeChunkIsBoundedToo)
{
    // 8 MiB fed in a single call still hits the cap inside that call.
    Collector r;
    Bytes chunk{0xC0, 0x00};
    chunk.resize(8u << 20, 0x41);
    r.feed(chunk);
    EXPECT_LE(r.intake.bufferedBytes(), (1u << 20) + 64 * 1024);
    EXPECT_EQ(r.intake.counters().oversizedDropped, 1u);
}

// ---------------------------------------------------------------- the end of a connection

struct LostCase {
    const char* name;
    Bytes before;  // what came before the connection was lost
    std::vector<Bytes> frames;
    // Expected partialDropped count after connectionLost.
    std::uint64_t partial;
};

class ConnectionLostTest : public ::testing::TestWithParam<LostCase> {};

// After the connection ends, a frame still in progress is counted as partial and dropped, never
// handed on.
TEST_P(ConnectionLostTest, PartialFrameIsNeverHandedOn)
{
    const LostCase& c = GetParam();
    Collector r;
    r.feed(c.before);
    // Called between the two feeds, so the cut frame's state must not carry over into the next
    // stream.
    r.intake.connectionLost();
    EXPECT_EQ(r.intake.counters().partialDropped, c.partial);
    EXPECT_EQ(r.frames(), c.frames);
    // The next connection starts a new stream: its bytes before the first FEND are junk,
    // never the rest of the frame that was cut.
    r.feed({0x03, 0x04, 0xC0, 0x00, 0x0E, 0xC0});
    std::vector<Bytes> all = c.frames;
    all.push_back({0x00, 0x0E});
    EXPECT_EQ(r.frames(), all);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, ConnectionLostTest, ::testing::Values(
    LostCase{"in_the_middle_of_a_frame", {0xC0, 0x00, 0x01, 0xC0, 0xC0, 0x00, 0x02, 0x03}, {{0x00, 0x01}}, 1},
    LostCase{"after_an_escape",          {0xC0, 0x00, 0xDB}, {}, 1},
    LostCase{"between_frames",           {0xC0, 0x00, 0x01, 0xC0}, {{0x00, 0x01}}, 0},
    LostCase{"after_an_opening_fend",    {0xC0, 0x00, 0x01, 0xC0, 0xC0}, {{0x00, 0x01}}, 0},
    LostCase{"in_junk",                  {0x41, 0x42}, {}, 0},
    LostCase{"before_anything",          {}, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace

/*
 * Tests KISS deframing two ways, which must agree. splitKiss is given the whole stream, and a
 * KissDeframer is fed the same bytes one at a time and then finished. The cases fix how FEND
 * (0xC0) closes and opens frames: junk before the first FEND, single FENDs between frames and
 * empty frames. They also fix how FESC (0xDB) followed by TFEND (0xDC) or TFESC (0xDD) is undone,
 * and that a FESC before any other byte is kept as it stands.
 */
#include <gtest/gtest.h>

#include "intake/KissDeframer.h"

using namespace corvane;
using Bytes = std::vector<std::uint8_t>;

namespace {

struct FramingCase {
    const char* name;
    Bytes stream;
    // Expected frames in order, unescaped, with empty frames already left out.
    std::vector<Bytes> frames;
};

class Framing : public ::testing::TestWithParam<FramingCase> {};

TEST_P(Framing, SplitsAndUnescapesAsSent)
{
    const FramingCase& c = GetParam();
    // First path: the whole stream split in one call.
    EXPECT_EQ(splitKiss(c.stream), c.frames);
    // The same stream fed a byte at a time: chunk borders must not matter.
    std::vector<Bytes> piecewise;
    KissDeframer d;
    // Each frame's span is copied into a vector as it arrives.
    auto keep = [&](std::span<const std::uint8_t> f) { piecewise.emplace_back(f.begin(), f.end()); };
    // One-byte spans split every FESC pair and every FEND across separate feed calls, so the
    // deframer must carry its state between them.
    for (std::uint8_t b : c.stream) d.feed(std::span<const std::uint8_t>(&b, 1), keep);
    // finish hands on a frame still open at the end of input, as the
    // last_frame_without_closing_fend and fesc_at_file_end cases expect.
    d.finish(keep);
    EXPECT_EQ(piecewise, c.frames);
}

// clang-format off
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
// clang-format on

TEST(Unescape, OnePassLeftToRight)
{
    // Trace: DB DC gives C0, DB DD gives DB, DB 41 stays DB 41, and the lone trailing DB stays.
    // The DB made from DB DD is not read again as the start of an escape.
    EXPECT_EQ(unescapeKiss(Bytes{0xDB, 0xDC, 0xDB, 0xDD, 0xDB, 0x41, 0xDB}), (Bytes{0xC0, 0xDB, 0xDB, 0x41, 0xDB}));
}

}  // namespace

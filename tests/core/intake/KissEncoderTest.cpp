/*
 * Tests KISS encoding. encodeKiss and appendKissFrame into a string must give the same wire bytes:
 * the frame between two FENDs, with only FEND and FESC escaped. A random round trip then checks
 * that splitKiss reads many appended frames back whole and in order.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "TestFrames.h"
#include "intake/KissDeframer.h"
#include "intake/KissEncoder.h"

using namespace corvane;
using corvane::testing::Bytes;
using corvane::testing::escapeRichFrame;

namespace {

struct EncodeCase {
    const char* name;
    Bytes frame;
    // Wire bytes, opening and closing FEND included; an empty frame is just the two FENDs.
    Bytes wire;
};

class Encode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Encode, EscapesOnlyFendAndFesc)
{
    const EncodeCase& c = GetParam();
    EXPECT_EQ(encodeKiss(c.frame), c.wire);
    std::string buffer;  // the same bytes into a write buffer
    // The string overload must write exactly the bytes encodeKiss returns.
    appendKissFrame(buffer, c.frame);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.end()), c.wire);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, Encode,
    ::testing::Values(EncodeCase{"plain", {0x00, 0x41, 0xFF}, {0xC0, 0x00, 0x41, 0xFF, 0xC0}},
                      EncodeCase{"fend", {0x09, 0xC0}, {0xC0, 0x09, 0xDB, 0xDC, 0xC0}},
                      EncodeCase{"fesc", {0xDB}, {0xC0, 0xDB, 0xDD, 0xC0}},
                      EncodeCase{"tfend_and_tfesc_are_plain", {0xDC, 0xDD}, {0xC0, 0xDC, 0xDD, 0xC0}},
                      EncodeCase{"fesc_then_tfend", {0xDB, 0xDC}, {0xC0, 0xDB, 0xDD, 0xDC, 0xC0}},
                      EncodeCase{"empty", {}, {0xC0, 0xC0}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(Encode, RandomFramesReadBackWholeAndInOrder)
{
    // A fixed seed makes the frames, and any failure, the same on every run.
    std::mt19937 rng(12);
    std::vector<Bytes> frames;
    Bytes stream;
    for (int i = 0; i < 500; ++i) {
        Bytes f = escapeRichFrame(rng, 40);
        // Each frame brings its own FENDs, so consecutive frames meet as C0 C0, which the deframer
        // reads as one close and one open.
        appendKissFrame(stream, f);
        frames.push_back(std::move(f));
    }
    // All 500 must come back in order, none merged or split.
    EXPECT_EQ(splitKiss(stream), frames);
}

}  // namespace

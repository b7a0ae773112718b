// Which frames read bytes that earlier frames left in the decoders' buffer, and the stack
// that remembers which earlier frames those are.

#include <gtest/gtest.h>

#include "FrameDecode.h"

using namespace corvane::server;

namespace {

constexpr std::int64_t kT = 1498492809000;

// An EPS battery message (application 41, message 84): its layout reads positions up to
// beyond 21; a frame of n bytes without the type byte fills positions 2 to n + 1.
std::vector<std::uint8_t> epsBasic(std::size_t n)
{
    std::vector<std::uint8_t> f(n, 0x11);
    if (n >= 18) {
        f[16] = 41;  // position 18
        f[17] = 84;  // position 19
    }
    return f;
}

TEST(FrameDecode, ContextByLength)
{
    // Cut to positions 1..19 the frame names its message but holds none of its fields: they
    // come from whatever came before. A frame of 200 bytes holds every field itself.
    EXPECT_TRUE(needsContext(epsBasic(18), kT));
    EXPECT_TRUE(needsContext(epsBasic(25), kT));
    EXPECT_FALSE(needsContext(epsBasic(200), kT));
    // Shorter than position 19 the pair is the timestamp's digits, which name no message.
    EXPECT_FALSE(needsContext(epsBasic(5), kT));
}

TEST(FrameDecode, ShortFrameTakesTheBytesOfTheFrameBefore)
{
    std::vector<std::uint8_t> longer = epsBasic(200);
    for (std::size_t k = 19; k < longer.size(); ++k) longer[k] = static_cast<std::uint8_t>(k);
    const DecodedFrame alone = decodeAfter({}, epsBasic(25), kT);
    const DecodedFrame after = decodeAfter({longer}, epsBasic(25), kT);
    const DecodedFrame whole = decodeAfter({}, longer, kT);
    ASSERT_FALSE(after.samples.empty());
    ASSERT_EQ(after.samples.size(), whole.samples.size());
    // Past its own 26 positions the short frame reads what the long one left there.
    EXPECT_EQ(after.samples.back().value, whole.samples.back().value);
    EXPECT_NE(alone.samples.back().value, after.samples.back().value);
}

TEST(FrameDecode, SpanContextKeepsOnlyFramesNotHiddenByLongerLaterOnes)
{
    SpanContext ctx;
    ctx.pass(1, 300);
    ctx.pass(2, 100);
    ctx.pass(3, 15);  // within the timestamp frame's reach: hides nothing, holds nothing
    ASSERT_EQ(ctx.entries().size(), 2u);
    EXPECT_EQ(ctx.entries()[0].id, 1);
    EXPECT_EQ(ctx.entries()[1].id, 2);
    ctx.pass(4, 150);  // hides 2, not 1
    ASSERT_EQ(ctx.entries().size(), 2u);
    EXPECT_EQ(ctx.entries()[1].id, 4);
    ctx.pass(5, 300);  // as long as 1: hides it
    ASSERT_EQ(ctx.entries().size(), 1u);
    EXPECT_EQ(ctx.entries()[0].id, 5);
}

}  // namespace

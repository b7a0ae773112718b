// The live intake: a TNC's byte stream cut anywhere, a connection lost anywhere, frames
// over a limit the input chooses. What it hands on and counts is compared with a plain,
// slow reading of the stream rules written out here.
//
// The rules, per connection: bytes up to and including the first FEND are junk; from there
// every FEND ends a frame and opens the next; an empty frame is nothing; inside a frame FESC
// TFEND is 0xC0, FESC TFESC is 0xDB, FESC before anything else (or at the end) stays. A
// frame longer than the limit is dropped and counted; one whose type byte's low nibble is
// not 0 is dropped and counted; the rest are data frames, handed on behind a 20-byte stamp.
// A frame still open when the connection is lost is counted and never handed on.
//
// Input: byte 0 chooses the pieces, byte 1 the limit (1 to 1021), bytes 2-3 where the
// connection is lost (0: never); the rest is the stream.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "KissUnescape.h"
#include "intake/LiveIntake.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using corvane::FEND;

void check(bool ok, const char* what)
{
    if (ok) return;
    std::fprintf(stderr, "fuzz_live: invariant broken: %s\n", what);
    std::abort();
}

struct Outcome {
    std::vector<Bytes> frames;
    corvane::LiveIntakeCounters counters;
};

// One connection's bytes; lost says whether it ended by a loss (else it is still open).
void reference(std::span<const std::uint8_t> s, std::size_t limit, bool lost, Outcome& out)
{
    std::size_t i = 0;
    while (i < s.size() && s[i] != FEND) ++i;  // junk before the first FEND
    if (i == s.size()) return;
    ++i;
    for (;;) {
        std::size_t end = i;
        while (end < s.size() && s[end] != FEND) ++end;
        const Bytes f = corvane::fuzz::unescapeByRules(s.subspan(i, end - i));
        if (end == s.size()) {
            // Still open: over the limit it is already dropped; otherwise a loss drops it.
            if (f.size() > limit)
                ++out.counters.oversizedDropped;
            else if (lost && !f.empty())
                ++out.counters.partialDropped;
            return;
        }
        i = end + 1;
        if (f.empty()) continue;
        if (f.size() > limit) {
            ++out.counters.oversizedDropped;
        } else if ((f[0] & 0x0F) != 0) {
            ++out.counters.nonDataDropped;
        } else {
            ++out.counters.dataFrames;
            out.frames.push_back(f);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4) return 0;
    const std::uint8_t seed = data[0];
    const std::size_t limit = 1 + std::size_t{data[1]} * 4;
    const std::span<const std::uint8_t> stream(data + 4, size - 4);
    const std::size_t lostAt = std::min<std::size_t>(std::size_t{data[2]} << 8 | data[3], stream.size() + 1);

    Outcome expected;
    if (lostAt == 0) {
        reference(stream, limit, false, expected);
    } else {
        reference(stream.first(lostAt - 1), limit, true, expected);
        reference(stream.subspan(lostAt - 1), limit, false, expected);
    }

    Outcome got;
    corvane::LiveIntake intake(
        [&](const corvane::StampedFrame& p) {
            check(p.stamp.size() == 20 && p.stamp[0] == corvane::kTimestampFrameType, "a stamp is a timestamp frame");
            got.frames.emplace_back(p.data.begin(), p.data.end());
        },
        limit);
    const corvane::ReceiveTime t0{std::chrono::seconds(1498492800)};
    std::size_t at = 0, step = 1 + seed % 13, piece = 0;
    auto feedTo = [&](std::size_t stop) {
        while (at < stop) {
            const std::size_t n = std::min(step, stop - at);
            intake.feed(stream.subspan(at, n), t0 + std::chrono::seconds(piece++));
            check(intake.bufferedBytes() <= limit, "an open frame stays within the limit");
            at += n;
            step = 1 + (step * 7 + seed) % 97;
        }
    };
    if (lostAt > 0) {
        feedTo(lostAt - 1);
        intake.connectionLost();
    }
    feedTo(stream.size());
    got.counters = intake.counters();

    check(got.frames == expected.frames, "the data frames are those of the stream rules");
    check(got.counters.dataFrames == expected.counters.dataFrames, "data frames counted");
    check(got.counters.nonDataDropped == expected.counters.nonDataDropped, "other frames counted");
    check(got.counters.oversizedDropped == expected.counters.oversizedDropped, "frames over the limit counted");
    check(got.counters.partialDropped == expected.counters.partialDropped, "cut frames counted");
    return 0;
}

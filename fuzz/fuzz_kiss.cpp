// The KISS deframer on its own, many thousand inputs a second: it is the one piece of the
// reader that looks at every byte, and it is tuned for speed. Its frames are compared with
// a plain, slow reading of the same rules written out here, and with itself fed in pieces
// of every size the first input byte chooses.
//
// The rules: a FEND opens a frame that runs to the next FEND (or the end of the stream);
// any other byte outside a frame starts junk that runs through the next FEND; an empty frame
// is dropped; inside a frame FESC TFEND is 0xC0, FESC TFESC is 0xDB, and FESC before any
// other byte (or at the end) stays, the byte after it taken as it is.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "KissUnescape.h"
#include "intake/KissDeframer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using corvane::FEND;

void check(bool ok, const char* what)
{
    if (ok) return;
    std::fprintf(stderr, "fuzz_kiss: invariant broken: %s\n", what);
    std::abort();
}

std::vector<Bytes> reference(std::span<const std::uint8_t> s)
{
    std::vector<Bytes> frames;
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i++] != FEND) {
            while (i < s.size() && s[i] != FEND) ++i;
            if (i < s.size()) ++i;  // the FEND that ends the junk
            continue;
        }
        std::size_t end = i;
        while (end < s.size() && s[end] != FEND) ++end;
        Bytes frame = corvane::fuzz::unescapeByRules(s.subspan(i, end - i));
        i = end;
        if (i < s.size()) ++i;  // the closing FEND
        if (!frame.empty()) frames.push_back(std::move(frame));
    }
    return frames;
}

std::vector<Bytes> inPieces(std::span<const std::uint8_t> s, std::uint8_t seed)
{
    std::vector<Bytes> frames;
    corvane::KissDeframer d;
    auto keep = [&](std::span<const std::uint8_t> f) { frames.emplace_back(f.begin(), f.end()); };
    std::size_t at = 0;
    std::size_t step = 1 + seed % 13;
    while (at < s.size()) {
        const std::size_t n = std::min(step, s.size() - at);
        d.feed(s.subspan(at, n), keep);
        at += n;
        step = 1 + (step * 7 + seed) % 97;
    }
    d.finish(keep);
    return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::span<const std::uint8_t> stream(data + 1, size - 1);
    const std::vector<Bytes> expected = reference(stream);
    check(corvane::splitKiss(stream) == expected, "the whole stream deframes by the rules");
    check(inPieces(stream, data[0]) == expected, "the stream fed in pieces deframes by the rules");
    return 0;
}

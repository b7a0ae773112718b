#include "intake/KissDeframer.h"

namespace corvane {

std::vector<std::uint8_t> unescapeKiss(std::span<const std::uint8_t> escaped)
{
    // The same deframer the reader uses, on one frame: there is one unescaping, not two.
    std::vector<std::uint8_t> out;
    auto keep = [&](std::span<const std::uint8_t> f) { out.assign(f.begin(), f.end()); };
    KissDeframer d;
    const std::uint8_t open = FEND;
    d.feed(std::span<const std::uint8_t>(&open, 1), keep);
    d.feed(escaped, keep);
    d.finish(keep);
    return out;
}

std::vector<std::vector<std::uint8_t>> splitKiss(std::span<const std::uint8_t> stream)
{
    std::vector<std::vector<std::uint8_t>> frames;
    KissDeframer d;
    auto keep = [&](std::span<const std::uint8_t> f) { frames.emplace_back(f.begin(), f.end()); };
    d.feed(stream, keep);
    d.finish(keep);
    return frames;
}

}  // namespace corvane

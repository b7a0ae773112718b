#include "intake/KissDeframer.h"

namespace corvane {

std::vector<std::uint8_t> unescapeKiss(std::span<const std::uint8_t> escaped)
{
    std::vector<std::uint8_t> out;
    out.reserve(escaped.size());
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        const std::uint8_t b = escaped[i];
        if (b == FESC && i + 1 < escaped.size()) {
            const std::uint8_t next = escaped[++i];
            if (next == TFEND) {
                out.push_back(FEND);
            } else if (next == TFESC) {
                out.push_back(FESC);
            } else {
                out.push_back(FESC);
                out.push_back(next);
            }
        } else {
            out.push_back(b);
        }
    }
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

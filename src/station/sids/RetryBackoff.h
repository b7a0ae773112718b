#pragma once

// The delays between attempts at something that may come back (a TNC, a server): the first,
// then twice the one before, up to the longest; reset() starts from the first again. The TNC
// link and the SiDS forwarder both wait by it, each with its own limits.

#include <algorithm>
#include <chrono>

namespace corvane {

class RetryBackoff {
public:
    RetryBackoff(std::chrono::milliseconds first, std::chrono::milliseconds longest) : first_(first), longest_(longest)
    {
        reset();
    }
    std::chrono::milliseconds next()
    {
        const auto now = next_;
        // Halving the limit first keeps a doubling of a long delay from overflowing.
        next_ = next_ > longest_ / 2 ? longest_ : std::min(next_ * 2, longest_);
        return now;
    }
    void reset() { next_ = std::min(first_, longest_); }

private:
    std::chrono::milliseconds first_, longest_, next_{};
};

}  // namespace corvane

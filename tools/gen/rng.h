#pragma once

#include <cstdint>
#include <random>

// The engine's output sequence is fixed by the C++ standard, but the std
// distributions are not: they differ between standard libraries. Every draw
// therefore goes through the multiply-shift mapping below, so one seed gives
// the same capture file byte for byte on every platform.
class Rng {
public:
    explicit Rng(std::uint32_t seed) : engine_(seed) {}

    std::uint32_t next() { return static_cast<std::uint32_t>(engine_()); }

    // 0 .. n-1 for 1 <= n <= 2^32. The bias is below 2^-32 per value, far
    // too small to matter for test data.
    std::uint32_t below(std::uint64_t n)
    {
        return static_cast<std::uint32_t>((static_cast<std::uint64_t>(next()) * n) >> 32);
    }

    // lo .. hi inclusive.
    std::int64_t between(std::int64_t lo, std::int64_t hi)
    {
        return lo + below(static_cast<std::uint64_t>(hi - lo) + 1);
    }

    bool chance(std::uint32_t perMille) { return below(1000) < perMille; }

private:
    std::mt19937 engine_;
};

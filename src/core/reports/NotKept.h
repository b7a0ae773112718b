#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace corvane {

// The values of a run that the channel store did not keep, and so the CSV export lacks: a
// channel keeps 1000 samples, and a frame records nothing more once the store has refused
// one of its values. Only channels with a CSV column are counted.
struct NotKept {
    std::int64_t values = 0;
    std::vector<int> channels;  // ascending
};

// Channel numbers as runs: "100-108, 111, 886-895".
std::string channelRanges(std::span<const int> ascending);

// "1234 values of channels 100-108, 886-895 were not kept (a channel keeps 1000 samples)";
// empty when every value was kept.
std::string notKeptText(const NotKept& notKept);

}  // namespace corvane

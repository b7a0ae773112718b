#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/ChannelStore.h"

namespace corvane {

// The TLM report: the record on display, two channels to a line, with the value texts as
// the value boxes show them (by channel number), already in the report's 8-bit Latin-1.
using ValueTexts = std::span<const std::string, kChannelCount>;

inline constexpr std::string_view kTlmTitle = "Corvane Telemetry Decoder   by QX0ZZ";
// The channel pairs (i, i + 1), i even, of which both have selector, value box and unit label.
std::vector<std::pair<int, int>> tlmPairs();
std::string tlmPairLine(ValueTexts texts, int left, int right);
std::string buildTlmReport(ValueTexts texts);

}  // namespace corvane

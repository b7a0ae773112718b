/*
 * Builds the TLM text report from value texts indexed by channel number. It writes a title, a line
 * of '=' as long as the title, a blank line, then one CR LF-ended line per channel pair. Each pair
 * line shows the caption, value text and unit of the left and the right channel. The pairs are
 * found in the catalogue once, on first use, and are shared by tlmPairs and buildTlmReport.
 */
#include "reports/Tlm.h"

#include "base/Text.h"
#include "store/Catalogue.h"

namespace corvane {

namespace {
constexpr std::string_view kCrLf = "\r\n";
}  // namespace

namespace {
// The catalogue never changes: its pairs are found once.
const std::vector<std::pair<int, int>>& pairsOfTheCatalogue()
{
    static const std::vector<std::pair<int, int>> pairs = [] {
        std::vector<std::pair<int, int>> found;
        // Only even first channels are tried, and i + 1 < kChannelCount keeps the right channel a
        // valid number.
        for (int i = 0; i + 1 < kChannelCount; i += 2)
            if (ChannelCatalogue::hasUnitLabel(i) && ChannelCatalogue::hasUnitLabel(i + 1))
                found.emplace_back(i, i + 1);
        return found;
    }();
    return pairs;
}
}  // namespace

std::vector<std::pair<int, int>> tlmPairs() { return pairsOfTheCatalogue(); }

std::string tlmPairLine(ValueTexts texts, int left, int right)
{
    std::string line;
    line.reserve(96);
    appendPadded(line, ChannelCatalogue::caption(left), 26);
    appendPadded(line, texts[static_cast<std::size_t>(left)], 10);
    appendPadded(line, ChannelCatalogue::unit(left), 10);
    line += " |  ";
    appendPadded(line, ChannelCatalogue::caption(right), 26);
    appendPadded(line, texts[static_cast<std::size_t>(right)], 10);
    appendPadded(line, ChannelCatalogue::unit(right), 8);
    return line;
}

std::string buildTlmReport(ValueTexts texts)
{
    std::string out;
    out += kTlmTitle;
    out += kCrLf;
    out.append(kTlmTitle.size(), '=');
    out += kCrLf;
    out += kCrLf;
    for (const auto& [left, right] : pairsOfTheCatalogue()) {
        out += tlmPairLine(texts, left, right);
        out += kCrLf;
    }
    return out;
}

}  // namespace corvane

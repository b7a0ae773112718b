/*
 * Turns a user's channel list such as "888,959-965" into a ChannelFilter, a bitset with one bit
 * per channel number. parseChannelFilter cuts the text at commas and trims blanks and tabs from
 * each entry. It reads each entry either as one number or as a first-last range through
 * channelNumber, which writes its reason into the result's error. The first fault returns at once,
 * with no filter set. add ignores numbers outside the store's range, so the bitset never sees
 * them.
 */
#include "series/ChannelFilter.h"

#include <charconv>
#include <initializer_list>

#include "series/SeriesChannels.h"

namespace corvane {

namespace {

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The messages are joined piece by piece: a literal + std::string sets off a false
// -Wrestrict in GCC 12 at -O3.
std::string joined(std::initializer_list<std::string_view> pieces)
{
    std::string out;
    for (std::string_view p : pieces) out += p;
    return out;
}

std::string quoted(std::string_view s) { return joined({"\"", s, "\""}); }

// A channel number, or the reason it is none.
std::optional<int> channelNumber(std::string_view text, std::string& error)
{
    const std::string_view t = trimmed(text);
    int value = 0;
    // from_chars accepts a leading '-' but no '+' or blanks. digitsOnly rejects the sign and an
    // empty entry, and end must reach the text's end, so "12a" and "+5" are not numbers. An
    // overflow is kept apart so that it is reported as out of range: "99999999999" gets the range
    // message, not the not-a-number one.
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    const bool digitsOnly = !t.empty() && t.front() != '-';
    if (!digitsOnly || end != t.data() + t.size() || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
        error = joined({quoted(t), " is not a channel number"});
        return std::nullopt;
    }
    if (ec == std::errc::result_out_of_range || !ChannelStore::isChannel(value)) {
        error = joined({"channel ", t, " is out of range (0 to ", std::to_string(kChannelCount - 1), ")"});
        return std::nullopt;
    }
    return value;
}

}  // namespace

ChannelFilter ChannelFilter::all()
{
    ChannelFilter f;
    f.set_.set();
    return f;
}

ChannelFilter ChannelFilter::only(std::span<const int> channels)
{
    ChannelFilter f;
    for (int c : channels) f.add(c);
    return f;
}

void ChannelFilter::add(int channel)
{
    if (ChannelStore::isChannel(channel)) set_.set(static_cast<std::size_t>(channel));
}

std::vector<int> ChannelFilter::channels() const
{
    std::vector<int> out;
    for (int c = 0; c < kChannelCount; ++c)
        if (set_.test(static_cast<std::size_t>(c))) out.push_back(c);
    return out;
}

ChannelFilterParse parseChannelFilter(std::string_view text)
{
    ChannelFilterParse result;
    if (trimmed(text).empty()) {
        result.error = "no channels given (for example 888,959-965)";
        return result;
    }
    ChannelFilter filter;
    // start <= size lets a trailing comma yield one last empty entry, so "5," fails. After the
    // final entry, comma is text.size() and start passes it, which ends the loop.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view entry = trimmed(text.substr(start, comma - start));
        start = comma + 1;
        if (entry.empty()) {
            result.error = joined({"empty entry in the channel list ", quoted(text)});
            return result;
        }
        // A dash after the first character separates a range; a leading one is a sign,
        // which no channel number has.
        const std::size_t dash = entry.find('-', 1);
        if (dash == std::string_view::npos) {
            const auto channel = channelNumber(entry, result.error);
            if (!channel) return result;
            // A single number must be recorded, while a range needs only one recorded channel
            // inside it; unrecorded numbers in a range are skipped.
            if (!isRecordedChannel(*channel)) {
                result.error = joined({"channel ", std::to_string(*channel), " is never recorded"});
                return result;
            }
            filter.add(*channel);
            continue;
        }
        const auto first = channelNumber(entry.substr(0, dash), result.error);
        if (!first) return result;
        const auto last = channelNumber(entry.substr(dash + 1), result.error);
        if (!last) return result;
        if (*last < *first) {
            result.error = joined({"the range ", quoted(entry), " runs backwards"});
            return result;
        }
        bool anyRecorded = false;
        // Both ends have passed channelNumber, so c stays within the bitset.
        for (int c = *first; c <= *last; ++c) {
            if (!isRecordedChannel(c)) continue;
            filter.add(c);
            anyRecorded = true;
        }
        if (!anyRecorded) {
            result.error = joined({"the range ", quoted(entry), " holds no recorded channel"});
            return result;
        }
    }
    // The filter is set only when every entry parsed; each early return leaves it empty.
    result.filter = filter;
    return result;
}

}  // namespace corvane

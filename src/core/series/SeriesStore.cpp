/*
 * Stores every sample of a run in fixed-size heap chunks. Each sample takes a 16-bit channel and
 * 64 bits of value; each frame with samples takes a number, a time and the index of its first
 * sample. beginFrame only notes the open frame, and append files its entry with the frame's first
 * sample, so a frame's samples run from its firstSample to the next entry's. Text samples mark the
 * channel and keep an index into one shared byte string. Cursor, channelSeries and timeSpan read
 * these arrays in sample or frame order.
 */
#include "series/SeriesStore.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace corvane {

SeriesStore::SeriesStore()
    : counts_(std::make_unique<std::array<std::int64_t, kChannelCount>>()),
      textCounts_(std::make_unique<std::array<std::int64_t, kChannelCount>>()),
      lastTextOf_(std::make_unique<std::array<std::uint64_t, kChannelCount>>())
{
    lastTextOf_->fill(kNoText);
}

SeriesStore::~SeriesStore() = default;

void SeriesStore::beginFrame(std::int64_t frameNumber, std::string_view stamp)
{
    beginFrameAt(frameNumber, parseStampUtc(stamp));
}

void SeriesStore::beginFrameAt(std::int64_t frameNumber, std::optional<UtcSeconds> time)
{
    openNumber_ = frameNumber;
    // Resetting openKept_ means a begun frame gets an entry only when its first sample arrives; a
    // frame begun and left empty is replaced by the next.
    openTime_ = time ? *time : kNoTime;
    openKept_ = false;
}

void SeriesStore::append(std::uint16_t channel, std::uint64_t bits)
{
    // Most frames of a run record samples; those that record none (unknown messages, the
    // free-text message) cost nothing.
    if (!openKept_) {
        // A slot of 0 means the last chunk is full or there is none: with 16384 entries a chunk,
        // frame 16384 opens the second chunk. The chunk is not zeroed, and only entries below
        // frames_ are read.
        const std::size_t slot = frames_ & (kFrameChunk - 1);
        if (slot == 0) frameChunks_.push_back(std::make_unique_for_overwrite<FrameChunk>());
        // firstSample is samples_ before this sample is counted, which is the index of the frame's
        // first sample; frameEnd reads it from the next entry.
        frameChunks_.back()->entry[slot] = {openNumber_, openTime_, samples_};
        ++frames_;
        openKept_ = true;
    }
    const std::size_t slot = samples_ & (kSampleChunk - 1);
    if (slot == 0) sampleChunks_.push_back(std::make_unique_for_overwrite<SampleChunk>());
    SampleChunk& chunk = *sampleChunks_.back();
    chunk.channel[slot] = channel;
    chunk.bits[slot] = bits;
    ++samples_;
}

bool SeriesStore::add(int channel, double value)
{
    if (!ChannelStore::isChannel(channel)) return false;
    // The double is kept as its bits and read back with bit_cast, so every value, NaN included,
    // comes back bit for bit.
    append(static_cast<std::uint16_t>(channel), std::bit_cast<std::uint64_t>(value));
    ++(*counts_)[static_cast<std::size_t>(channel)];
    return true;
}

bool SeriesStore::addText(int channel, std::string_view text)
{
    if (!ChannelStore::isChannel(channel)) return false;
    std::uint64_t& ofChannel = (*lastTextOf_)[static_cast<std::size_t>(channel)];
    std::uint64_t number;
    // A text is compared with the channel's last text, then with the last text of any channel;
    // only a new text is appended. Example: 966 records "A", then 967 records "A". The second
    // matches lastText_ and reuses number 0.
    if (ofChannel != kNoText && this->text(ofChannel) == text) {
        number = ofChannel;
    } else if (lastText_ != kNoText && this->text(lastText_) == text) {
        number = lastText_;
    } else {
        number = textEnds_.size();
        textBytes_ += text;
        textEnds_.push_back(textBytes_.size());
    }
    ofChannel = lastText_ = number;
    // kTextMark is the top bit, which channel numbers below kChannelCount leave free.
    append(static_cast<std::uint16_t>(channel | kTextMark), number);
    ++(*counts_)[static_cast<std::size_t>(channel)];
    ++(*textCounts_)[static_cast<std::size_t>(channel)];
    return true;
}

void SeriesStore::clear()
{
    // Swapped with empty ones: clear() would keep the capacity of the last run.
    decltype(sampleChunks_)().swap(sampleChunks_);
    decltype(frameChunks_)().swap(frameChunks_);
    samples_ = 0;
    frames_ = 0;
    openNumber_ = 0;
    openTime_ = kNoTime;
    openKept_ = false;
    counts_->fill(0);
    textCounts_->fill(0);
    decltype(textBytes_)().swap(textBytes_);
    decltype(textEnds_)().swap(textEnds_);
    lastText_ = kNoText;
    lastTextOf_->fill(kNoText);
}

std::int64_t SeriesStore::sampleCount(int channel) const
{
    return ChannelStore::isChannel(channel) ? (*counts_)[static_cast<std::size_t>(channel)] : 0;
}

bool SeriesStore::Cursor::next(SeriesSample& s)
{
    const SeriesStore& st = *store_;
    if (sample_ >= st.samples_) return false;
    // frameEnd_ starts at 0, so sample 0 opens frame 0 without advancing frame_.
    s.firstOfFrame = sample_ == frameEnd_;
    if (s.firstOfFrame) {
        // Frames hold one sample at least, so the next sample always opens the next frame.
        if (sample_ != 0) ++frame_;
        frameEnd_ = st.frameEnd(frame_);
    }
    const FrameEntry& f = st.frameAt(frame_);
    s.frame = f.number;
    s.time = f.time == kNoTime ? std::nullopt : std::optional<UtcSeconds>(f.time);
    const SampleChunk& chunk = *st.sampleChunks_[sample_ >> kSampleShift];
    const std::size_t slot = sample_ & (kSampleChunk - 1);
    const std::uint16_t channel = chunk.channel[slot];
    s.channel = channel & ~kTextMark;
    s.isText = (channel & kTextMark) != 0;
    if (s.isText) {
        s.value = 0;
        s.text = st.text(chunk.bits[slot]);
    } else {
        s.value = std::bit_cast<double>(chunk.bits[slot]);
        s.text = {};
    }
    ++sample_;
    return true;
}

std::optional<std::pair<UtcSeconds, UtcSeconds>> SeriesStore::timeSpan() const
{
    // Times may go backwards in a capture: every frame is looked at, not the first and last.
    std::optional<std::pair<UtcSeconds, UtcSeconds>> out;
    for (std::uint64_t frame = 0; frame < frames_; ++frame) {
        const UtcSeconds t = frameAt(frame).time;
        if (t == kNoTime) continue;
        if (!out) out.emplace(t, t);
        out->first = std::min(out->first, t);
        out->second = std::max(out->second, t);
    }
    return out;
}

std::vector<ChannelSeries> SeriesStore::channelSeries(std::span<const int> channels) const
{
    std::vector<ChannelSeries> out(channels.size());
    // Where each channel's samples go: the first series that names it; copies are made
    // at the end.
    std::array<std::int32_t, kChannelCount> target;
    // target maps a channel to the index of the first series that asks for it, -1 for none. The
    // sample pass then costs one look-up per sample, however many channels are asked.
    target.fill(-1);
    for (std::size_t i = 0; i < channels.size(); ++i) {
        ChannelSeries& cs = out[i];
        cs.channel = channels[i];
        if (!ChannelStore::isChannel(cs.channel)) continue;
        const auto c = static_cast<std::size_t>(cs.channel);
        if (target[c] >= 0) continue;
        target[c] = static_cast<std::int32_t>(i);
        // counts_ includes untimed samples, so the reserve is an upper bound. Texts are reserved
        // only for a channel that has recorded text.
        cs.times.reserve(static_cast<std::size_t>((*counts_)[c]));
        cs.values.reserve(static_cast<std::size_t>((*counts_)[c]));
        if ((*textCounts_)[c] > 0) cs.texts.reserve(static_cast<std::size_t>((*counts_)[c]));
    }

    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    std::uint64_t sample = 0;
    for (std::uint64_t frame = 0; frame < frames_; ++frame) {
        const FrameEntry& f = frameAt(frame);
        const std::uint64_t end = frameEnd(frame);
        // This is converted even for kNoTime; it is used only after the untimed check below.
        const double time = static_cast<double>(f.time);
        for (; sample < end; ++sample) {
            const SampleChunk& chunk = *sampleChunks_[sample >> kSampleShift];
            const std::size_t slot = sample & (kSampleChunk - 1);
            const std::uint16_t mark = chunk.channel[slot];
            const std::int32_t t = target[mark & ~kTextMark];
            if (t < 0) continue;
            ChannelSeries& cs = out[static_cast<std::size_t>(t)];
            if (f.time == kNoTime) {
                ++cs.untimed;
                continue;
            }
            if (!cs.times.empty() && time < cs.times.back()) cs.timeOrdered = false;
            cs.times.push_back(time);
            const bool isText = (mark & kTextMark) != 0;
            cs.values.push_back(isText ? kNaN : std::bit_cast<double>(chunk.bits[slot]));
            // A channel with any text gets one texts entry per timed sample, an empty view for
            // numbers, so texts lines up with times and values.
            if ((*textCounts_)[mark & ~kTextMark] > 0)
                cs.texts.push_back(isText ? text(chunk.bits[slot]) : std::string_view());
        }
    }
    for (std::size_t i = 0; i < channels.size(); ++i) {
        if (!ChannelStore::isChannel(out[i].channel)) continue;
        const auto first = static_cast<std::size_t>(target[static_cast<std::size_t>(out[i].channel)]);
        // Example: channels {888, 5, 888} fill out[0] in the pass, and out[2] is copied from it
        // here. A number out of range keeps its channel and empty vectors.
        if (first != i) out[i] = out[first];
    }
    return out;
}

}  // namespace corvane

/*
 * Builds the bytes the decoders read for a stored frame, then runs them. Each data frame goes into
 * a FrameState buffer after its timestamp frame, and buffer positions past a frame's end keep
 * whatever earlier frames left there. decodeInto writes the timestamp frame, then the data frame
 * with a 0 type byte, and collects every sample through Collect. needsContext works out, on a
 * scratch state, whether the frame's layout reads beyond what the frame and its timestamp cover.
 * SpanContext and decodeAfter rebuild those leftover bytes for span exports, and
 * appendCaptureFrames writes the same two frames as KISS.
 */
#include "FrameDecode.h"

#include <algorithm>
#include <cstring>

#include "Form.h"
#include "decode/Dispatcher.h"
#include "decode/FieldReaders.h"
#include "decode/Layout.h"
#include "decode/Recorder.h"
#include "intake/KissEncoder.h"

namespace corvane::server {

namespace {

constexpr int kStampCovers = 1 + kTimestampLength;  // type byte and text

// A Recorder that appends every sample and text of the frame to out, in the order the decoder
// records them. Message text is dropped.
class Collect final : public Recorder {
public:
    Collect(const FrameState& f, std::vector<Sample>& out) : f_(f), out_(out) {}
    const FrameState& currentFrame() const override { return f_; }
    // The archive has no cap: every row of a frame is kept, as the desktop's series does.
    Next RecordSample(int channel, double value) override
    {
        out_.push_back({channel, false, value, {}});
        return Next::GoOn;
    }
    Next RecordText(int channel, std::string_view text) override
    {
        out_.push_back({channel, true, 0, std::string(text)});
        return Next::GoOn;
    }
    void RecordMessageText(std::string) override {}

private:
    const FrameState& f_;
    std::vector<Sample>& out_;
};

// Positions start at 1, and only the first bytes.size() positions are overwritten, up to
// kFrameBufferSize. Everything after them keeps what earlier loads left, which is how one frame
// can depend on frames before it.
void load(FrameState& s, std::span<const std::uint8_t> bytes)
{
    s.FrameLength = static_cast<std::int64_t>(bytes.size());
    std::memmove(&s.FrameBuffer[1], bytes.data(), std::min<std::size_t>(bytes.size(), kFrameBufferSize));
}

}  // namespace

std::string stampText(std::int64_t ms)
{
    // Floors to the whole second even for negative times: ms -1500 gives a remainder of 500, so
    // the result is -2000.
    std::string iso = isoMillis(ms - ((ms % 1000) + 1000) % 1000);  // "yyyy-mm-ddThh:mm:ssZ"
    // Turns "yyyy-mm-ddThh:mm:ssZ" into the stamp form, with a blank in place of 'T' and no 'Z'.
    iso[10] = ' ';
    iso.resize(19);
    return iso;
}

std::vector<std::uint8_t> timestampFrame(std::int64_t ms)
{
    const std::string text = stampText(ms);
    std::vector<std::uint8_t> f(1 + text.size());
    f[0] = kTimestampFrameType;
    std::memcpy(f.data() + 1, text.data(), text.size());
    return f;
}

bool needsContext(std::span<const std::uint8_t> frame, std::int64_t ms)
{
    // Adds 1 for the type byte that the capture puts in front of the frame.
    const auto length = static_cast<std::int64_t>(frame.size()) + 1;
    if (length >= kFrameBufferSize) return false;
    FrameState s;
    load(s, timestampFrame(ms));
    // The type byte goes over the timestamp frame's first byte and the data follows from position
    // 2. Positions past the frame therefore still hold stamp text, as they would in a capture.
    s.FrameBuffer[1] = 0;
    std::memmove(&s.FrameBuffer[2], frame.data(), std::min<std::size_t>(frame.size(), kFrameBufferSize - 1));
    const MessageLayout* layout = findLayout(s.at(18), s.at(19));
    if (!layout) return false;  // no samples (free text, unknown pair): nothing to get wrong
    int reads = 0;
    for (const Row& row : layout->rows) {
        const int width = fieldWidth(row.field);
        if (!inFrameBuffer(row.position, width)) break;  // the decoding ends there
        // Example: a 14-byte frame has length 15. If its layout reads through position 30, then 30
        // > max(15, 20) and the frame needs context. A layout that ends at 20 reads only stamp
        // bytes, which the timestamp frame always writes.
        reads = std::max(reads, row.position + width - 1);
    }
    return reads > std::max<std::int64_t>(length, kStampCovers);
}

DecodedFrame decodeInto(FrameState& state, std::span<const std::uint8_t> frame, std::int64_t ms)
{
    DecodedFrame out;
    // Computed on its own scratch state, so the result does not depend on what state already
    // holds.
    out.context = needsContext(frame, ms);
    load(state, timestampFrame(ms));
    std::vector<std::uint8_t> data;
    data.reserve(frame.size() + 1);
    data.push_back(0);
    data.insert(data.end(), frame.begin(), frame.end());
    load(state, data);
    Collect c(state, out.samples);
    DecodeFrame(c);
    return out;
}

void appendCaptureFrames(std::string& out, std::span<const std::uint8_t> frame, std::int64_t ms)
{
    appendKissFrame(out, timestampFrame(ms));
    // The 0 is the data frame's type byte. FEND and FESC inside the data are escaped the KISS way,
    // so they cannot end the frame early.
    out.push_back(static_cast<char>(FEND));
    out.push_back(0);
    for (const std::uint8_t b : frame) {
        if (b == FEND || b == FESC) {
            out.push_back(static_cast<char>(FESC));
            out.push_back(static_cast<char>(b == FEND ? TFEND : TFESC));
        } else {
            out.push_back(static_cast<char>(b));
        }
    }
    out.push_back(static_cast<char>(FEND));
}

void SpanContext::pass(std::int64_t id, std::int64_t length)
{
    if (length <= kStampCovers) return;  // hides only what the next timestamp frame rewrites
    while (!stack_.empty() && stack_.back().length <= length) stack_.pop_back();
    stack_.push_back({length, id});
}

}  // namespace corvane::server

namespace corvane::server {

DecodedFrame decodeAfter(const std::vector<std::span<const std::uint8_t>>& earlier, std::span<const std::uint8_t> frame,
                         std::int64_t ms)
{
    // Starts from a fresh state, so only the listed frames' bytes are present. Each is written
    // with its 0 type byte, oldest first, so newer bytes end up on top.
    FrameState state;
    std::vector<std::uint8_t> data;
    for (const auto& e : earlier) {
        data.assign(1, 0);
        data.insert(data.end(), e.begin(), e.end());
        load(state, data);
    }
    return decodeInto(state, frame, ms);
}

}  // namespace corvane::server

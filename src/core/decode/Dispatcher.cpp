#include "decode/Dispatcher.h"

#include <optional>

#include "decode/FieldReaders.h"
#include "decode/Layout.h"

namespace corvane {

namespace {

template <class T>
bool take(const std::optional<T>& read, double& raw)
{
    if (!read) return false;
    raw = static_cast<double>(*read);
    return true;
}

// A field's value before it is recorded; false when its bytes lie outside the buffer.
// An out-parameter rather than std::optional<double>: GCC put the optional together on the
// stack piece by piece and read it back whole, a stall on every row of every frame.
bool readValue(const FrameState& f, const Row& row, double& value)
{
    double raw = 0;
    bool read = false;
    switch (row.field) {
    case Field::Byte:
    case Field::Flag: read = take(ReadByte(f, row.position), raw); break;
    case Field::U16: read = take(ReadU16(f, row.position), raw); break;
    case Field::U32: read = take(ReadU32(f, row.position), raw); break;
    case Field::Single: read = take(ReadSingle(f, row.position), raw); break;
    case Field::UptimeText: break;
    }
    if (!read) return false;
    switch (row.adapter.kind) {
    case Adapter::Kind::Raw: value = raw; return true;
    case Adapter::Kind::Linear: value = raw * row.adapter.factor + row.adapter.offset; return true;
    case Adapter::Kind::Mask:
        value = static_cast<double>(static_cast<int>(raw) & row.adapter.mask) / row.adapter.mask;
        return true;
    }
    value = raw;
    return true;
}

void recordRows(Recorder& r, const FrameState& f, std::span<const Row> rows)
{
    for (const Row& row : rows) {
        if (row.field == Field::UptimeText) {
            const auto text = UptimeBytesText(f, row.position);
            if (!text || r.RecordText(row.channel, *text) == Next::Stop) return;
            continue;
        }
        double value;
        if (!readValue(f, row, value) || r.RecordSample(row.channel, value) == Next::Stop) return;
    }
}

// Message 176 is a free text for the window's message line, not a sample. The loop stops
// one byte short of the frame's end, so the last byte is never shown; bytes from 127 up are
// dropped, control characters are kept.
void DecodeAmradMessage(Recorder& r, const FrameState& f)
{
    const std::int64_t last = f.FrameLength - 1;
    std::string text;
    for (std::int64_t p = 21; p <= last; ++p) {
        if (p > kFrameBufferSize) return;  // the buffer ends here: the line keeps its old text
        const std::uint8_t b = f.at(static_cast<int>(p));
        if (b < 127) text.push_back(static_cast<char>(b));
    }
    r.RecordMessageText(std::move(text));
}

}  // namespace

void DecodeFrame(Recorder& r)
{
    const FrameState& f = r.currentFrame();
    const std::uint8_t application = f.at(18);
    const std::uint8_t message = f.at(19);
    if (application == kFreeTextApplication && message == kFreeTextMessage) return DecodeAmradMessage(r, f);
    if (const MessageLayout* m = findLayout(application, message)) {
        r.RecordingLayout(*m);
        recordRows(r, f, m->rows);
    }
}

std::string_view decoderName(int application, int message)
{
    if (application == kFreeTextApplication && message == kFreeTextMessage) return kFreeTextDecoder;
    const MessageLayout* m = findLayout(application, message);
    return m ? m->decoder : std::string_view();
}

}  // namespace corvane

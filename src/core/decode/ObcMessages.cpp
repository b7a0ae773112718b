// On-board computer, application 5.
#include "Session.h"
#include "decode/Decoders.h"

namespace corvane {

namespace {
using enum Field;

constexpr Row kObcStatusRows[] = {
    {886, 21, Byte},  // software ID
    {887, 22, U32},   // uptime, seconds
    {888, 26, U16},   // EPS battery
    {889, 28, U16},   // EPS current
    {890, 30, Byte},  // safe mode
    {891, 31, Byte},  // safe reason
    {892, 32, U32},   // on-board clock, Unix seconds
    {893, 36, Byte},  // flight code ID
    {894, 37, Byte},  // reboot cause
};

constexpr Row kObcRebootCountRows[] = {
    {895, 21, U16},
};
}  // namespace

namespace layouts {
const MessageLayout kObcStatus{5, 1, "DecodeObcStatus", kObcStatusRows};
const MessageLayout kObcRebootCount{5, 204, "DecodeObcRebootCount", kObcRebootCountRows};
}  // namespace layouts

void DecodeObcStatus(Session& s) { recordRows(s, layouts::kObcStatus.rows); }
void DecodeObcRebootCount(Session& s) { recordRows(s, layouts::kObcRebootCount.rows); }

// Message 176 is a free text for the window's message line, not a sample. The loop stops
// one byte short of the frame's end, so the last byte is never shown; bytes from 127 up are
// dropped, control characters are kept.
void DecodeAmradMessage(Session& s)
{
    const FrameState& f = s.frame;
    const std::int64_t last = f.FrameLength - 1;
    std::string text;
    for (std::int64_t p = 21; p <= last; ++p) {
        if (p > kFrameBufferSize) return;  // the buffer ends here: the label keeps its old text
        const std::uint8_t b = f.at(static_cast<int>(p));
        if (b < 127) text.push_back(static_cast<char>(b));
    }
    s.setAmradText(std::move(text));
}

}  // namespace corvane

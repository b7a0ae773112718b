#include <array>

#include "Session.h"
#include "decode/Decoders.h"
#include "decode/FieldReaders.h"

namespace corvane {

namespace {

struct Route {
    std::uint8_t application;
    std::uint8_t message;
    void (*decode)(Session&);
};

constexpr Route kRoutes[] = {
    {5, 1, DecodeObcStatus},
    {5, 176, DecodeAmradMessage},
    {5, 204, DecodeObcRebootCount},
    {38, 26, DecodeTrxvuTelemetry},
    {38, 64, DecodeTrxvuRxUptime},
    {38, 74, DecodeTrxvuTxUptime},
    {41, 81, DecodeEpsPower},
    {41, 82, DecodeEpsOutputs},
    {41, 83, DecodeEpsWatchdog},
    {41, 84, DecodeEpsBasic},
    {61, 195, DecodeDeploymentStatus},
    {77, 146, DecodeAdcsRateEstimates},
    {77, 166, DecodeAdcsCssRaw},
    {85, 170, DecodePayloadPressure},
    {85, 175, DecodePayloadPressureHistory},
};

// A field's value before it is recorded; false when its bytes lie outside the buffer.
// An out-parameter rather than std::optional<double>: GCC put the optional together on the
// stack piece by piece and read it back whole, a stall on every row of every frame.
bool readValue(const FrameState& f, const Row& row, double& value)
{
    double raw = 0;
    switch (row.field) {
    case Field::Byte:
    case Field::Flag: {
        const auto v = ReadByte(f, row.position);
        if (!v) return false;
        raw = *v;
        break;
    }
    case Field::U16: {
        const auto v = ReadU16(f, row.position);
        if (!v) return false;
        raw = *v;
        break;
    }
    case Field::U32: {
        const auto v = ReadU32(f, row.position);
        if (!v) return false;
        raw = *v;
        break;
    }
    case Field::Single: {
        const auto v = ReadSingle(f, row.position);
        if (!v) return false;
        raw = *v;
        break;
    }
    case Field::UptimeText: return false;
    }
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

}  // namespace

bool recordRows(Session& s, std::span<const Row> rows)
{
    for (const Row& row : rows) {
        if (row.field == Field::UptimeText) {
            const auto text = UptimeBytesText(s.frame, row.position);
            if (!text || !s.RecordText(row.channel, *text)) return false;
            continue;
        }
        double value;
        if (!readValue(s.frame, row, value) || !s.RecordSample(row.channel, value)) return false;
    }
    return true;
}

std::span<const MessageLayout* const> messageLayouts()
{
    using namespace layouts;
    static const std::array<const MessageLayout*, 14> all = {
        &kObcStatus,  &kObcRebootCount, &kTrxvuTelemetry, &kTrxvuRxUptime,     &kTrxvuTxUptime,
        &kEpsPower,   &kEpsOutputs,     &kEpsWatchdog,    &kEpsBasic,          &kDeploymentStatus,
        &kAdcsRateEstimates, &kAdcsCssRaw, &kPayloadPressure, &kPayloadPressureHistory,
    };
    return all;
}

void DecodeFrame(Session& s)
{
    const std::uint8_t application = s.frame.at(18);
    const std::uint8_t message = s.frame.at(19);
    for (const Route& r : kRoutes) {
        if (r.application == application && r.message == message) {
            r.decode(s);
            return;
        }
    }
}

}  // namespace corvane

// Attitude control (application 77) and payload pressure sensors (application 85):
// readings recorded unscaled.
#include "decode/Decoders.h"

namespace corvane {

namespace {
using enum Field;

// Three Single readings, four bytes apart, at positions 21 to 32 on channels 300 to 302.
constexpr Row kAdcsRateEstimatesRows[] = {
    {300, 21, Single},
    {301, 25, Single},
    {302, 29, Single},
};

// Six U16 readings in two-byte steps from position 21, so the last one takes bytes 31 and 32; they
// go to channels 303 to 308.
constexpr Row kAdcsCssRawRows[] = {
    {303, 21, U16}, {304, 23, U16}, {305, 25, U16}, {306, 27, U16}, {307, 29, U16}, {308, 31, U16},
};

constexpr Row kPayloadPressureRows[] = {
    {400, 21, U16},  // pressure
    {401, 23, U16},  // maximum pressure
    {402, 25, U16},  // temperature
};

// Ten U16 readings in two-byte steps from position 21 to 40, on channels 403 to 412.
constexpr Row kPayloadPressureHistoryRows[] = {
    {403, 21, U16}, {404, 23, U16}, {405, 25, U16}, {406, 27, U16}, {407, 29, U16},
    {408, 31, U16}, {409, 33, U16}, {410, 35, U16}, {411, 37, U16}, {412, 39, U16},
};
}  // namespace

namespace layouts {
// Each layout ties an (application, message) pair to its decoder's name and rows; decoderName
// reports that name for the pair.
const MessageLayout kAdcsRateEstimates{77, 146, "DecodeAdcsRateEstimates", kAdcsRateEstimatesRows};
const MessageLayout kAdcsCssRaw{77, 166, "DecodeAdcsCssRaw", kAdcsCssRawRows};
const MessageLayout kPayloadPressure{85, 170, "DecodePayloadPressure", kPayloadPressureRows};
const MessageLayout kPayloadPressureHistory{85, 175, "DecodePayloadPressureHistory", kPayloadPressureHistoryRows};
}  // namespace layouts

void DecodeAdcsRateEstimates(Session& s) { recordRows(s, layouts::kAdcsRateEstimates.rows); }
void DecodeAdcsCssRaw(Session& s) { recordRows(s, layouts::kAdcsCssRaw.rows); }
void DecodePayloadPressure(Session& s) { recordRows(s, layouts::kPayloadPressure.rows); }
void DecodePayloadPressureHistory(Session& s) { recordRows(s, layouts::kPayloadPressureHistory.rows); }

}  // namespace corvane

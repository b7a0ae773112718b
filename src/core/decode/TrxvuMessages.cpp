// Transceiver, application 38.
#include "decode/Decoders.h"

namespace corvane {

namespace {
using enum Field;

// Raw 16-bit readings through fixed linear calibrations. Both temperatures share one
// calibration with a negative factor: a larger reading is a colder part.
constexpr Row kTrxvuTelemetryRows[] = {
    {959, 21, U16, linear(0.0897)},               // TX supply current, mA
    {960, 23, U16, linear(13.352, -22300)},       // RX Doppler offset, Hz
    {961, 25, U16, linear(0.0305)},               // RX supply current, mA
    {962, 27, U16, linear(0.00488)},              // power bus voltage, V
    {963, 29, U16, linear(-0.0546, 189.5522)},    // LO temperature, C
    {964, 31, U16, linear(-0.0546, 189.5522)},    // PA temperature, C
    {965, 33, U16, linear(0.03, -152)},           // RX RSSI
};

constexpr Row kTrxvuRxUptimeRows[] = {
    {966, 21, UptimeText},
};

constexpr Row kTrxvuTxUptimeRows[] = {
    {967, 21, UptimeText},
};
}  // namespace

namespace layouts {
const MessageLayout kTrxvuTelemetry{38, 26, "DecodeTrxvuTelemetry", kTrxvuTelemetryRows};
const MessageLayout kTrxvuRxUptime{38, 64, "DecodeTrxvuRxUptime", kTrxvuRxUptimeRows};
const MessageLayout kTrxvuTxUptime{38, 74, "DecodeTrxvuTxUptime", kTrxvuTxUptimeRows};
}  // namespace layouts

void DecodeTrxvuTelemetry(Session& s) { recordRows(s, layouts::kTrxvuTelemetry.rows); }
void DecodeTrxvuRxUptime(Session& s) { recordRows(s, layouts::kTrxvuRxUptime.rows); }
void DecodeTrxvuTxUptime(Session& s) { recordRows(s, layouts::kTrxvuTxUptime.rows); }

}  // namespace corvane

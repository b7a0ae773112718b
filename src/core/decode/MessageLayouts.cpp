// Every telemetry message that is a table, in the order of the routing table: its rows in
// recording order, then its (application ID, message ID) in the one list at the end.
#include "decode/Layout.h"

namespace corvane {

namespace {

using enum Field;

// ---------------------------------------------------------------- on-board computer, 5

constexpr Row kObcStatus[] = {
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

constexpr Row kObcRebootCount[] = {
    {895, 21, U16},
};

// ---------------------------------------------------------------- transceiver, 38

// Raw 16-bit readings through fixed linear calibrations. Both temperatures share one
// calibration with a negative factor: a larger reading is a colder part.
constexpr Row kTrxvuTelemetry[] = {
    {959, 21, U16, linear(0.0897)},             // TX supply current, mA
    {960, 23, U16, linear(13.352, -22300)},     // RX Doppler offset, Hz
    {961, 25, U16, linear(0.0305)},             // RX supply current, mA
    {962, 27, U16, linear(0.00488)},            // power bus voltage, V
    {963, 29, U16, linear(-0.0546, 189.5522)},  // LO temperature, C
    {964, 31, U16, linear(-0.0546, 189.5522)},  // PA temperature, C
    {965, 33, U16, linear(0.03, -152)},         // RX RSSI
};

constexpr Row kTrxvuRxUptime[] = {
    {966, 21, UptimeText},
};

constexpr Row kTrxvuTxUptime[] = {
    {967, 21, UptimeText},
};

// ---------------------------------------------------------------- power system, 41

// Power (81), watchdog (83) and basic (84) are recorded as sent: no scale, no offset, no sign.
constexpr Row kEpsPower[] = {
    {100, 21, Byte},  // response code
    {101, 22, U16},   // boost converter 1
    {102, 24, U16},   // board converter 2
    {103, 26, U16},   // board converter 3
    {104, 28, U16},   // current in 1
    {105, 30, U16},   // current in 2
    {106, 32, U16},   // current in 3
    {107, 34, U16},   // boost converter current
    {108, 36, U16},   // total current
    {109, 38, U16},   // reserved; recorded, shown nowhere
    {110, 40, U16},   // recorded, shown nowhere
};

constexpr Row kEpsOutputs[] = {
    {111, 21, Byte},  // response code
    {112, 22, U16},   // output currents 1 to 6
    {113, 24, U16},
    {114, 26, U16},
    {115, 28, U16},
    {116, 30, U16},
    {117, 32, U16},
    {118, 34, Byte},  // output states 1 to 6
    {119, 35, Byte},
    {120, 36, Byte},
    {121, 37, Byte},
    {122, 38, Byte},
    {123, 39, Byte},
    // The BP4 states have no bytes of their own: they repeat states 5 and 6, and the
    // 16-bit block below starts at 40, straight after the sixth state byte.
    {124, 38, Byte},
    {125, 39, Byte},
    {126, 40, U16},  // time till power on, outputs 1 to 6
    {127, 42, U16},
    {128, 44, U16},
    {129, 46, U16},
    {130, 48, U16},
    {131, 50, U16},
    {132, 52, U16},  // time till power on, heater
    {133, 54, U16},  // time till power on, switch
    {134, 56, U16},  // time till power off, outputs 1 to 6
    {135, 58, U16},
    {136, 60, U16},
    {137, 62, U16},
    {138, 64, U16},
    {139, 66, U16},
    {140, 68, U16},  // time till power off, heater
    {141, 70, U16},  // time till power off, switch
    {142, 72, U16},  // 5V latch-ups, channels 1 to 3
    {143, 74, U16},
    {144, 76, U16},
    {145, 78, U16},  // 3V3 latch-ups, channels 1 to 3
    {146, 80, U16},
    {147, 82, U16},
};

constexpr Row kEpsWatchdog[] = {
    {148, 21, Byte},  // response code
    {149, 22, U32},   // time left, I2C watchdog
    {150, 26, U32},   // time left, ground watchdog
    {151, 30, Byte},  // pings left, CSP watchdog 1
    {152, 31, Byte},  // pings left, CSP watchdog 2
    {153, 32, U32},   // I2C watchdog reboots
    {154, 36, U32},   // ground watchdog reboots
    {155, 40, U32},   // CSP1 watchdog reboots
    {156, 44, U32},   // CSP2 watchdog reboots
};

constexpr Row kEpsBasic[] = {
    {157, 21, Byte},  // response code
    {158, 22, U32},   // EPS reboots
    {159, 26, U16},   // temperature 1 (unsigned, like every EPS 16-bit field)
    {160, 28, U16},   // temperature 2
    {161, 30, U16},   // temperature 3
    {162, 32, U16},   // temperature 4
    {163, 34, U16},   // BP4a temperature
    {164, 36, U16},   // BP4b temperature
    {165, 38, Byte},  // last reset cause
    {166, 39, Byte},  // battery mode
    {167, 40, Byte},  // PPT mode
    {168, 41, U16},   // odd position, straight after the three bytes; shown nowhere
};

// ---------------------------------------------------------------- antenna deployment, 61

// Fourteen flags in two bytes. Bit 0 of either byte belongs to no flag.
constexpr Row kDeploymentStatus[] = {
    {200, 21, Flag, bitMask(0x80)},  // system armed
    {201, 21, Flag, bitMask(0x40)},  // antenna 4: deploy active
    {202, 21, Flag, bitMask(0x20)},  //            stop reason
    {203, 21, Flag, bitMask(0x10)},  //            DS not deployed
    {204, 21, Flag, bitMask(0x08)},  // antenna 3: deploy active
    {205, 21, Flag, bitMask(0x04)},  //            stop reason
    {206, 21, Flag, bitMask(0x02)},  //            DS not deployed
    {207, 22, Flag, bitMask(0x80)},  // ignoring DS
    {208, 22, Flag, bitMask(0x40)},  // antenna 2: deploy active
    {209, 22, Flag, bitMask(0x20)},  //            stop reason
    {210, 22, Flag, bitMask(0x10)},  //            DS not deployed
    {211, 22, Flag, bitMask(0x08)},  // antenna 1: deploy active
    {212, 22, Flag, bitMask(0x04)},  //            stop reason
    {213, 22, Flag, bitMask(0x02)},  //            DS not deployed
};

// ---------------------------------------------------------------- attitude control, 77, and payload, 85

// Readings recorded unscaled.
constexpr Row kAdcsRateEstimates[] = {
    {300, 21, Single},
    {301, 25, Single},
    {302, 29, Single},
};

constexpr Row kAdcsCssRaw[] = {
    {303, 21, U16}, {304, 23, U16}, {305, 25, U16}, {306, 27, U16}, {307, 29, U16}, {308, 31, U16},
};

constexpr Row kPayloadPressure[] = {
    {400, 21, U16},  // pressure
    {401, 23, U16},  // maximum pressure
    {402, 25, U16},  // temperature
};

constexpr Row kPayloadPressureHistory[] = {
    {403, 21, U16}, {404, 23, U16}, {405, 25, U16}, {406, 27, U16}, {407, 29, U16},
    {408, 31, U16}, {409, 33, U16}, {410, 35, U16}, {411, 37, U16}, {412, 39, U16},
};

// clang-format off
constexpr MessageLayout kMessageLayouts[] = {
    { 5,   1, "DecodeObcStatus",              kObcStatus},
    { 5, 204, "DecodeObcRebootCount",         kObcRebootCount},
    {38,  26, "DecodeTrxvuTelemetry",         kTrxvuTelemetry},
    {38,  64, "DecodeTrxvuRxUptime",          kTrxvuRxUptime},
    {38,  74, "DecodeTrxvuTxUptime",          kTrxvuTxUptime},
    {41,  81, "DecodeEpsPower",               kEpsPower},
    {41,  82, "DecodeEpsOutputs",             kEpsOutputs},
    {41,  83, "DecodeEpsWatchdog",            kEpsWatchdog},
    {41,  84, "DecodeEpsBasic",               kEpsBasic},
    {61, 195, "DecodeDeploymentStatus",       kDeploymentStatus},
    {77, 146, "DecodeAdcsRateEstimates",      kAdcsRateEstimates},
    {77, 166, "DecodeAdcsCssRaw",             kAdcsCssRaw},
    {85, 170, "DecodePayloadPressure",        kPayloadPressure},
    {85, 175, "DecodePayloadPressureHistory", kPayloadPressureHistory},
};
// clang-format on

}  // namespace

std::span<const MessageLayout> messageLayouts() { return kMessageLayouts; }

// Beside the list rather than in the dispatcher: with the pairs known here, the search of
// every frame compiles to a few compares of constants.
const MessageLayout* findLayout(int application, int message)
{
    for (const MessageLayout& m : kMessageLayouts)
        if (m.application == application && m.message == message) return &m;
    return nullptr;
}

}  // namespace corvane

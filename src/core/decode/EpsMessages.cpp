// Power system, application 41: power (81), watchdog (83) and basic (84). Values are
// recorded as sent: no scale, no offset, no sign.
#include "decode/Decoders.h"

namespace corvane {

namespace {
using enum Field;

constexpr Row kEpsPowerRows[] = {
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

constexpr Row kEpsWatchdogRows[] = {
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

constexpr Row kEpsBasicRows[] = {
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
}  // namespace

namespace layouts {
const MessageLayout kEpsPower{41, 81, "DecodeEpsPower", kEpsPowerRows};
const MessageLayout kEpsWatchdog{41, 83, "DecodeEpsWatchdog", kEpsWatchdogRows};
const MessageLayout kEpsBasic{41, 84, "DecodeEpsBasic", kEpsBasicRows};
}  // namespace layouts

void DecodeEpsPower(Session& s) { recordRows(s, layouts::kEpsPower.rows); }
void DecodeEpsWatchdog(Session& s) { recordRows(s, layouts::kEpsWatchdog.rows); }
void DecodeEpsBasic(Session& s) { recordRows(s, layouts::kEpsBasic.rows); }

}  // namespace corvane

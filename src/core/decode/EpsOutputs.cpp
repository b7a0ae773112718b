// Power system outputs, application 41 message 82.
#include "decode/Decoders.h"

namespace corvane {

namespace {
using enum Field;

constexpr Row kEpsOutputsRows[] = {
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
}  // namespace

namespace layouts {
const MessageLayout kEpsOutputs{41, 82, "DecodeEpsOutputs", kEpsOutputsRows};
}  // namespace layouts

void DecodeEpsOutputs(Session& s) { recordRows(s, layouts::kEpsOutputs.rows); }

}  // namespace corvane

// Antenna deployment, application 61 message 195: fourteen flags in two bytes. Bit 0 of
// either byte belongs to no flag.
#include "decode/Decoders.h"

namespace corvane {

namespace {
using enum Field;

constexpr Row kDeploymentStatusRows[] = {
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
}  // namespace

namespace layouts {
const MessageLayout kDeploymentStatus{61, 195, "DecodeDeploymentStatus", kDeploymentStatusRows};
}  // namespace layouts

void DecodeDeploymentStatus(Session& s) { recordRows(s, layouts::kDeploymentStatus.rows); }

}  // namespace corvane

#pragma once

#include <span>

#include "decode/Layout.h"

namespace corvane {

class Session;

// One decoder per (application ID, message ID); each reads the session's current frame.
void DecodeObcStatus(Session& s);
void DecodeAmradMessage(Session& s);
void DecodeObcRebootCount(Session& s);
void DecodeTrxvuTelemetry(Session& s);
void DecodeTrxvuRxUptime(Session& s);
void DecodeTrxvuTxUptime(Session& s);
void DecodeEpsPower(Session& s);
void DecodeEpsOutputs(Session& s);
void DecodeEpsWatchdog(Session& s);
void DecodeEpsBasic(Session& s);
void DecodeDeploymentStatus(Session& s);
void DecodeAdcsRateEstimates(Session& s);
void DecodeAdcsCssRaw(Session& s);
void DecodePayloadPressure(Session& s);
void DecodePayloadPressureHistory(Session& s);

// The tables behind the decoders above, one family per file.
namespace layouts {
extern const MessageLayout kObcStatus, kObcRebootCount;
extern const MessageLayout kTrxvuTelemetry, kTrxvuRxUptime, kTrxvuTxUptime;
extern const MessageLayout kEpsPower, kEpsWatchdog, kEpsBasic;
extern const MessageLayout kEpsOutputs;
extern const MessageLayout kDeploymentStatus;
extern const MessageLayout kAdcsRateEstimates, kAdcsCssRaw, kPayloadPressure, kPayloadPressureHistory;
}  // namespace layouts

// Calls the decoder of the current frame's (position 18, position 19) pair, or none.
void DecodeFrame(Session& s);

}  // namespace corvane

#pragma once

#include <cstdint>
#include <string_view>

#include "decode/Recorder.h"

namespace corvane {

// The free-text message: the one message decoded by code rather than by a table.
inline constexpr std::uint8_t kFreeTextApplication = 5;
inline constexpr std::uint8_t kFreeTextMessage = 176;
inline constexpr std::string_view kFreeTextDecoder = "DecodeAmradMessage";

// Decodes the recorder's current frame by its (position 18, position 19) pair: the rows of
// its layout in order, or the free text, or nothing for a pair without a decoder. The first
// row that cannot be read (a field beyond the frame buffer), or that the recorder answers
// with Stop, ends the frame's decoding; rows before it stay recorded.
void DecodeFrame(Recorder& recorder);

// The name of the decoder of a pair; empty for a pair without one.
std::string_view decoderName(int application, int message);

}  // namespace corvane

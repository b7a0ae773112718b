#pragma once

#include "kiss_writer.h"

#include <cstddef>
#include <cstdint>
#include <string>

// A pass as the radio hears it, for running through a real TNC: the frames
// as text lines for Dire Wolf's gen_packets, which turns them into audio, and
// the same frames exactly as the TNC hands them back over KISS.

// gen_packets reads a line into a 400-byte buffer: 398 characters, the
// newline and the terminating zero. A longer line is cut without a word and
// its rest read as a line of its own.
inline constexpr std::size_t kTncLineLimit = 398;

// The address part of every line. The last destination character is the
// spacecraft's rolling downlink counter; in the text form it can only be a
// callsign character, so it runs through these 36.
inline constexpr char kTncSource[] = "QX0ZZ-1";
inline constexpr char kTncDestination[] = "CQTLM";
inline constexpr char kTncCounters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Every frame is a KISS data frame: type byte 0 (port 0), the AX.25 header as
// gen_packets builds it from the text (both addresses with the C bit and the
// two reserved bits set, the source marked as the last address, a UI control
// byte, PID 0xF0), the message from position 18 on, and the newline that
// gen_packets keeps as the information field's last byte (in a free text, in
// place of the terminator that would otherwise be last). Each line spells
// the information field with printable characters as they are and <0xNN> for
// every other byte and for '<'.
struct TncPassOptions {
    std::uint32_t seed = 1;
    std::size_t frames = 60;
    std::int64_t start = 0;
    std::string linesPath;   // the gen_packets text
    std::string framesPath;  // the expected frames, a .kss of data frames only
};

struct TncPassResult {
    std::size_t frames = 0;
    std::size_t redealt = 0;  // messages whose line would not fit, replaced by another
    std::string error;        // empty on success
};

TncPassResult writeTncPass(const TncPassOptions& options);

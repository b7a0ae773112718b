#include "tnc_pass.h"

#include "rng.h"
#include "telemetry.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string_view>

namespace {

constexpr std::size_t kHeaderEnd = 17;  // type byte and AX.25 header; the information field follows

void appendAddress(Bytes& out, std::string_view call, unsigned ssid, bool last)
{
    for (std::size_t i = 0; i < 6; ++i)
        out.push_back(static_cast<std::uint8_t>((i < call.size() ? call[i] : ' ') << 1));
    out.push_back(static_cast<std::uint8_t>(0xE0 | (ssid << 1) | (last ? 1 : 0)));
}

Bytes tncHeader(char counter)
{
    std::string destination = kTncDestination;
    destination += counter;
    const std::string_view source = kTncSource;
    const std::size_t dash = source.find('-');
    const unsigned ssid = dash == std::string_view::npos ? 0 : static_cast<unsigned>(source[dash + 1] - '0');

    Bytes out{0x00};
    appendAddress(out, destination, 0, false);
    appendAddress(out, source.substr(0, dash), ssid, true);
    out.push_back(0x03);  // UI frame
    out.push_back(0xF0);  // no layer 3
    return out;
}

std::string tncLine(const Bytes& frame)
{
    std::string line = kTncSource;
    line += '>';
    line += kTncDestination;
    // The counter character, back from its shifted address byte.
    line += static_cast<char>(frame[6] >> 1);
    line += ':';
    // Printable characters go as they are, except '<', which could open an
    // escape; every other byte as <0xNN>. The last byte is the newline that
    // gen_packets adds itself.
    for (std::size_t i = kHeaderEnd; i + 1 < frame.size(); ++i) {
        const std::uint8_t b = frame[i];
        if (b >= 0x20 && b <= 0x7E && b != '<') {
            line += static_cast<char>(b);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "<0x%02X>", b);
            line += escape;
        }
    }
    return line;
}

}  // namespace

TncPassResult writeTncPass(const TncPassOptions& options)
{
    TncPassResult result;
    std::ofstream lines(options.linesPath, std::ios::binary | std::ios::trunc);
    if (!lines) {
        result.error = "cannot write " + options.linesPath + ": " + std::strerror(errno);
        return result;
    }
    KissWriter frames(options.framesPath);
    if (!frames.ok()) {
        result.error = "cannot write " + options.framesPath + ": " + std::strerror(errno);
        return result;
    }

    Rng rng(options.seed);
    Telemetry sat(rng, options.start);
    std::int64_t now = options.start;
    std::int64_t passStart = now;
    std::size_t counter = rng.below(std::size(kTncCounters) - 1);

    for (std::size_t i = 0; i < options.frames; ++i) {
        now += i == 0 ? 0 : rng.between(1, 4);
        if (now - passStart > 660) {  // out of sight: the next pass is an orbit later
            now += rng.between(4800, 5400);
            passStart = now;
        }
        const char counterChar = kTncCounters[counter++ % (std::size(kTncCounters) - 1)];
        const Bytes header = tncHeader(counterChar);

        // Mostly binary messages spell most bytes as six characters; one that
        // would not fit on a line is replaced by the next message dealt, as if
        // the spacecraft had sent that one instead. Short messages always fit,
        // so this ends.
        for (;;) {
            const std::size_t type = sat.nextType();
            Bytes frame = sat.frame(type, now, 0);
            std::copy(header.begin(), header.end(), frame.begin());
            if (type != sat.amradType() && rng.chance(120)) {  // some firmware versions pad their frames
                for (auto pad = rng.between(1, 6); pad > 0; --pad)
                    frame.push_back(static_cast<std::uint8_t>(rng.below(256)));
            }
            // The newline gen_packets adds becomes the frame's last byte. A free
            // text ends in a terminator that is never shown because it is the
            // last byte; the newline takes its place, so that the text shows as
            // it does from a capture.
            if (type == sat.amradType()) frame.pop_back();
            frame.push_back('\n');
            const std::string line = tncLine(frame);
            if (line.size() > kTncLineLimit) {
                ++result.redealt;
                continue;
            }
            lines << line << '\n';
            frames.frame(Frame(std::move(frame)));
            break;
        }
        ++result.frames;
    }
    lines.flush();
    if (!lines)
        result.error = "writing " + options.linesPath + " failed";
    else if (!frames.finish())
        result.error = "writing " + options.framesPath + " failed";
    return result;
}

// corvane-gen: writes seeded KISS capture files (.kss) as the ground station
// records a pass of the Corvane satellite, optionally with the framing
// defects that real recordings show, for samples, tests and benchmarks.

#include "calendar.h"
#include "kiss_writer.h"
#include "rng.h"
#include "telemetry.h"
#include "tnc_pass.h"

#if __has_include("corvane/Version.h")
#include "corvane/Version.h"
// The string that -v prints when the project's version header is available.
#define CORVANE_GEN_VERSION corvane::kVersion
#else
// Built on its own, outside the project's tree of versions.
#define CORVANE_GEN_VERSION "(standalone build)"
#endif

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>

namespace {

// Printed to stdout on -h, and to stderr after every argument error.
constexpr const char* kUsage = R"(usage: corvane-gen [options] OUTPUT.kss

Writes a KISS capture file: every data frame is preceded by a timestamp frame
(type 9, "yyyy-mm-dd hh:mm:ss"). The content is a realistic mix of all fifteen
telemetry messages and is identical for the same seed and options.

  --seed N        random seed (default 1)
  --frames N      number of data frames (default 60; 200000 with --big)
  --start TIME    reception time of the first frame, "yyyy-mm-dd hh:mm:ss"
                  (default "2017-06-26 16:00:00")
  --escapes       many field bytes 0xC0/0xDB/0xDC/0xDD, and some bare FESC
                  pairs (0xDB 0x41) inside frames, to be kept as two bytes
  --short         data frames cut below their layout length (down to one
                  byte) and timestamp frames shorter than 20 bytes
  --junk          junk between frames, single-FEND separations (the second
                  frame is lost), empty frames, bytes before the first FEND
                  and a last frame without its closing FEND
  --long          frames of more than 512 bytes (600, 2000, ...), among them
                  a free-text message of 600 bytes
  --huge N        one extra free-text data frame of N bytes, half-way through
  --untimed       the first three data frames come without timestamp frames
  --awkward       --escapes --short --junk --long --untimed at moderate rates
  --big           benchmark size: --frames defaults to 200000
  --tnc LINES     a pass for a real TNC instead: LINES gets one gen_packets
                  line per data frame (Dire Wolf's "SRC>DEST:info" text, 398
                  characters at most), OUTPUT.kss the same frames as the TNC
                  hands them over KISS (type byte 0, no timestamp frames,
                  the newline gen_packets keeps as the last byte); only
                  --seed, --frames, --start and --big go with it
  -h, --help      this text
  -v, --version   the version

Normal content already holds a few values a decoder must take care with:
32-bit watchdog times near 0xFFFFFFF0, EPS temperatures below zero sent as
65535, 65534, ..., and link-header counters 0xC0 and 0xDB that need escaping.
)";

struct Options {
    std::uint32_t seed = 1;
    std::size_t frames = 60;
    bool framesGiven = false;
    std::string start = "2017-06-26 16:00:00";
    bool escapes = false, shortFrames = false, junk = false, longFrames = false;
    bool untimed = false, awkward = false, big = false;
    // Zero means no extra free-text frame; --huge itself rejects 0.
    std::size_t huge = 0;
    std::string output;
    // When not empty, selects the TNC pass instead of a capture file.
    std::string tncLines;
};

// Rates in per mille. A flag of its own turns its defect up high; --awkward
// turns all of them on at moderate rates so that most frames stay readable.
struct Defects {
    std::uint32_t escapeFrames = 0, escapeBytes = 0, bareFesc = 0;
    std::uint32_t shortData = 0, shortStamp = 0;
    std::uint32_t junk = 0, singleFend = 0, emptyFrame = 0;
    std::uint32_t longFrames = 0;
    bool messyEnds = false;  // leading junk and an unterminated last frame
    bool forceLong = false;
    // Number of leading data frames written without a timestamp frame.
    std::size_t untimed = 0;
};

Defects defectsFor(const Options& o)
{
    Defects d;
    // A defect's own flag wins over --awkward: with both --escapes and --awkward, escapeFrames is
    // 500, not 100.
    const auto set = [](bool high, bool moderate, std::uint32_t h, std::uint32_t m) {
        return high ? h : moderate ? m : 0u;
    };
    const bool a = o.awkward;
    d.escapeFrames = set(o.escapes, a, 500, 100);
    d.escapeBytes = set(o.escapes, a, 250, 150);
    d.bareFesc = set(o.escapes, a, 150, 40);
    d.shortData = set(o.shortFrames, a, 250, 60);
    d.shortStamp = set(o.shortFrames, a, 100, 30);
    d.junk = set(o.junk, a, 100, 30);
    d.singleFend = set(o.junk, a, 50, 15);
    d.emptyFrame = set(o.junk, a, 80, 25);
    d.longFrames = set(o.longFrames, a, 50, 15);
    d.messyEnds = o.junk || a;
    d.forceLong = o.longFrames || a;
    d.untimed = (o.untimed || a) ? 3 : 0;
    return d;
}

bool parseNumber(const char* text, std::size_t& value)
{
    const char* end = text + std::strlen(text);
    auto [ptr, ec] = std::from_chars(text, end, value);
    // Rejects an empty string, trailing text such as "12x", and signs or leading spaces, which
    // from_chars does not accept for an unsigned value.
    return ec == std::errc() && ptr == end && ptr != text;
}

// Returns 0 to go on, otherwise the exit code.
int parseOptions(int argc, char** argv, Options& o)
{
    // Pointers to members let one map entry set any plain flag.
    const std::map<std::string, bool Options::*> flags = {
        {"--escapes", &Options::escapes}, {"--short", &Options::shortFrames}, {"--junk", &Options::junk},
        {"--long", &Options::longFrames}, {"--untimed", &Options::untimed},   {"--awkward", &Options::awkward},
        {"--big", &Options::big},
    };
    // Options that take a value advance i inside the condition, and only once hasValue holds. When
    // the value fails to parse, the chain falls through to the error branch, which names the
    // option itself.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        std::size_t number = 0;
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            // -1 tells main to exit with 0 after help or version.
            return -1;
        } else if (arg == "-v" || arg == "--version") {
            std::printf("corvane-gen %s\n", CORVANE_GEN_VERSION);
            return -1;
        } else if (arg == "--seed" && hasValue && parseNumber(argv[++i], number) && number <= 0xFFFF'FFFFu) {
            o.seed = static_cast<std::uint32_t>(number);
        } else if (arg == "--frames" && hasValue && parseNumber(argv[++i], number)) {
            o.frames = number;
            o.framesGiven = true;
        } else if (arg == "--huge" && hasValue && parseNumber(argv[++i], number) && number > 0) {
            o.huge = number;
        } else if (arg == "--tnc" && hasValue) {
            o.tncLines = argv[++i];
        } else if (arg == "--start" && hasValue) {
            o.start = argv[++i];
        } else if (const auto flag = flags.find(arg); flag != flags.end()) {
            o.*(flag->second) = true;
        } else if (!arg.starts_with("-") && o.output.empty()) {
            o.output = arg;
        } else {
            std::fprintf(stderr, "corvane-gen: bad or incomplete argument '%s'\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    if (o.output.empty()) {
        std::fprintf(stderr, "corvane-gen: no output file\n%s", kUsage);
        return 2;
    }
    // Applies only when --frames was not given. It runs after the loop, so the order of the two
    // options does not matter.
    if (o.big && !o.framesGiven) o.frames = 200'000;
    // The defects are those of capture files; a radio link has none of them.
    if (!o.tncLines.empty() &&
        (o.escapes || o.shortFrames || o.junk || o.longFrames || o.untimed || o.awkward || o.huge)) {
        std::fprintf(stderr, "corvane-gen: --tnc goes only with --seed, --frames, --start and --big\n%s", kUsage);
        return 2;
    }
    return 0;
}

// Lays frames out on the wire. Each frame is held back until the next one
// arrives, so that the very last can be left without its closing FEND.
class Capture {
public:
    Capture(KissWriter& writer, Rng& rng, const Defects& defects) : writer_(writer), rng_(rng), defects_(defects)
    {
        if (defects_.messyEnds) writer_.raw(junk());  // costs the first frame: a reader drops it with the junk
    }

    void add(Frame frame)
    {
        // The pending frame is written only now, so the defects that sit between two frames land
        // after it and before the new one.
        if (pending_) {
            writer_.frame(*pending_);
            if (rng_.chance(defects_.junk)) writer_.raw(junk());  // swallows the next frame as well
            if (rng_.chance(defects_.emptyFrame)) writer_.raw({kFend, kFend});
            // The new frame then loses its opening FEND and shares the pending frame's closing
            // one.
            if (rng_.chance(defects_.singleFend)) frame.opening = false;
        }
        pending_ = std::move(frame);
    }

    void finish()
    {
        if (!pending_) return;
        // Only the last frame can end the file unterminated, and only when messyEnds is set.
        pending_->closing = !defects_.messyEnds;
        writer_.frame(*pending_);
        pending_.reset();
    }

private:
    Bytes junk()
    {
        // One to twelve bytes. Values up to 0xBF also exclude FESC (0xDB), so junk never holds an
        // escape sequence.
        Bytes bytes(static_cast<std::size_t>(rng_.between(1, 12)));
        for (auto& b : bytes) b = static_cast<std::uint8_t>(rng_.between(0, 0xBF));  // anything but FEND
        return bytes;
    }

    KissWriter& writer_;
    Rng& rng_;
    const Defects& defects_;
    std::optional<Frame> pending_;
};

Frame timestampFrame(std::int64_t now, Rng& rng, const Defects& defects)
{
    Frame frame(Bytes{9});
    for (const char c : formatTimestamp(now)) frame.bytes.push_back(static_cast<std::uint8_t>(c));
    // A full timestamp frame is 20 bytes, the type byte and 19 characters. A cut keeps 1 to 19 of
    // them, and 1 leaves the type byte alone.
    if (rng.chance(defects.shortStamp)) frame.bytes.resize(static_cast<std::size_t>(rng.between(1, 19)));
    return frame;
}

// Field bytes that need escaping, and bare FESC pairs that must not be
// unescaped. The type byte and the two IDs stay, so the message still
// reaches its decoder.
void addEscapes(Frame& frame, Rng& rng, const Defects& defects)
{
    // FEND and FESC appear twice, so each is drawn with chance 2/6, and TFEND and TFESC each with
    // 1/6.
    static constexpr std::uint8_t awkwardBytes[] = {kFend, kFend, kFesc, kFesc, kTfend, kTfesc};
    Bytes& b = frame.bytes;
    if (rng.chance(defects.escapeFrames)) {
        // Index 0 and the ID bytes at 17 and 18 are never replaced.
        for (std::size_t i = 1; i < b.size(); ++i)
            if (i != 17 && i != 18 && rng.chance(defects.escapeBytes))
                b[i] = awkwardBytes[rng.below(std::size(awkwardBytes))];
    }
    // At least 22 bytes makes the range 19 to size - 2 non-empty and keeps at + 1 inside the
    // frame. Starting at 19 leaves the IDs alone, and 0x41 is the ordinary byte that a bare FESC
    // in Frame requires after it.
    if (b.size() >= 22 && rng.chance(defects.bareFesc)) {
        const auto at = static_cast<std::size_t>(rng.between(19, static_cast<std::int64_t>(b.size()) - 2));
        b[at] = kFesc;
        b[at + 1] = 0x41;
        frame.bareFesc.push_back(at);
    }
}

void cutShort(Bytes& bytes, std::size_t layout, Rng& rng)
{
    // All three draws are made whatever the kind, so each cut takes the same amount from the
    // random stream. Kinds 2 and 3 both cut to between 19 and layout - 1, half of all cuts; kind 0
    // leaves only the type byte.
    const std::uint32_t kind = rng.below(4);
    const std::int64_t below19 = rng.between(2, 18);
    const std::int64_t belowLayout = rng.between(19, static_cast<std::int64_t>(layout) - 1);
    bytes.resize(static_cast<std::size_t>(kind == 0 ? 1 : kind == 1 ? below19 : belowLayout));
}

// Appends random bytes until length is reached; a frame that is already that long is left as it
// is.
void padTo(Bytes& bytes, std::size_t length, Rng& rng)
{
    while (bytes.size() < length) bytes.push_back(static_cast<std::uint8_t>(rng.below(256)));
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    // An rc of -1 (help or version) becomes exit code 0; a positive rc is returned as it is.
    if (const int rc = parseOptions(argc, argv, options)) return rc < 0 ? 0 : rc;
    // A --start that does not parse is reported only here, after every other option was accepted.
    const auto start = parseTimestamp(options.start);
    if (!start) {
        std::fprintf(stderr, "corvane-gen: --start wants \"yyyy-mm-dd hh:mm:ss\", got '%s'\n", options.start.c_str());
        return 2;
    }
    // The TNC pass writes both files itself and returns before the capture writer is created.
    if (!options.tncLines.empty()) {
        const TncPassResult pass =
            writeTncPass({options.seed, options.frames, *start, options.tncLines, options.output});
        if (!pass.error.empty()) {
            std::fprintf(stderr, "corvane-gen: %s\n", pass.error.c_str());
            return 1;
        }
        std::printf("corvane-gen: %zu data frames written to %s and %s; messages too long for a line, replaced: %zu\n",
                    pass.frames, options.tncLines.c_str(), options.output.c_str(), pass.redealt);
        return 0;
    }
    KissWriter writer(options.output);
    if (!writer.ok()) {
        std::fprintf(stderr, "corvane-gen: cannot write %s: %s\n", options.output.c_str(), std::strerror(errno));
        return 1;
    }

    const Defects defects = defectsFor(options);
    Rng rng(options.seed);
    Telemetry sat(rng, *start);
    Capture capture(writer, rng, defects);
    const std::size_t n = options.frames;
    std::int64_t now = *start;
    std::int64_t passStart = now;
    // The link-header counter starts at a seeded value and wraps from 255 to 0 as it is
    // incremented per frame.
    auto counter = static_cast<std::uint8_t>(rng.below(256));
    std::size_t written = 0;

    for (std::size_t i = 0; i < n; ++i) {
        // The first frame carries --start exactly; later ones come 1 to 4 seconds apart.
        now += i == 0 ? 0 : rng.between(1, 4);
        if (now - passStart > 660) {  // out of sight: the next pass is an orbit later
            now += rng.between(4800, 5400);
            passStart = now;
        }
        // With untimed = 3, the data frames with i = 0, 1 and 2 get no timestamp frame.
        if (i >= defects.untimed) capture.add(timestampFrame(now, rng, defects));

        // When forced, longTo is 600 at i = n / 3 and 2000 at i = 2 * n / 3; with n = 60 these are
        // i = 20 and 40. With n = 1 both are 0, and the 600-byte text wins.
        std::size_t longTo = 0;
        const bool longText = defects.forceLong && i == n / 3;  // runs past what a 512-byte buffer holds
        if (longText)
            longTo = 600;
        else if (defects.forceLong && i == 2 * n / 3)
            longTo = 2000;
        else if (rng.chance(defects.longFrames))
            longTo = std::array<std::size_t, 4>{513, 600, 1024, 2000}[rng.below(4)];
        const std::size_t type = longText ? sat.amradType() : sat.nextType();
        const bool text = type == sat.amradType();

        // Free-text frames pass longTo to the generator as their length; other types pass 0 and
        // are padded below.
        Frame frame(sat.frame(type, now, counter++, text ? longTo : 0));
        // layout is the length before padding, so a cut always lands below the message's own
        // length, padded or not.
        const std::size_t layout = frame.bytes.size();
        if (longTo)
            padTo(frame.bytes, longTo, rng);
        else if (!text && rng.chance(120))  // some firmware versions pad their frames
            padTo(frame.bytes, layout + static_cast<std::size_t>(rng.between(1, 6)), rng);
        // Cutting follows padding, so a padded frame can still be cut short.
        if (rng.chance(defects.shortData)) cutShort(frame.bytes, layout, rng);
        // Escapes come last, after any cut, so they stay within the bytes actually written.
        addEscapes(frame, rng, defects);
        capture.add(std::move(frame));
        // Counts data frames only, not timestamp frames.
        ++written;

        // At the middle index, an extra timestamp frame and free-text frame follow the ordinary
        // one. They are timed even when untimed frames are asked for, and get no short cut or
        // escapes.
        if (options.huge && i == n / 2) {
            capture.add(timestampFrame(now, rng, defects));
            // The generator is asked for at least 22 bytes; the frame is then resized to exactly
            // N.
            Frame huge(sat.frame(sat.amradType(), now, counter++, std::max<std::size_t>(options.huge, 22)));
            huge.bytes.resize(options.huge);
            capture.add(std::move(huge));
            ++written;
        }
    }
    capture.finish();
    // Writes the held-back buffer. A stream error from any earlier write also shows here, since
    // the stream's failure state persists.
    if (!writer.finish()) {
        std::fprintf(stderr, "corvane-gen: writing %s failed\n", options.output.c_str());
        return 1;
    }
    std::printf("corvane-gen: %zu data frames written to %s\n", written, options.output.c_str());
    return 0;
}

#include "telemetry.h"

#include <algorithm>
#include <bit>
#include <string_view>

namespace {

constexpr std::string_view kBeaconTexts[] = {
    "CQ CQ de QX0ZZ",         "QX0ZZ CORVANE TLM OK",        "HELLO FROM CORVANE 73",
    "QX0ZZ PSE QSL VIA BURO", "CORVANE ALL SYSTEMS NOMINAL",
};

constexpr std::size_t kFieldSize[] = {1, 2, 4, 4};  // by Kind

// AX.25 address: six shifted callsign characters and the SSID byte, whose
// lowest bit marks the last address of the header.
void appendAddress(Bytes& out, std::string_view call, unsigned ssid, std::uint8_t flags)
{
    for (std::size_t i = 0; i < 6; ++i)
        out.push_back(static_cast<std::uint8_t>((i < call.size() ? call[i] : ' ') << 1));
    out.push_back(static_cast<std::uint8_t>(flags | (ssid << 1)));
}

}  // namespace

Telemetry::Telemetry(Rng& rng, std::int64_t start)
    : rng_(rng),
      start_(start),
      now_(start),
      passStart_(start),
      obcUptime_(rng.between(20'000, 3'000'000)),
      rxUptime_(rng.between(1'000, 900'000)),
      txUptime_(rng.between(100, 90'000)),
      clockSkew_(rng.between(-4, 20)),
      rebootCount_(rng.between(12, 60)),
      epsReboots_(rng.between(30, 90)),
      rebootCause_(rng.between(0, 4))
{
    for (auto& on : outputs_) on = rng_.chance(600);
    for (auto& count : latchups_) count = rng_.chance(200) ? rng_.below(4) + 1 : 0;
    buildTypes();
    for (std::size_t t = 0; t < types_.size(); ++t) {
        if (types_[t].fields.empty()) amradType_ = t;
        deck_.insert(deck_.end(), static_cast<std::size_t>(types_[t].weight), t);
    }
    dealt_ = deck_.size();
}

std::function<std::uint32_t()> Telemetry::between(std::int64_t lo, std::int64_t hi)
{
    return [this, lo, hi] { return static_cast<std::uint32_t>(rng_.between(lo, hi)); };
}

std::function<std::uint32_t()> Telemetry::fixed(std::uint32_t value)
{
    return [value] { return value; };
}

// Housekeeping drifts rather than jumping, so charts of a pass look real.
std::function<std::uint32_t()> Telemetry::walk(std::int64_t& state, std::int64_t lo, std::int64_t hi, std::int64_t step)
{
    return [this, &state, lo, hi, step] {
        state = std::clamp(state + rng_.between(-step, step), lo, hi);
        return static_cast<std::uint32_t>(state);
    };
}

// Body rates of a slowly tumbling spacecraft, within about +-0.05 rad/s. The
// walk is kept in integers and converted once, so the float bits are the
// same on every IEEE-754 machine.
std::function<std::uint32_t()> Telemetry::rate(std::int64_t& microRadPerSecond)
{
    return [this, &microRadPerSecond] {
        microRadPerSecond = std::clamp<std::int64_t>(microRadPerSecond + rng_.between(-1500, 1500), -50'000, 50'000);
        return std::bit_cast<std::uint32_t>(static_cast<float>(static_cast<double>(microRadPerSecond) / 1e6));
    };
}

// Watchdog counters are unsigned on board; now and then one sits just below
// 2^32 (a timer that wrapped), which a decoder must be ready for.
std::function<std::uint32_t()> Telemetry::watchdogTime(std::int64_t lo, std::int64_t hi)
{
    return [this, lo, hi] {
        if (rng_.chance(80)) return 0xFFFF'FFF0u + rng_.below(16);
        return static_cast<std::uint32_t>(rng_.between(lo, hi));
    };
}

// EPS temperatures are signed degrees sent in a 16-bit field: in eclipse a
// board can drop below zero and then shows up as 65535, 65534, ...
std::function<std::uint32_t()> Telemetry::temperature(std::int64_t& state)
{
    return [this, &state] {
        state = std::clamp<std::int64_t>(state + rng_.between(-1, 1), -6, 38);
        return static_cast<std::uint32_t>(state & 0xFFFF);
    };
}

// Uptime as seconds, minutes, hours, days bytes of one running clock.
Field Telemetry::uptimeByte(const std::int64_t& base, int part)
{
    return {Kind::U8, [this, &base, part] {
                const std::int64_t up = base + (now_ - start_);
                static constexpr std::int64_t divisors[] = {1, 60, 3600, 86400};
                static constexpr std::int64_t moduli[] = {60, 60, 24, 256};
                return static_cast<std::uint32_t>(up / divisors[part] % moduli[part]);
            }};
}

void Telemetry::buildTypes()
{
    using K = Kind;
    const bool deployed = rng_.chance(850);
    // Antennas out: every stop-reason flag set. Still stowed: armed, with the
    // deployment switches reporting "not deployed".
    const std::uint32_t deployHigh = deployed ? 0x24 : 0x92;
    const std::uint32_t deployLow = deployed ? 0x24 : 0x12;
    auto current = [this](std::size_t i) {  // mA; an output that is off leaks a little
        return Field{Kind::U16, [this, i] {
                         return outputs_[i] ? static_cast<std::uint32_t>(rng_.between(20, 180)) : rng_.below(3);
                     }};
    };
    auto state = [this](std::uint32_t on) { return Field{Kind::U8, fixed(on)}; };
    auto count = [this](std::uint32_t n) { return Field{Kind::U16, fixed(n)}; };
    auto timer = [this](std::uint32_t hi) {  // mostly idle, now and then counting down
        return Field{Kind::U16, [this, hi] { return rng_.chance(40) ? rng_.below(hi) + 1 : 0u; }};
    };
    auto history = [this] { return Field{Kind::U16, between(9950, 10150)}; };

    types_ = {
        {5,
         1,
         4,
         {
             // OBC status
             {K::U8, fixed(7)},  // software ID
             {K::U32, [this] { return static_cast<std::uint32_t>(obcUptime_ + now_ - start_); }},
             {K::U16, walk(battery_, 7000, 8400, 12)},  // battery, mV
             {K::U16, between(80, 450)},                // current, mA
             {K::U8, [this] { return static_cast<std::uint32_t>(safeMode_ = rng_.chance(30)); }},
             {K::U8, [this] { return static_cast<std::uint32_t>(safeMode_ ? rng_.between(1, 5) : 0); }},
             {K::U32, [this] { return static_cast<std::uint32_t>(now_ - clockSkew_); }},  // Unix time
             {K::U8, fixed(18)},                                                          // flight code ID
             {K::U8, [this] { return static_cast<std::uint32_t>(rebootCause_); }},
         }},
        {5, 176, 1, {}},  // free text
        {5, 204, 1, {{K::U16, [this] { return static_cast<std::uint32_t>(rebootCount_); }}}},
        {38,
         26,
         3,
         {
             // TRXVU raw readings; the decoder calibrates them
             {K::U16, between(800, 2200)},  // TX current, 72..197 mA
             {K::U16,
              [this] {  // Doppler, sweeping from +10 to -10 kHz over a pass
                  const std::int64_t r = 2420 - (now_ - passStart_) * 1500 / 660 + rng_.between(-5, 5);
                  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(r, 900, 2440));
              }},
             {K::U16, between(1800, 2300)},                // RX current, 55..70 mA
             {K::U16, between(1460, 1700)},                // bus, 7.1..8.3 V
             {K::U16, walk(trxTemps_[0], 2900, 3300, 4)},  // LO, 9..31 C
             {K::U16, walk(trxTemps_[1], 2700, 3250, 6)},  // PA, 12..42 C
             {K::U16, between(1100, 1900)},                // RSSI, -119..-95 dBm
         }},
        {38,
         64,
         2,
         {uptimeByte(rxUptime_, 0), uptimeByte(rxUptime_, 1),  // receiver uptime
          uptimeByte(rxUptime_, 2), uptimeByte(rxUptime_, 3)}},
        {38,
         74,
         2,
         {uptimeByte(txUptime_, 0), uptimeByte(txUptime_, 1),  // transmitter uptime
          uptimeByte(txUptime_, 2), uptimeByte(txUptime_, 3)}},
        {41,
         81,
         3,
         {
             // EPS power
             {K::U8, fixed(0)},  // response code
             {K::U16, between(3900, 5600)},
             {K::U16, between(3900, 5600)},
             {K::U16, between(3900, 5600)},
             {K::U16, between(0, 420)},
             {K::U16, between(0, 420)},
             {K::U16, between(0, 420)},
             {K::U16, between(150, 700)},  // boost converter current
             {K::U16, between(160, 460)},  // total current
             {K::U16, fixed(0)},
             {K::U16, fixed(0)},  // reserved
         }},
        {41,
         82,
         2,
         {
             // EPS outputs
             {K::U8, fixed(0)},
             current(0),
             current(1),
             current(2),
             current(3),
             current(4),
             current(5),
             state(outputs_[0]),
             state(outputs_[1]),
             state(outputs_[2]),
             state(outputs_[3]),
             state(outputs_[4]),
             state(outputs_[5]),
             // times till power on: six outputs, heater, switch; then the same till power off
             timer(600),
             timer(600),
             timer(600),
             timer(600),
             timer(600),
             timer(600),
             timer(600),
             timer(600),
             timer(900),
             timer(900),
             timer(900),
             timer(900),
             timer(900),
             timer(900),
             timer(900),
             timer(900),
             // latch-ups: three 5V channels, three 3V3 channels
             count(latchups_[0]),
             count(latchups_[1]),
             count(latchups_[2]),
             count(latchups_[3]),
             count(latchups_[4]),
             count(latchups_[5]),
         }},
        {41,
         83,
         2,
         {
             // EPS watchdog
             {K::U8, fixed(0)},
             {K::U32, watchdogTime(0, 600)},         // I2C watchdog, s
             {K::U32, watchdogTime(3600, 172'800)},  // ground watchdog, s
             {K::U8, between(5, 10)},
             {K::U8, between(5, 10)},                                          // CSP pings left
             {K::U32, fixed(static_cast<std::uint32_t>(rng_.between(0, 3)))},  // reboots per watchdog
             {K::U32, fixed(static_cast<std::uint32_t>(rng_.between(0, 6)))},
             {K::U32, fixed(static_cast<std::uint32_t>(rng_.between(0, 12)))},
             {K::U32, fixed(static_cast<std::uint32_t>(rng_.between(0, 12)))},
         }},
        {41,
         84,
         2,
         {
             // EPS basic
             {K::U8, fixed(0)},
             {K::U32, [this] { return static_cast<std::uint32_t>(epsReboots_); }},
             {K::U16, temperature(epsTemps_[0])},
             {K::U16, temperature(epsTemps_[1])},
             {K::U16, temperature(epsTemps_[2])},
             {K::U16, temperature(epsTemps_[3])},
             {K::U16, temperature(epsTemps_[4])},
             {K::U16, temperature(epsTemps_[5])},                             // battery pack a, b
             {K::U8, fixed(static_cast<std::uint32_t>(rng_.between(0, 7)))},  // last reset cause
             {K::U8, between(3, 4)},                                          // battery mode: normal, full
             {K::U8, fixed(2)},                                               // PPT mode: fixed
             {K::U16, fixed(0)},
         }},
        {61,
         195,
         1,
         {
             // antenna deployment flags; bit 0 is unused noise
             {K::U8, [this, deployHigh] { return deployHigh | rng_.below(2); }},
             {K::U8, [this, deployLow] { return deployLow | rng_.below(2); }},
         }},
        {77, 146, 3, {{K::F32, rate(rates_[0])}, {K::F32, rate(rates_[1])}, {K::F32, rate(rates_[2])}}},
        {77,
         166,
         2,
         {
             // coarse sun sensors: some lit, some dark
             {K::U16, between(0, 3200)},
             {K::U16, between(0, 40)},
             {K::U16, between(0, 3200)},
             {K::U16, between(0, 40)},
             {K::U16, between(0, 3200)},
             {K::U16, between(0, 900)},
         }},
        {85,
         170,
         1,
         {
             // payload pressure, 0.1 hPa, and temperature, 0.01 C
             {K::U16, walk(pressure_, 9900, 10200, 8)},
             {K::U16, [this] { return static_cast<std::uint32_t>(maxPressure_ = std::max(maxPressure_, pressure_)); }},
             {K::U16, between(1800, 2600)},
         }},
        {85,
         175,
         1,
         {history(), history(), history(), history(), history(), history(), history(), history(), history(),
          history()}},
    };
}

std::size_t Telemetry::nextType()
{
    if (dealt_ == deck_.size()) {
        for (std::size_t i = deck_.size() - 1; i > 0; --i) std::swap(deck_[i], deck_[rng_.below(i + 1)]);
        dealt_ = 0;
    }
    return deck_[dealt_++];
}

void Telemetry::appendText(Bytes& out, std::size_t textLength)
{
    std::string_view text = kBeaconTexts[rng_.below(std::size(kBeaconTexts))];
    if (textLength == 0) {
        out.insert(out.end(), text.begin(), text.end());
    } else {
        // A long message repeats the text, blank-separated, up to the length.
        for (std::size_t i = 0; out.size() + 1 < textLength; ++i) {
            const std::size_t at = i % (text.size() + 1);
            out.push_back(static_cast<std::uint8_t>(at == text.size() ? ' ' : text[at]));
        }
    }
    out.push_back(0x00);  // terminator the transmitter appends; never shown
}

Bytes Telemetry::frame(std::size_t type, std::int64_t now, std::uint8_t counter, std::size_t textLength)
{
    if (now - now_ > 1800) passStart_ = now;
    now_ = now;
    const MessageType& message = types_[type];

    Bytes out{0x00};  // KISS data frame, port 0
    appendAddress(out, "CQ", 0, 0xE0);
    appendAddress(out, "QX0ZZ", 1, 0x61);
    out.push_back(0x03);  // UI frame
    out.push_back(0xF0);  // no layer 3
    // The spacecraft puts its rolling downlink counter into the last
    // destination character; ground software shows that byte as the counter.
    out[6] = counter;
    out.push_back(message.app);
    out.push_back(message.msg);
    out.push_back(0x00);

    if (message.fields.empty()) {
        appendText(out, textLength);
        return out;
    }
    for (const auto& field : message.fields) {
        const std::uint32_t value = field.value();
        for (std::size_t i = 0; i < kFieldSize[static_cast<std::size_t>(field.kind)]; ++i)
            out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    return out;
}

#pragma once

#include "kiss_writer.h"
#include "rng.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

enum class Kind { U8, U16, U32, F32 };

struct Field {
    Kind kind;
    std::function<std::uint32_t()> value;  // an F32 field returns the float's bits
};

struct MessageType {
    std::uint8_t app;
    std::uint8_t msg;
    int weight;                 // copies of this type in one dealing deck
    std::vector<Field> fields;  // empty for the free-text message
};

// A simulated spacecraft: slowly drifting housekeeping values, clocks that
// run with the reception time, and the message layouts that carry them.
class Telemetry {
public:
    Telemetry(Rng& rng, std::int64_t start);
    Telemetry(const Telemetry&) = delete;
    Telemetry& operator=(const Telemetry&) = delete;

    // Deals the next message type from a shuffled deck that holds every type
    // at least once, so any run of one deck's size contains all of them.
    std::size_t nextType();
    std::size_t amradType() const { return amradType_; }

    // The data frame of one message received at `now`. `counter` goes into
    // the link header. A positive `textLength` sets the free-text message's
    // whole frame length instead of picking a short beacon text.
    Bytes frame(std::size_t type, std::int64_t now, std::uint8_t counter, std::size_t textLength = 0);

private:
    std::function<std::uint32_t()> between(std::int64_t lo, std::int64_t hi);
    std::function<std::uint32_t()> fixed(std::uint32_t value);
    std::function<std::uint32_t()> walk(std::int64_t& state, std::int64_t lo, std::int64_t hi, std::int64_t step);
    std::function<std::uint32_t()> rate(std::int64_t& microRadPerSecond);
    std::function<std::uint32_t()> watchdogTime(std::int64_t lo, std::int64_t hi);
    std::function<std::uint32_t()> temperature(std::int64_t& state);
    Field uptimeByte(const std::int64_t& base, int part);
    void buildTypes();
    void appendText(Bytes& out, std::size_t textLength);

    Rng& rng_;
    std::vector<MessageType> types_;
    std::vector<std::size_t> deck_;
    std::size_t dealt_ = 0;
    std::size_t amradType_ = 0;

    // Clocks, in seconds; the uptimes are their values at `start_`.
    std::int64_t start_, now_, passStart_;
    std::int64_t obcUptime_, rxUptime_, txUptime_, clockSkew_;
    // Slowly changing housekeeping.
    std::int64_t battery_ = 7900, safeMode_ = 0, pressure_ = 10050, maxPressure_ = 10120;
    std::array<std::int64_t, 6> epsTemps_{18, 19, 21, 20, 14, 15};
    std::array<std::int64_t, 2> trxTemps_{3080, 3020};
    std::array<std::int64_t, 3> rates_{12000, -8000, 3000};
    // Fixed for a capture.
    std::int64_t rebootCount_, epsReboots_, rebootCause_;
    std::array<std::uint32_t, 6> outputs_{}, latchups_{};
};

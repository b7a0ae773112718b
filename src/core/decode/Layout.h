#pragma once

// Message layouts as data. A message is one table of rows in recording order, found by its
// (application ID, message ID) in the one list of layouts; one loop records every table,
// so a layout cannot drift from its description. Adding a message is adding its table to
// that list (MessageLayouts.cpp).

#include <cstdint>
#include <span>
#include <string_view>

namespace corvane {

enum class Field : std::uint8_t {
    Byte,        // one unsigned byte
    U16,         // unsigned little-endian 16-bit
    U32,         // unsigned little-endian 32-bit
    Single,      // little-endian IEEE-754 single, widened to double
    Flag,        // (byte AND mask) / mask: 0 or 1
    UptimeText,  // four bytes s, m, h, d as "<d>d hh:mm:ss", recorded as the channel's text
};

constexpr int fieldWidth(Field f)
{
    switch (f) {
    case Field::Byte:
    case Field::Flag: return 1;
    case Field::U16: return 2;
    case Field::U32:
    case Field::Single:
    case Field::UptimeText: return 4;
    }
    return 1;
}

// What turns a field into its value: nothing, r * factor + offset (multiplication first,
// in double precision), or a flag mask.
struct Adapter {
    enum class Kind : std::uint8_t { Raw, Linear, Mask } kind = Kind::Raw;
    double factor = 1;
    double offset = 0;
    std::uint8_t mask = 0;
};
constexpr Adapter linear(double factor, double offset = 0) { return {Adapter::Kind::Linear, factor, offset, 0}; }
constexpr Adapter bitMask(std::uint8_t mask) { return {Adapter::Kind::Mask, 1, 0, mask}; }

struct Row {
    std::int16_t channel;
    std::int16_t position;
    Field field;
    Adapter adapter = {};
};

struct MessageLayout {
    std::uint8_t application;
    std::uint8_t message;
    std::string_view decoder;  // the decoder's name, as summaries show it
    std::span<const Row> rows;
};

// Every message that is a table; the free-text message is not (Dispatcher.h).
std::span<const MessageLayout> messageLayouts();
// The layout of a pair, or nullptr.
const MessageLayout* findLayout(int application, int message);

}  // namespace corvane

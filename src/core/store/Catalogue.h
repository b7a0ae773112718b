#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "store/ChannelStore.h"

namespace corvane {

// Places and sizes are in twips (15 to a pixel at 96 dpi), as the window's layout was drawn.
struct PanelInfo {
    std::string_view name;     // Frame3 ... Frame10
    std::string_view caption;
    int tab;                   // 0 to 2
    int top;
    int height;
    int rows;
};

struct ChannelInfo {
    std::int16_t channel;
    std::string_view caption;
    // Text of the unit label; only meaningful when hasUnitLabel.
    std::string_view unit;
    bool hasUnitLabel;
    std::uint8_t panel;  // index into panels()
    std::uint8_t row;    // 1-based
    std::uint8_t column; // 1-based
    std::int16_t selectorWidth = 1815;
    std::int16_t valueWidth = 735;
};

inline constexpr std::array<std::string_view, 4> kTabCaptions = {"Telemetry #1", "Telemetry #2", "Telemetry #3",
                                                                  "Statistics"};
inline constexpr int kPanelWidth = 10095;
inline constexpr int kPanelLeft = 120;
inline constexpr int kFirstRowTop = 360;
inline constexpr int kRowPitch = 240;
inline constexpr std::array<int, 3> kSelectorLeft = {120, 3480, 6840};
inline constexpr std::array<int, 3> kValueLeft = {2040, 5400, 8760};
inline constexpr std::array<int, 3> kUnitLeft = {2880, 6240, 9600};
inline constexpr int kSelectorHeight = 255;
inline constexpr int kValueHeight = 285;
inline constexpr int kUnitWidth = 375;
inline constexpr int kUnitHeight = 255;

// The single description of every displayed channel: the window, the reports and the
// CSV header are all built from it.
class ChannelCatalogue {
public:
    static std::span<const PanelInfo> panels();
    // The display slots, panel by panel as the window lists them.
    static std::span<const ChannelInfo> entries();
    // nullptr for a number without a display slot.
    static const ChannelInfo* find(int channel);

    static bool hasDisplaySlot(int channel) { return find(channel) != nullptr; }
    static bool hasUnitLabel(int channel)
    {
        const ChannelInfo* c = find(channel);
        return c && c->hasUnitLabel;
    }
    // The selector caption; "reserved" for 109, which has no selector to show it.
    static std::string_view caption(int channel);
    // The unit label's text; empty without a unit label.
    static std::string_view unit(int channel);
    // Display slots in ascending channel order (the order of the CSV columns).
    static std::span<const std::int16_t> slotsAscending();
    // Column of a channel in slotsAscending(), or -1.
    static int column(int channel);
};

}  // namespace corvane

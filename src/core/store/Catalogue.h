#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "store/ChannelStore.h"

namespace corvane {

// How a sample becomes the text of its value box.
enum class FormatClass : std::uint8_t {
    Integer,       // rounded half to even, no separators
    Boolean,       // "True" or "False"
    Uptime,        // seconds as "<d>d hh:mm:ss"
    UnixDate,      // seconds since 1970 as the locale's date and time
    RxUptimeText,  // the latest RX uptime text, whatever the sample
    TxUptimeText,  // the latest TX uptime text, whatever the sample
    Fixed2,        // two decimals, the locale's decimal point
};

// The panels of the three channel tabs, in the order the window lists them; Hidden is no
// panel at all.
enum class Panel : std::uint8_t {
    Obc,
    Trxvu,
    Adcs,
    Payload,
    EpsPower,
    EpsOutputs,
    EpsWatchdog,
    EpsBasic,
    Deployment,
    Hidden
};

struct PanelInfo {
    Panel panel;
    std::string_view caption;
    int tab;   // 0 to 2
    int rows;  // of the panel's three-column grid
};

// Everything known about one channel number that the decoders record.
struct ChannelInfo {
    std::int16_t channel;
    std::string_view caption;
    std::string_view unit;  // the unit label's text; meaningless without a unit label
    bool hasUnitLabel;
    FormatClass format;
    Panel panel;          // Hidden: recorded, but shown, charted and reported nowhere
    std::uint8_t row;     // 1-based cell in the panel's grid
    std::uint8_t column;  // 1 to 3
    constexpr bool shown() const { return panel != Panel::Hidden; }
};

inline constexpr std::array<std::string_view, 4> kTabCaptions = {"Telemetry #1", "Telemetry #2", "Telemetry #3",
                                                                 "Statistics"};

// The single description of every channel: the window's panels, the record view's texts, the
// reports' captions and units and the CSV header all come from it. Places here are cells of
// a panel's grid; where a cell stands on the screen is the window's business.
class ChannelCatalogue {
public:
    static std::span<const PanelInfo> panels();  // indexed by Panel
    static const PanelInfo& panel(Panel p) { return panels()[static_cast<std::size_t>(p)]; }
    // Every catalogued channel: the display slots, then the channels shown nowhere.
    static std::span<const ChannelInfo> channels();
    // The 121 display slots (selector and value box), panel by panel as the window lists them.
    static std::span<const ChannelInfo> displaySlots();
    // nullptr for a number outside the catalogue.
    static const ChannelInfo* find(int channel);

    static bool hasDisplaySlot(int channel)
    {
        const ChannelInfo* c = find(channel);
        return c && c->shown();
    }
    static bool hasUnitLabel(int channel)
    {
        const ChannelInfo* c = find(channel);
        return c && c->hasUnitLabel;
    }
    // The caption; empty for a number outside the catalogue.
    static std::string_view caption(int channel);
    // The unit label's text; empty without a unit label.
    static std::string_view unit(int channel);
    // Numbers outside the catalogue are never shown; they would get two decimals.
    static FormatClass formatClass(int channel);
    // Display slots in ascending channel order (the order of the CSV columns).
    static std::span<const std::int16_t> slotsAscending();
    // Column of a channel in slotsAscending(), or -1.
    static int column(int channel);
};

}  // namespace corvane

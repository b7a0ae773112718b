/*
 * Holds the fixed tables of panels and channels, and at compile time derives a lookup Index from
 * them. The Index maps a channel number to its table row and to its CSV column. Static assertions
 * tie the table's layout to kSlotCount: the shown channels come first, and the three hidden ones
 * follow. Every per-channel lookup goes through find, which checks the number with
 * ChannelStore::isChannel before indexing the kChannelCount-long arrays. Columns and
 * slotsAscending both come from the same ascending walk, so they always agree.
 */
#include "store/Catalogue.h"

namespace corvane {

namespace {

using enum Panel;
using enum FormatClass;

// ChannelCatalogue::panel indexes this array by the Panel enum value, so the rows must stay in the
// enum's order. The last two fields are the tab and the number of grid rows.
constexpr PanelInfo kPanels[] = {
    {Obc, "OBC", 0, 4},
    {Trxvu, "TRXVU", 0, 3},
    {Adcs, "ADCS", 0, 3},
    {Payload, "Corvane", 0, 5},
    {EpsPower, "Gomspace EPS Power", 1, 3},
    {EpsOutputs, "Gomspace EPS Outputs", 1, 13},
    {EpsWatchdog, "Gomspace EPS Watchdog", 2, 3},
    {EpsBasic, "GOMspace EPS Basic", 2, 4},
    {Deployment, "Deployment Status Antennas", 2, 5},
};

// An empty unit with a label is written "", no unit label at all is NONE.
constexpr bool L = true;
// L and NONE fill the hasUnitLabel column of kChannels.
constexpr bool NONE = false;

// clang-format off
constexpr ChannelInfo kChannels[] = {
    // OBC
    {886, "Software ID",           "",   L,    Integer,      Obc,         1,  1},
    {887, "Uptime",                "",   NONE, Uptime,       Obc,         3,  2},
    {888, "EPS Battery",           "",   L,    Integer,      Obc,         3,  1},
    {889, "EPS Current",           "",   L,    Integer,      Obc,         2,  1},
    {890, "Safe Mode",             "",   L,    Integer,      Obc,         1,  3},
    {891, "Safe Reason",           "",   L,    Integer,      Obc,         2,  3},
    {892, "Unix Time",             "",   NONE, UnixDate,     Obc,         4,  2},
    {893, "FlightCode ID",         "",   L,    Integer,      Obc,         1,  2},
    {894, "Reboot Cause",          "",   L,    Integer,      Obc,         2,  2},
    {895, "Reboot Counts",         "",   NONE, Integer,      Obc,         4,  1},
    // TRXVU
    {959, "TX Supply Curr",        "mA", L,    Fixed2,       Trxvu,       1,  1},
    {960, "RX Doppler Off",        "Hz", L,    Fixed2,       Trxvu,       1,  2},
    {961, "RX Supply Curr",        "mA", L,    Fixed2,       Trxvu,       1,  3},
    {962, "Power Bus Volt",        "V",  L,    Fixed2,       Trxvu,       2,  3},
    {963, "LO Temp",               "C",  L,    Fixed2,       Trxvu,       2,  2},
    {964, "PA Temp",               "C",  L,    Fixed2,       Trxvu,       2,  1},
    {965, "RX RSSI",               "",   L,    Fixed2,       Trxvu,       3,  1},
    {966, "RX Uptime",             "",   NONE, RxUptimeText, Trxvu,       3,  2},
    {967, "TX Uptime",             "",   NONE, TxUptimeText, Trxvu,       3,  3},
    // ADCS, filled column by column
    {300, "rateEst X",             "",   L,    Fixed2,       Adcs,        1,  1},
    {301, "rateEst Y",             "",   L,    Fixed2,       Adcs,        2,  1},
    {302, "rateEst Z",             "",   L,    Fixed2,       Adcs,        3,  1},
    {303, "cssRaw 1",              "",   L,    Integer,      Adcs,        1,  2},
    {304, "cssRaw 2",              "",   L,    Integer,      Adcs,        2,  2},
    {305, "cssRaw 3",              "",   L,    Integer,      Adcs,        3,  2},
    {306, "cssRaw 4",              "",   L,    Integer,      Adcs,        1,  3},
    {307, "cssRaw 5",              "",   L,    Integer,      Adcs,        2,  3},
    {308, "cssRaw 6",              "",   L,    Integer,      Adcs,        3,  3},
    // Payload
    {400, "Pressure",              "",   L,    Integer,      Payload,     1,  1},
    {401, "max Pressure",          "",   L,    Integer,      Payload,     1,  2},
    {402, "Temperature",           "",   L,    Integer,      Payload,     1,  3},
    {403, "Hist Press 1",          "",   L,    Integer,      Payload,     2,  1},
    {404, "Hist Press 2",          "",   L,    Integer,      Payload,     2,  2},
    {405, "Hist Press 3",          "",   L,    Integer,      Payload,     2,  3},
    {406, "Hist Press 4",          "",   L,    Integer,      Payload,     3,  1},
    {407, "Hist Press 5",          "",   L,    Integer,      Payload,     3,  2},
    {408, "Hist Press 6",          "",   L,    Integer,      Payload,     3,  3},
    {409, "Hist Press 7",          "",   L,    Integer,      Payload,     4,  1},
    {410, "Hist Press 8",          "",   L,    Integer,      Payload,     4,  2},
    {411, "Hist Press 9",          "",   L,    Integer,      Payload,     4,  3},
    {412, "Hist Press 10",         "",   L,    Integer,      Payload,     5,  1},
    // EPS power
    {100, "Response Code",         "",   L,    Integer,      EpsPower,    1,  1},
    {101, "Boost Conv 1",          "V",  L,    Integer,      EpsPower,    2,  1},
    {102, "Board Conv 2",          "V",  L,    Integer,      EpsPower,    2,  2},
    {103, "Board Conv 3",          "V",  L,    Integer,      EpsPower,    2,  3},
    {104, "Curr In 1",             "mA", L,    Integer,      EpsPower,    3,  1},
    {105, "Curr In 2",             "mA", L,    Integer,      EpsPower,    3,  2},
    {106, "Curr In 3",             "mA", L,    Integer,      EpsPower,    3,  3},
    {107, "Boost Conv Curr",       "mA", L,    Integer,      EpsPower,    1,  2},
    {108, "Total Curr",            "mA", L,    Integer,      EpsPower,    1,  3},
    // EPS outputs
    {111, "Response Code",         "",   L,    Integer,      EpsOutputs,  1,  1},
    {112, "Curr Out 1",            "",   L,    Integer,      EpsOutputs,  2,  1},
    {113, "Curr Out 2",            "",   L,    Integer,      EpsOutputs,  2,  2},
    {114, "Curr Out 3",            "",   L,    Integer,      EpsOutputs,  2,  3},
    {115, "Curr Out 4",            "",   L,    Integer,      EpsOutputs,  3,  1},
    {116, "Curr Out 5",            "",   L,    Integer,      EpsOutputs,  3,  2},
    {117, "Curr Out 6",            "",   L,    Integer,      EpsOutputs,  3,  3},
    {118, "Out Status 1",          "",   L,    Integer,      EpsOutputs,  4,  1},
    {119, "Out Status 2",          "",   L,    Integer,      EpsOutputs,  4,  2},
    {120, "Out Status 3",          "",   L,    Integer,      EpsOutputs,  4,  3},
    {121, "Out Status 4",          "",   L,    Integer,      EpsOutputs,  5,  1},
    {122, "Out Status 5",          "",   L,    Integer,      EpsOutputs,  5,  2},
    {123, "Out Status 6",          "",   L,    Integer,      EpsOutputs,  5,  3},
    {124, "Status BP4 Heat",       "",   L,    Integer,      EpsOutputs,  6,  1},
    {125, "Status BP4 Sw",         "",   L,    Integer,      EpsOutputs,  7,  1},
    {126, "Time till PW ON 1",     "",   L,    Integer,      EpsOutputs,  8,  1},
    {127, "Time till PW ON 2",     "",   L,    Integer,      EpsOutputs,  8,  2},
    {128, "Time till PW ON 3",     "",   L,    Integer,      EpsOutputs,  8,  3},
    {129, "Time till PW ON 4",     "",   L,    Integer,      EpsOutputs,  9,  1},
    {130, "Time till PW ON 5",     "",   L,    Integer,      EpsOutputs,  9,  2},
    {131, "Time till PW ON 6",     "",   L,    Integer,      EpsOutputs,  9,  3},
    {132, "Time till PW Heat",     "",   L,    Integer,      EpsOutputs,  6,  2},
    {133, "Time till PW SW",       "",   L,    Integer,      EpsOutputs,  7,  2},
    {134, "Time till PW OFF 1",    "",   L,    Integer,      EpsOutputs,  10, 1},
    {135, "Time till PW OFF 2",    "",   L,    Integer,      EpsOutputs,  10, 2},
    {136, "Time till PW OFF 3",    "",   L,    Integer,      EpsOutputs,  10, 3},
    {137, "Time till PW OFF 4",    "",   L,    Integer,      EpsOutputs,  11, 1},
    {138, "Time till PW OFF 5",    "",   L,    Integer,      EpsOutputs,  11, 2},
    {139, "Time till PW OFF 6",    "",   L,    Integer,      EpsOutputs,  11, 3},
    {140, "Time till PW OFF Heat", "",   L,    Integer,      EpsOutputs,  6,  3},
    {141, "Time till PW OFF SW",   "",   L,    Integer,      EpsOutputs,  7,  3},
    {142, "5V Latchups Ch 1",      "",   L,    Integer,      EpsOutputs,  12, 1},
    {143, "5V Latchups Ch 2",      "",   L,    Integer,      EpsOutputs,  12, 2},
    {144, "5V Latchups Ch 3",      "",   L,    Integer,      EpsOutputs,  12, 3},
    {145, "3V3 Latchups Ch 1",     "",   L,    Integer,      EpsOutputs,  13, 1},
    {146, "3V3 Latchups Ch 2",     "",   L,    Integer,      EpsOutputs,  13, 2},
    {147, "3V3 Latchups Ch 3",     "",   L,    Integer,      EpsOutputs,  13, 3},
    // EPS watchdog
    {148, "Resonse Code",          "",   L,    Integer,      EpsWatchdog, 1,  1},
    {149, "Time left I2C WD",      "",   L,    Integer,      EpsWatchdog, 1,  2},
    {150, "Time left GND WD",      "",   L,    Integer,      EpsWatchdog, 1,  3},
    {151, "Pings left CSP WD1",    "",   L,    Integer,      EpsWatchdog, 2,  1},
    {152, "Pings left CSP WD2",    "",   L,    Integer,      EpsWatchdog, 2,  2},
    {153, "I2C WD Reboots",        "",   L,    Integer,      EpsWatchdog, 2,  3},
    {154, "GND WD Rebots",         "",   L,    Integer,      EpsWatchdog, 3,  1},
    {155, "CSP1 WD Reboots",       "",   L,    Integer,      EpsWatchdog, 3,  2},
    {156, "CSP2 WD Reboots",       "",   L,    Integer,      EpsWatchdog, 3,  3},
    // EPS basic
    {157, "Resonse Code",          "",   L,    Integer,      EpsBasic,    1,  1},
    {158, "EPS Reboots",           "",   L,    Integer,      EpsBasic,    1,  2},
    {159, "Temp 1",                "",   L,    Integer,      EpsBasic,    1,  3},
    {160, "Temp 2",                "",   L,    Integer,      EpsBasic,    2,  1},
    {161, "Temp 3",                "",   L,    Integer,      EpsBasic,    2,  2},
    {162, "Temp 4",                "",   L,    Integer,      EpsBasic,    2,  3},
    {163, "BP4a Temp",             "",   L,    Integer,      EpsBasic,    3,  1},
    {164, "BP4b Temp",             "",   L,    Integer,      EpsBasic,    3,  2},
    {165, "Last reset Cause",      "",   L,    Integer,      EpsBasic,    3,  3},
    {166, "Battery Mode",          "",   L,    Integer,      EpsBasic,    4,  1},
    {167, "PPT Mode",              "",   L,    Integer,      EpsBasic,    4,  2},
    // Antenna deployment: no unit labels at all
    {200, "System Armed",          "",   NONE, Boolean,      Deployment,  1,  1},
    {201, "Deploy active 4",       "",   NONE, Boolean,      Deployment,  1,  2},
    {202, "Stop Reason 4",         "",   NONE, Boolean,      Deployment,  1,  3},
    {203, "DS not deployed",       "",   NONE, Boolean,      Deployment,  2,  1},
    {204, "Deploy active 3",       "",   NONE, Boolean,      Deployment,  2,  2},
    {205, "Stop Reason 3",         "",   NONE, Boolean,      Deployment,  2,  3},
    {206, "DS not deployed",       "",   NONE, Boolean,      Deployment,  3,  1},
    {207, "Ignoring DS",           "",   NONE, Boolean,      Deployment,  3,  2},
    {208, "Deploy active 2",       "",   NONE, Boolean,      Deployment,  3,  3},
    {209, "Stop Reason 2",         "",   NONE, Boolean,      Deployment,  4,  1},
    {210, "DS not deployed",       "",   NONE, Boolean,      Deployment,  4,  2},
    {211, "Deploy active 1",       "",   NONE, Boolean,      Deployment,  4,  3},
    {212, "Stop reson 1",          "",   NONE, Boolean,      Deployment,  5,  1},
    {213, "DS not deployed",       "",   NONE, Boolean,      Deployment,  5,  2},
    // Recorded by the power system messages and shown nowhere: no panel, no report line, no
    // CSV column. 109 has a caption all the same, which nothing shows.
    {109, "reserved",              "",   NONE, Integer,      Hidden,      0,  0},
    {110, "",                      "",   NONE, Integer,      Hidden,      0,  0},
    {168, "",                      "",   NONE, Integer,      Hidden,      0,  0},
};
// clang-format on

constexpr std::size_t kSlotCount = 121;
// The 121 shown slots plus the three hidden channels make 124 rows. Adding a channel means
// changing kSlotCount, or this assertion fails.
static_assert(std::size(kChannels) == kSlotCount + 3);

// Built entirely in the constant evaluation of kIndex, so lookups cost one array read at run time.
struct Index {
    // A repeated channel number in kChannels would leave only its later row reachable through
    // find.
    std::array<std::int16_t, kChannelCount> entry{};   // index into kChannels, or -1
    // Hidden and uncatalogued numbers keep -1.
    std::array<std::int16_t, kChannelCount> column{};  // CSV column, or -1
    // The inverse of column: position k holds the channel whose CSV column is k.
    std::array<std::int16_t, kSlotCount> ascending{};

    // The arrays are filled with -1 first, so any number without a row, or without a shown row,
    // stays marked as absent.
    constexpr Index()
    {
        for (auto& e : entry) e = -1;
        for (auto& c : column) c = -1;
        for (std::size_t i = 0; i < std::size(kChannels); ++i)
            entry[static_cast<std::size_t>(kChannels[i].channel)] = static_cast<std::int16_t>(i);
        std::int16_t next = 0;
        // Walking channel numbers upward is what makes the CSV columns ascending. For example, 100
        // to 108 get columns 0 to 8, hidden 109 and 110 are skipped, and 111 gets column 9.
        for (int ch = 0; ch < kChannelCount; ++ch) {
            const int e = entry[static_cast<std::size_t>(ch)];
            // Hidden rows get no column, which is why they stay out of the CSV and the slot list.
            if (e < 0 || !kChannels[e].shown()) continue;
            column[static_cast<std::size_t>(ch)] = next;
            ascending[static_cast<std::size_t>(next)] = static_cast<std::int16_t>(ch);
            // next ends at the number of shown channels. slotsComeFirst proves that this equals
            // kSlotCount, so ascending is filled exactly.
            ++next;
        }
    }
};

constexpr Index kIndex{};

// Checks that rows 0 to kSlotCount-1 are shown and every later row is hidden. displaySlots relies
// on this when it cuts the table at kSlotCount.
constexpr bool slotsComeFirst()
{
    for (std::size_t i = 0; i < std::size(kChannels); ++i)
        if (kChannels[i].shown() != (i < kSlotCount)) return false;
    return true;
}
static_assert(slotsComeFirst());

}  // namespace

std::span<const PanelInfo> ChannelCatalogue::panels() { return kPanels; }
std::span<const ChannelInfo> ChannelCatalogue::channels() { return kChannels; }
// By slotsComeFirst, the first kSlotCount rows are exactly the shown channels, in the table's
// panel order.
std::span<const ChannelInfo> ChannelCatalogue::displaySlots() { return std::span(kChannels).first(kSlotCount); }

const ChannelInfo* ChannelCatalogue::find(int channel)
{
    // This guard keeps the number inside the Index arrays before they are read.
    if (!ChannelStore::isChannel(channel)) return nullptr;
    const int i = kIndex.entry[static_cast<std::size_t>(channel)];
    return i < 0 ? nullptr : &kChannels[i];
}

// Numbers without a row give an empty view rather than a null pointer.
std::string_view ChannelCatalogue::caption(int channel)
{
    const ChannelInfo* c = find(channel);
    return c ? c->caption : std::string_view();
}

std::string_view ChannelCatalogue::unit(int channel)
{
    const ChannelInfo* c = find(channel);
    // For a channel with a label but an empty unit, the result is also empty, so callers that must
    // tell the two apart ask hasUnitLabel.
    return c && c->hasUnitLabel ? c->unit : std::string_view();
}

FormatClass ChannelCatalogue::formatClass(int channel)
{
    const ChannelInfo* c = find(channel);
    // Uncatalogued numbers fall back to two decimals.
    return c ? c->format : FormatClass::Fixed2;
}

// The array has kSlotCount entries, all filled by the Index constructor.
std::span<const std::int16_t> ChannelCatalogue::slotsAscending() { return kIndex.ascending; }

int ChannelCatalogue::column(int channel)
{
    // Gives -1 both for numbers that isChannel rejects and for those with no shown row. For
    // example, column(109) is -1 and column(111) is 9.
    return ChannelStore::isChannel(channel) ? kIndex.column[static_cast<std::size_t>(channel)] : -1;
}

}  // namespace corvane

#include "store/Catalogue.h"

#include <algorithm>

namespace corvane {

namespace {

enum Panel : std::uint8_t { Obc, Trxvu, Adcs, Payload, EpsPower, EpsOutputs, EpsWatchdog, EpsBasic, Deployment };

constexpr PanelInfo kPanels[] = {
    {"Frame3", "OBC", 0, 360, 1455, 4},
    {"Frame4", "TRXVU", 0, 1920, 1215, 3},
    {"Frame5", "ADCS", 0, 3240, 1215, 3},
    {"Frame6", "Corvane", 0, 4560, 1695, 5},
    {"Frame2", "Gomspace EPS Power", 1, 480, 1215, 3},
    {"Frame7", "Gomspace EPS Outputs", 1, 1800, 3615, 13},
    {"Frame8", "Gomspace EPS Watchdog", 2, 480, 1215, 3},
    {"Frame9", "GOMspace EPS Basic", 2, 1920, 1575, 4},
    {"Frame10", "Deployment Status Antennas", 2, 3600, 1695, 5},
};

// An empty unit with a label is written "", no unit label at all is NONE.
constexpr bool L = true;
constexpr bool NONE = false;

constexpr ChannelInfo kChannels[] = {
    // OBC
    {886, "Software ID", "", L, Obc, 1, 1},
    {887, "Uptime", "", NONE, Obc, 3, 2, 1815, 1695},
    {888, "EPS Battery", "", L, Obc, 3, 1},
    {889, "EPS Current", "", L, Obc, 2, 1},
    {890, "Safe Mode", "", L, Obc, 1, 3},
    {891, "Safe Reason", "", L, Obc, 2, 3},
    {892, "Unix Time", "", NONE, Obc, 4, 2, 1815, 1695},
    {893, "FlightCode ID", "", L, Obc, 1, 2},
    {894, "Reboot Cause", "", L, Obc, 2, 2},
    {895, "Reboot Counts", "", NONE, Obc, 4, 1},
    // TRXVU
    {959, "TX Supply Curr", "mA", L, Trxvu, 1, 1},
    {960, "RX Doppler Off", "Hz", L, Trxvu, 1, 2},
    {961, "RX Supply Curr", "mA", L, Trxvu, 1, 3},
    {962, "Power Bus Volt", "V", L, Trxvu, 2, 3},
    {963, "LO Temp", "C", L, Trxvu, 2, 2},
    {964, "PA Temp", "C", L, Trxvu, 2, 1},
    {965, "RX RSSI", "", L, Trxvu, 3, 1},
    {966, "RX Uptime", "", NONE, Trxvu, 3, 2, 1815, 1095},
    {967, "TX Uptime", "", NONE, Trxvu, 3, 3, 1815, 1095},
    // ADCS, filled column by column
    {300, "rateEst X", "", L, Adcs, 1, 1},
    {301, "rateEst Y", "", L, Adcs, 2, 1},
    {302, "rateEst Z", "", L, Adcs, 3, 1},
    {303, "cssRaw 1", "", L, Adcs, 1, 2},
    {304, "cssRaw 2", "", L, Adcs, 2, 2},
    {305, "cssRaw 3", "", L, Adcs, 3, 2},
    {306, "cssRaw 4", "", L, Adcs, 1, 3},
    {307, "cssRaw 5", "", L, Adcs, 2, 3},
    {308, "cssRaw 6", "", L, Adcs, 3, 3},
    // Payload
    {400, "Pressure", "", L, Payload, 1, 1},
    {401, "max Pressure", "", L, Payload, 1, 2},
    {402, "Temperature", "", L, Payload, 1, 3},
    {403, "Hist Press 1", "", L, Payload, 2, 1},
    {404, "Hist Press 2", "", L, Payload, 2, 2},
    {405, "Hist Press 3", "", L, Payload, 2, 3},
    {406, "Hist Press 4", "", L, Payload, 3, 1},
    {407, "Hist Press 5", "", L, Payload, 3, 2},
    {408, "Hist Press 6", "", L, Payload, 3, 3},
    {409, "Hist Press 7", "", L, Payload, 4, 1},
    {410, "Hist Press 8", "", L, Payload, 4, 2},
    {411, "Hist Press 9", "", L, Payload, 4, 3},
    {412, "Hist Press 10", "", L, Payload, 5, 1},
    // EPS power
    {100, "Response Code", "", L, EpsPower, 1, 1},
    {101, "Boost Conv 1", "V", L, EpsPower, 2, 1},
    {102, "Board Conv 2", "V", L, EpsPower, 2, 2},
    {103, "Board Conv 3", "V", L, EpsPower, 2, 3},
    {104, "Curr In 1", "mA", L, EpsPower, 3, 1},
    {105, "Curr In 2", "mA", L, EpsPower, 3, 2},
    {106, "Curr In 3", "mA", L, EpsPower, 3, 3},
    {107, "Boost Conv Curr", "mA", L, EpsPower, 1, 2},
    {108, "Total Curr", "mA", L, EpsPower, 1, 3},
    // EPS outputs
    {111, "Response Code", "", L, EpsOutputs, 1, 1},
    {112, "Curr Out 1", "", L, EpsOutputs, 2, 1},
    {113, "Curr Out 2", "", L, EpsOutputs, 2, 2},
    {114, "Curr Out 3", "", L, EpsOutputs, 2, 3},
    {115, "Curr Out 4", "", L, EpsOutputs, 3, 1},
    {116, "Curr Out 5", "", L, EpsOutputs, 3, 2},
    {117, "Curr Out 6", "", L, EpsOutputs, 3, 3},
    {118, "Out Status 1", "", L, EpsOutputs, 4, 1},
    {119, "Out Status 2", "", L, EpsOutputs, 4, 2},
    {120, "Out Status 3", "", L, EpsOutputs, 4, 3},
    {121, "Out Status 4", "", L, EpsOutputs, 5, 1},
    {122, "Out Status 5", "", L, EpsOutputs, 5, 2},
    {123, "Out Status 6", "", L, EpsOutputs, 5, 3},
    {124, "Status BP4 Heat", "", L, EpsOutputs, 6, 1},
    {125, "Status BP4 Sw", "", L, EpsOutputs, 7, 1},
    {126, "Time till PW ON 1", "", L, EpsOutputs, 8, 1},
    {127, "Time till PW ON 2", "", L, EpsOutputs, 8, 2},
    {128, "Time till PW ON 3", "", L, EpsOutputs, 8, 3},
    {129, "Time till PW ON 4", "", L, EpsOutputs, 9, 1},
    {130, "Time till PW ON 5", "", L, EpsOutputs, 9, 2},
    {131, "Time till PW ON 6", "", L, EpsOutputs, 9, 3},
    {132, "Time till PW Heat", "", L, EpsOutputs, 6, 2},
    {133, "Time till PW SW", "", L, EpsOutputs, 7, 2},
    {134, "Time till PW OFF 1", "", L, EpsOutputs, 10, 1},
    {135, "Time till PW OFF 2", "", L, EpsOutputs, 10, 2},
    {136, "Time till PW OFF 3", "", L, EpsOutputs, 10, 3},
    {137, "Time till PW OFF 4", "", L, EpsOutputs, 11, 1},
    {138, "Time till PW OFF 5", "", L, EpsOutputs, 11, 2},
    {139, "Time till PW OFF 6", "", L, EpsOutputs, 11, 3},
    {140, "Time till PW OFF Heat", "", L, EpsOutputs, 6, 3, 1935},
    {141, "Time till PW OFF SW", "", L, EpsOutputs, 7, 3},
    {142, "5V Latchups Ch 1", "", L, EpsOutputs, 12, 1},
    {143, "5V Latchups Ch 2", "", L, EpsOutputs, 12, 2},
    {144, "5V Latchups Ch 3", "", L, EpsOutputs, 12, 3},
    {145, "3V3 Latchups Ch 1", "", L, EpsOutputs, 13, 1},
    {146, "3V3 Latchups Ch 2", "", L, EpsOutputs, 13, 2},
    {147, "3V3 Latchups Ch 3", "", L, EpsOutputs, 13, 3},
    // EPS watchdog
    {148, "Resonse Code", "", L, EpsWatchdog, 1, 1},
    {149, "Time left I2C WD", "", L, EpsWatchdog, 1, 2},
    {150, "Time left GND WD", "", L, EpsWatchdog, 1, 3},
    {151, "Pings left CSP WD1", "", L, EpsWatchdog, 2, 1},
    {152, "Pings left CSP WD2", "", L, EpsWatchdog, 2, 2},
    {153, "I2C WD Reboots", "", L, EpsWatchdog, 2, 3},
    {154, "GND WD Rebots", "", L, EpsWatchdog, 3, 1},
    {155, "CSP1 WD Reboots", "", L, EpsWatchdog, 3, 2},
    {156, "CSP2 WD Reboots", "", L, EpsWatchdog, 3, 3},
    // EPS basic
    {157, "Resonse Code", "", L, EpsBasic, 1, 1},
    {158, "EPS Reboots", "", L, EpsBasic, 1, 2},
    {159, "Temp 1", "", L, EpsBasic, 1, 3},
    {160, "Temp 2", "", L, EpsBasic, 2, 1},
    {161, "Temp 3", "", L, EpsBasic, 2, 2},
    {162, "Temp 4", "", L, EpsBasic, 2, 3},
    {163, "BP4a Temp", "", L, EpsBasic, 3, 1},
    {164, "BP4b Temp", "", L, EpsBasic, 3, 2},
    {165, "Last reset Cause", "", L, EpsBasic, 3, 3},
    {166, "Battery Mode", "", L, EpsBasic, 4, 1},
    {167, "PPT Mode", "", L, EpsBasic, 4, 2},
    // Antenna deployment: no unit labels at all
    {200, "System Armed", "", NONE, Deployment, 1, 1},
    {201, "Deploy active 4", "", NONE, Deployment, 1, 2},
    {202, "Stop Reason 4", "", NONE, Deployment, 1, 3},
    {203, "DS not deployed", "", NONE, Deployment, 2, 1},
    {204, "Deploy active 3", "", NONE, Deployment, 2, 2},
    {205, "Stop Reason 3", "", NONE, Deployment, 2, 3},
    {206, "DS not deployed", "", NONE, Deployment, 3, 1},
    {207, "Ignoring DS", "", NONE, Deployment, 3, 2},
    {208, "Deploy active 2", "", NONE, Deployment, 3, 3},
    {209, "Stop Reason 2", "", NONE, Deployment, 4, 1},
    {210, "DS not deployed", "", NONE, Deployment, 4, 2},
    {211, "Deploy active 1", "", NONE, Deployment, 4, 3},
    {212, "Stop reson 1", "", NONE, Deployment, 5, 1},
    {213, "DS not deployed", "", NONE, Deployment, 5, 2},
};

static_assert(std::size(kChannels) == 121);

struct Index {
    std::array<std::int16_t, kChannelCount> entry{};   // index into kChannels, or -1
    std::array<std::int16_t, kChannelCount> column{};  // CSV column, or -1
    std::array<std::int16_t, std::size(kChannels)> ascending{};

    constexpr Index()
    {
        for (auto& e : entry) e = -1;
        for (auto& c : column) c = -1;
        for (std::size_t i = 0; i < std::size(kChannels); ++i) entry[static_cast<std::size_t>(kChannels[i].channel)] = static_cast<std::int16_t>(i);
        std::int16_t next = 0;
        for (int ch = 0; ch < kChannelCount; ++ch) {
            if (entry[static_cast<std::size_t>(ch)] < 0) continue;
            column[static_cast<std::size_t>(ch)] = next;
            ascending[static_cast<std::size_t>(next)] = static_cast<std::int16_t>(ch);
            ++next;
        }
    }
};

constexpr Index kIndex{};

}  // namespace

std::span<const PanelInfo> ChannelCatalogue::panels() { return kPanels; }
std::span<const ChannelInfo> ChannelCatalogue::entries() { return kChannels; }

const ChannelInfo* ChannelCatalogue::find(int channel)
{
    if (!ChannelStore::isChannel(channel)) return nullptr;
    const int i = kIndex.entry[static_cast<std::size_t>(channel)];
    return i < 0 ? nullptr : &kChannels[i];
}

std::string_view ChannelCatalogue::caption(int channel)
{
    if (const ChannelInfo* c = find(channel)) return c->caption;
    return channel == 109 ? "reserved" : "";
}

std::string_view ChannelCatalogue::unit(int channel)
{
    const ChannelInfo* c = find(channel);
    return c && c->hasUnitLabel ? c->unit : std::string_view();
}

std::span<const std::int16_t> ChannelCatalogue::slotsAscending() { return kIndex.ascending; }

int ChannelCatalogue::column(int channel)
{
    return ChannelStore::isChannel(channel) ? kIndex.column[static_cast<std::size_t>(channel)] : -1;
}

}  // namespace corvane

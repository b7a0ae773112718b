#pragma once

#include <array>
#include <vector>

#include "store/ChannelStore.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;

namespace corvane::ui {

// The control arrays of the channel panels, indexed by channel number; nullptr where a
// number has no such element.
struct ChannelControls {
    std::array<QRadioButton*, kChannelCount> Option1{};
    std::array<QLineEdit*, kChannelCount> Text1{};
    std::array<QLabel*, kChannelCount> Label2{};
    std::vector<QGroupBox*> panels;  // in catalogue order
    QLabel* Label3 = nullptr;        // "RX:"
    QLabel* Label1 = nullptr;        // receive time of the current sample
};

// Builds the nine panels and every display slot from the catalogue onto the tab control,
// each panel placed in the tab control's own coordinates (tab strip included), as the
// layout measures them. Which tab shows which panel is up to the caller.
ChannelControls buildChannelPanels(QWidget* tabControl);

// Background of the value boxes before anything has been selected: the window's own.
inline constexpr unsigned kWindowBgr = 0xF0F0F0;

}  // namespace corvane::ui

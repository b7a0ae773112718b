#include "PanelBuilder.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <array>

#include "Fonts.h"
#include "LocalText.h"
#include "Twips.h"
#include "store/Catalogue.h"

namespace corvane::ui {

namespace {

// Where the panels and their cells stand, in pixels at 96 dpi. The layout was drawn in
// twips, 15 to a pixel; every size here is a whole number of pixels in it.
struct PanelPlace {
    const char* objectName;
    int top;  // from the top edge of the tab control, its tab strip included
    int height;
};

// clang-format off
constexpr PanelPlace kPanelPlaces[] = {  // indexed by Panel
    {"Frame3",   24,  97},  // OBC
    {"Frame4",  128,  81},  // TRXVU
    {"Frame5",  216,  81},  // ADCS
    {"Frame6",  304, 113},  // Corvane
    {"Frame2",   32,  81},  // EPS power
    {"Frame7",  120, 241},  // EPS outputs
    {"Frame8",   32,  81},  // EPS watchdog
    {"Frame9",  128, 105},  // EPS basic
    {"Frame10", 240, 113},  // deployment
};
// clang-format on
static_assert(std::size(kPanelPlaces) == static_cast<std::size_t>(Panel::Hidden));

constexpr int kPanelLeft = 8;
constexpr int kPanelWidth = 673;
// Row r of a panel's grid stands at 24 + 16 (r - 1).
constexpr int kFirstRowTop = 24;
constexpr int kRowPitch = 16;
// Left edges of the three columns, from the panel's left edge.
constexpr std::array<int, 3> kSelectorLeft = {8, 232, 456};
constexpr std::array<int, 3> kValueLeft = {136, 360, 584};
constexpr std::array<int, 3> kUnitLeft = {192, 416, 640};
constexpr QSize kSelectorSize(121, 17);
constexpr QSize kValueSize(49, 19);
constexpr QSize kUnitSize(25, 17);

// The cells drawn wider than their column: a long caption, and value boxes that reach over
// the place of their absent unit label.
int selectorWidth(int channel) { return channel == 140 ? 129 : kSelectorSize.width(); }
int valueWidth(int channel)
{
    switch (channel) {
    case 887:
    case 892: return 113;
    case 966:
    case 967: return 73;
    default: return kValueSize.width();
    }
}

void setColour(QWidget* w, QPalette::ColorRole role, QColor colour)
{
    QPalette pal = w->palette();
    pal.setColor(role, colour);
    w->setPalette(pal);
}

}  // namespace

ChannelControls buildChannelPanels(QWidget* tabControl)
{
    ChannelControls controls;
    const QFont normal = uiFont(8.25);
    const QColor captionGrey(rgbFromBgr(0x808080));
    const QColor windowColour(rgbFromBgr(kWindowBgr));

    for (const PanelInfo& info : ChannelCatalogue::panels()) {
        const PanelPlace& place = kPanelPlaces[static_cast<std::size_t>(info.panel)];
        auto* panel = new QGroupBox(latin1(info.caption), tabControl);
        panel->setObjectName(QLatin1String(place.objectName));
        panel->setGeometry(kPanelLeft, place.top, kPanelWidth, place.height);
        panel->setFont(uiFont(8.25, true));
        setColour(panel, QPalette::WindowText, captionGrey);
        controls.panels.push_back(panel);
    }

    for (const ChannelInfo& c : ChannelCatalogue::displaySlots()) {
        QGroupBox* panel = controls.panels[static_cast<std::size_t>(c.panel)];
        const auto column = static_cast<std::size_t>(c.column - 1);
        const int top = kFirstRowTop + kRowPitch * (c.row - 1);
        const auto index = static_cast<std::size_t>(c.channel);
        const QString number = QString::number(c.channel);

        auto* selector = new QRadioButton(latin1(c.caption), panel);
        selector->setObjectName(QStringLiteral("Option1_") + number);
        selector->setGeometry(kSelectorLeft[column], top, selectorWidth(c.channel), kSelectorSize.height());
        selector->setFont(normal);
        setColour(selector, QPalette::WindowText, Qt::black);
        controls.Option1[index] = selector;

        auto* value = new QLineEdit(panel);
        value->setObjectName(QStringLiteral("Text1_") + number);
        value->setGeometry(kValueLeft[column], top, valueWidth(c.channel), kValueSize.height());
        value->setFont(normal);
        value->setReadOnly(true);
        value->setFocusPolicy(Qt::ClickFocus);
        value->setTextMargins(0, 0, 0, 0);
        setColour(value, QPalette::Base, windowColour);
        setColour(value, QPalette::Text, Qt::black);
        controls.Text1[index] = value;

        if (c.hasUnitLabel) {
            auto* unit = new QLabel(latin1(c.unit), panel);
            unit->setObjectName(QStringLiteral("Label2_") + number);
            unit->setGeometry(QRect(QPoint(kUnitLeft[column], top), kUnitSize));
            unit->setFont(normal);
            setColour(unit, QPalette::WindowText, Qt::black);
            controls.Label2[index] = unit;
        }
    }

    // The receive time stands in the OBC panel, in row 4 beside the clock it belongs to.
    QGroupBox* obc = controls.panels[static_cast<std::size_t>(Panel::Obc)];
    controls.Label3 = new QLabel(QStringLiteral("RX:"), obc);
    controls.Label3->setObjectName(QStringLiteral("Label3"));
    controls.Label3->setGeometry(twipRect(7320, 1080, 375, 255));
    controls.Label3->setFont(normal);
    setColour(controls.Label3, QPalette::WindowText, Qt::black);
    controls.Label1 = new QLabel(obc);
    controls.Label1->setObjectName(QStringLiteral("Label1"));
    controls.Label1->setGeometry(twipRect(7800, 1080, 2055, 255));
    controls.Label1->setFont(uiFont(8.25, true));
    controls.Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setColour(controls.Label1, QPalette::WindowText, QColor(rgbFromBgr(0xFF0000)));
    return controls;
}

}  // namespace corvane::ui

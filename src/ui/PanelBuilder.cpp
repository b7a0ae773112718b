#include "PanelBuilder.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "Fonts.h"
#include "Twips.h"
#include "store/Catalogue.h"

namespace corvane::ui {

namespace {

QString latin1(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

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
        auto* panel = new QGroupBox(latin1(info.caption), tabControl);
        panel->setObjectName(latin1(info.name));
        panel->setGeometry(twipRect(kPanelLeft, info.top, kPanelWidth, info.height));
        panel->setFont(uiFont(8.25, true));
        setColour(panel, QPalette::WindowText, captionGrey);
        controls.panels.push_back(panel);
    }

    for (const ChannelInfo& c : ChannelCatalogue::entries()) {
        QGroupBox* panel = controls.panels[c.panel];
        const int column = c.column - 1;
        const int top = kFirstRowTop + kRowPitch * (c.row - 1);
        const auto index = static_cast<std::size_t>(c.channel);
        const QString number = QString::number(c.channel);

        auto* selector = new QRadioButton(latin1(c.caption), panel);
        selector->setObjectName(QStringLiteral("Option1_") + number);
        selector->setGeometry(twipRect(kSelectorLeft[column], top, c.selectorWidth, kSelectorHeight));
        selector->setFont(normal);
        setColour(selector, QPalette::WindowText, Qt::black);
        controls.Option1[index] = selector;

        auto* value = new QLineEdit(panel);
        value->setObjectName(QStringLiteral("Text1_") + number);
        value->setGeometry(twipRect(kValueLeft[column], top, c.valueWidth, kValueHeight));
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
            unit->setGeometry(twipRect(kUnitLeft[column], top, kUnitWidth, kUnitHeight));
            unit->setFont(normal);
            setColour(unit, QPalette::WindowText, Qt::black);
            controls.Label2[index] = unit;
        }
    }

    // The receive time stands in the OBC panel, beside the clock it belongs to.
    QGroupBox* obc = nullptr;
    for (QGroupBox* panel : controls.panels)
        if (panel->objectName() == QLatin1String("Frame3")) obc = panel;
    if (obc) {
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
    }
    return controls;
}

}  // namespace corvane::ui

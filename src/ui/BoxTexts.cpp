#include "BoxTexts.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

namespace corvane::ui {

namespace {

// The width a line edit has for its text: its contents less the frame and the margins.
int textRoom(const QLineEdit* box)
{
    QStyleOptionFrame option;
    option.initFrom(box);
    option.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box) : 0;
    const QRect contents = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box);
    const QMargins margins = box->textMargins();
    // Qt keeps two more pixels on each side of the text itself.
    return contents.width() - margins.left() - margins.right() - 4;
}

}  // namespace

void showBoxText(QLineEdit* box, const QString& text)
{
    if (box->text() == text) return;
    box->setText(text);
    box->setCursorPosition(0);
    box->setToolTip(box->fontMetrics().horizontalAdvance(text) <= textRoom(box) ? QString() : text);
}

QString messageLineText(std::string_view message)
{
    QString shown;
    shown.reserve(static_cast<qsizetype>(message.size()));
    for (const char c : message) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '\t' || b == '\n' || b == '\v' || b == '\f' || b == '\r')
            shown += QLatin1Char(' ');
        else if (b >= 0x20 && b != 0x7F)
            shown += QLatin1Char(c);
    }
    return shown;
}

}  // namespace corvane::ui

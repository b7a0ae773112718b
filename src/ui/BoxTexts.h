#pragma once

#include <QString>
#include <string_view>

class QLineEdit;

namespace corvane::ui {

// Gives a read-only box a new text and shows its start, as a text box that has just been
// given a text does: a value wider than its box keeps its sign and its leading digits in
// view. The whole text stays selectable, and is the box's tooltip while it does not fit.
void showBoxText(QLineEdit* box, const QString& text);

// The free-text message as the message line shows it: a control character would be drawn as
// a box glyph, so a tab or a line break shows as a blank and any other control character as
// nothing. The message itself is kept as received.
QString messageLineText(std::string_view message);

}  // namespace corvane::ui

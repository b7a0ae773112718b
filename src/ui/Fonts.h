#pragma once

#include <QFont>

namespace corvane::ui {

// The layout names Windows fonts; the nearest of what this system has stands in for them.
QFont uiFont(double points, bool bold = false);  // "MS Sans Serif"
QFont fixedFont(double points);                  // "Courier New", "Consolas"
QFont arialFont(double points);                  // "Arial"

}  // namespace corvane::ui

#pragma once

#include <QRect>

namespace corvane::ui {

// The window was drawn in twips; at 96 dots per inch a pixel is 15 of them.
inline constexpr int kTwipsPerPixel = 15;

constexpr int px(int twips) { return twips / kTwipsPerPixel; }
constexpr QRect twipRect(int left, int top, int width, int height)
{
    return {px(left), px(top), px(width), px(height)};
}

// Colours as the layout writes them, &H00BBGGRR.
constexpr unsigned rgbFromBgr(unsigned bgr) { return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF); }

}  // namespace corvane::ui

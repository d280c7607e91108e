#pragma once

// Window positions and sizes are given in twips, 15 to a pixel at 96 dpi, and font sizes in
// points; these helpers turn them into pixels.

#include <QRect>

#include <cmath>

namespace tarn::twips {

constexpr int kPerPixel = 15;

constexpr int px(int twips) {
    return twips / kPerPixel;
}

// left, top, width, height in twips.
constexpr QRect rect(int left, int top, int width, int height) {
    return {px(left), px(top), px(width), px(height)};
}

// Font sizes in pixels rather than points: the controls have fixed pixel sizes, so the text
// must not grow with the screen's dpi setting (8.25 pt gives 11 px, 9.75 pt 13 px).
inline int fontPixels(double points) {
    return static_cast<int>(std::lround(points * 96.0 / 72.0));
}

}  // namespace tarn::twips

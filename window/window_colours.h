#pragma once

#include <QColor>
#include <QPalette>

#include "picture/window_grey.h"

namespace tarn {

// The window's grey as a Qt colour.
inline QColor windowGrey() {
    return QColor(kWindowGrey.red, kWindowGrey.green, kWindowGrey.blue);
}

// The colours of the main window's client area, whatever the style and the desktop's palette:
// the window's grey behind everything and under the text boxes (until a selection colours
// them), black text. A dark desktop palette would otherwise put light text on the grey.
inline QPalette windowPalette() {
    // Built from a button colour, the palette takes it for the window too and derives the
    // shades of the three-dimensional edges, with black text in every colour group.
    QPalette palette(windowGrey());
    palette.setColor(QPalette::Window, windowGrey());
    palette.setColor(QPalette::Base, windowGrey());
    return palette;
}

}  // namespace tarn

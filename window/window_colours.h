#pragma once

#include <QColor>

#include "files/window_grey.h"

namespace tarn {

// The window's grey as a Qt colour.
inline QColor windowGrey() {
    return QColor(kWindowGrey.red, kWindowGrey.green, kWindowGrey.blue);
}

}  // namespace tarn

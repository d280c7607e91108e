#pragma once

#include <QApplication>
#include <QFont>

#include "window/twips.h"

namespace tarn {

// A sans-serif face at a size given in points, fixed in pixels (twips.h). The controls were
// sized for a narrow face; a face of Arial's widths is preferred where one is installed, and
// the system's sans-serif face is taken otherwise. A text that is still too wide for its
// control, such as "ADC SW WD Resets" in Arial's widths, is narrowed (text_fit.h).
inline QFont uiFont(double points, bool bold = false) {
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica"), font.family()});
    font.setPixelSize(twips::fontPixels(points));
    font.setBold(bold);
    return font;
}

// The window's standard text: 8.25 points.
inline QFont standardFont() {
    return uiFont(8.25);
}

}  // namespace tarn

#pragma once

class QStyle;
class QWidget;

namespace tarn {

// The layout fixes the main window's colours and sizes, so the window does not take the
// desktop's theme: `window` and every widget in it get `style` (Fusion) and the window's own
// palette (window_colours.h), the colours a control sets for itself kept. A dark GTK theme
// otherwise gives a check box with a style sheet light text on the grey (its style sheet stops
// it from taking the panel's colours), and a style such as Adwaita-Dark draws wider frames that
// clip the value texts and a record bar without arrows. Widgets made later (the chooser, the
// about window, message boxes) follow the desktop. `style` must outlive the widgets.
void useOwnLook(QWidget& window, QStyle& style);

}  // namespace tarn

#pragma once

#include <QIcon>
#include <QWidget>

namespace tarn {

// The about window Info: title, credits, the framed version text, a picture of the spacecraft
// and the warranty disclaimer. Nothing in it reacts to input; it is closed by its close box.
class AboutWindow : public QWidget {
    Q_OBJECT

public:
    // `icon`: the main window's own, shared and not drawn anew. A window system keeps the
    // pictures it makes of a window's icon under that icon's key, so a fresh icon for every
    // about window left about 32 kB behind each time it was opened. Without one, the window
    // shows the application's icon.
    explicit AboutWindow(const QIcon& icon = QIcon(), QWidget* parent = nullptr);

    static QString versionText();
    static QString disclaimer();
};

}  // namespace tarn

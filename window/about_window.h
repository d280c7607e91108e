#pragma once

#include <QWidget>

namespace tarn {

// The about window Info: title, credits, the framed version text, a picture of the spacecraft
// and the warranty disclaimer. Nothing in it reacts to input; it is closed by its close box.
class AboutWindow : public QWidget {
    Q_OBJECT

public:
    explicit AboutWindow(QWidget* parent = nullptr);

    static QString versionText();
    static QString disclaimer();
};

}  // namespace tarn

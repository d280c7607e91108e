#pragma once

#include "window/dialogs.h"

namespace tarn {

// The dialogs of the program, made with CaptureFileDialog and QMessageBox.
class QtDialogs final : public Dialogs {
public:
    CaptureChoice chooseCaptureFiles(QWidget* parent) override;
    void showOpenError(QWidget* parent, const QString& text) override;
    void showError(QWidget* parent, const QString& text) override;
    void showNotice(QWidget* parent, const QString& text) override;

    // What an accepted chooser returned: Chosen with every path, however many there are and
    // however long they are (the dialog has no buffer that a selection could overflow), or
    // Cancelled when nothing was chosen.
    static CaptureChoice acceptedChoice(QStringList paths);
};

}  // namespace tarn

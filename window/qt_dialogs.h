#pragma once

#include "window/dialogs.h"

namespace tarn {

// The dialogs of the program, made with CaptureFileDialog and QMessageBox. The chooser has
// no buffer that a selection could overflow: every chosen path comes back, however many.
class QtDialogs final : public Dialogs {
public:
    CaptureChoice chooseCaptureFiles(QWidget* parent) override;
    void showOpenError(QWidget* parent, const QString& text) override;
    void showError(QWidget* parent, const QString& text) override;
    ListenChoice askListenServer(QWidget* parent, const ListenChoice& proposed) override;
};

}  // namespace tarn

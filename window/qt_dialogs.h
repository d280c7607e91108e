#pragma once

#include "window/dialogs.h"

namespace tarn {

// The dialogs of the program, made with QFileDialog and QMessageBox.
class QtDialogs final : public Dialogs {
public:
    // The longest text that the chooser hands back (directory, names and separators); a
    // larger selection is reported as CaptureChoice::Outcome::TooMany.
    static constexpr int kFileNameBuffer = 2048;

    CaptureChoice chooseCaptureFiles(QWidget* parent) override;
    void showOpenError(QWidget* parent, const QString& text) override;
    void showError(QWidget* parent, const QString& text) override;
    void showNotice(QWidget* parent, const QString& text) override;

    // The length of the chooser's text for these paths: a single file is its full path; several
    // are the directory and then each name, every part after the first behind a separator.
    static qsizetype returnedTextLength(const QStringList& paths);
};

}  // namespace tarn

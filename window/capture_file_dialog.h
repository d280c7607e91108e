#pragma once

#include <QFileDialog>

class QFileSystemModel;

namespace tarn {

// The file-open dialog for captures: several existing files at once, no name proposed, and
// the filters "Log Files (*.kss)", "Text Files (*.txt)", "SatNOGS Frame Lists (*.csv *.log
// *.txt)" and "All Files (*.*)".
//
// The label "All Files (*.*)" is kept as users know it, but its pattern would hide every file
// without a "." on this platform; under that filter the dialog lists every file. That needs the
// dialog's own file list, so it is always Qt's dialog, never the desktop's.
class CaptureFileDialog : public QFileDialog {
    Q_OBJECT

public:
    static const QString kLogFiles;
    static const QString kTextFiles;
    static const QString kFrameLists;
    static const QString kAllFiles;

    explicit CaptureFileDialog(QWidget* parent);

    // Selects one of the filters as the user would; an unknown one is ignored.
    void useFilter(const QString& filter);

private:
    void filterChosen(const QString& filter);

    QFileSystemModel* files_ = nullptr;
};

}  // namespace tarn

#pragma once

#include <QFileDialog>

class QFileSystemModel;

namespace tarn {

// The file-open dialog for captures: several files at once, no name proposed, and the filters
// "Log Files (*.kss)", "Text Files (*.txt)", "SatNOGS Frame Lists (*.csv *.log *.txt)" and
// "All Files (*.*)". It is always Qt's own
// dialog, never the desktop's: the two points below need its widgets.
//
// Names typed into its file-name box are taken as typed, one or several in double quotes, in
// any order, also names of files that do not exist: the batch reports those in its "Open
// Error" box, so the dialog neither refuses them nor greys out its Open button for them.
//
// The label "All Files (*.*)" is kept as users know it, but its pattern would hide every file
// without a "." on this platform; under that filter the dialog lists every file.
class CaptureFileDialog : public QFileDialog {
    Q_OBJECT

public:
    static const QString kLogFiles;
    static const QString kTextFiles;
    static const QString kFrameLists;
    static const QString kAllFiles;

    explicit CaptureFileDialog(QWidget* parent);

    // Ready to be shown again as a new one is: the first filter, no name in the file-name box
    // and no selection; the folder stays the one the user was in.
    void startAnew();

    // Selects one of the filters as the user would; an unknown one is ignored.
    void useFilter(const QString& filter);

    // The full paths of the chosen files after the dialog was accepted: the files selected in
    // its list and the names in its file-name box, each once, in the order given. Names that
    // name no existing file are among them.
    QStringList chosenFiles() const;

protected:
    // Accepts names of files that do not exist; everything else (a directory named alone is
    // entered, not chosen) is left to QFileDialog.
    void accept() override;

private:
    void filterChosen(const QString& filter);
    // The names in the file-name box as full paths, in the order typed.
    QStringList typedFiles() const;
    // QFileDialog greys out Open while the box names a file that does not exist; it is lit
    // again after each of its own updates.
    void keepOpenButtonLit();

    QFileSystemModel* files_ = nullptr;
};

}  // namespace tarn

#include "window/qt_dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "window/window_texts.h"

namespace tarn {

using namespace Qt::StringLiterals;

CaptureChoice QtDialogs::chooseCaptureFiles(QWidget* parent) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters({u"Log Files (*.kss)"_s, u"Text Files (*.txt)"_s, u"All Files (*.*)"_s});
    dialog.selectFile(QString());
    if (dialog.exec() != QDialog::Accepted) {
        return {CaptureChoice::Outcome::Cancelled, {}};
    }
    QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) {
        return {CaptureChoice::Outcome::Cancelled, {}};
    }
    if (returnedTextLength(files) > kFileNameBuffer) {
        return {CaptureChoice::Outcome::TooMany, {}};
    }
    return {CaptureChoice::Outcome::Chosen, std::move(files)};
}

qsizetype QtDialogs::returnedTextLength(const QStringList& paths) {
    if (paths.size() == 1) {
        return paths.front().size();
    }
    qsizetype length = paths.isEmpty() ? 0 : QFileInfo(paths.front()).absolutePath().size();
    for (const QString& path : paths) {
        length += 1 + QFileInfo(path).fileName().size();
    }
    return length;
}

void QtDialogs::showOpenError(QWidget* parent, const QString& text) {
    QMessageBox::critical(parent, u"Open Error"_s, text, QMessageBox::Ok);
}

void QtDialogs::showError(QWidget* parent, const QString& text) {
    QMessageBox::information(parent, u"Error"_s, text, QMessageBox::Ok);
}

void QtDialogs::showNotice(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, programTitle(), text, QMessageBox::Ok, parent);
    box.exec();
}

}  // namespace tarn

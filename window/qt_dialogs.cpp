/*
 * Shows the program's dialogs and turns their results into plain values. The choosers and the
 * error boxes run their own event loop and return only once the user has closed them, while
 * showNotice() returns at once and leaves its box open. A cancelled file dialog gives the outcome
 * Cancelled, a cancelled listen dialog a default ListenChoice.
 */
#include "window/qt_dialogs.h"

#include <QMessageBox>

#include "window/capture_file_dialog.h"
#include "window/listen_dialog.h"

namespace tarn {

using namespace Qt::StringLiterals;

QtDialogs::QtDialogs() = default;

QtDialogs::~QtDialogs() {
    // If the parent window went first, it took the chooser with it; the QPointer is then null and
    // this deletes nothing.
    delete chooser_.data();
}

CaptureChoice QtDialogs::chooseCaptureFiles(QWidget* parent) {
    // Deleting the old chooser also clears the QPointer, so the next test makes a new one.
    if (chooser_ && chooser_->parentWidget() != parent) {
        delete chooser_.data();
    }
    if (!chooser_) {
        chooser_ = new CaptureFileDialog(parent);
    }
    CaptureFileDialog& dialog = *chooser_;
    dialog.startAnew();
    if (dialog.exec() != QDialog::Accepted) {
        return {CaptureChoice::Outcome::Cancelled, {}};
    }
    QStringList paths = dialog.chosenFiles();
    // An accepted dialog without a path counts as cancelled, so Chosen comes with at least one
    // path.
    if (paths.isEmpty()) {
        return {CaptureChoice::Outcome::Cancelled, {}};
    }
    return {CaptureChoice::Outcome::Chosen, std::move(paths)};
}

void QtDialogs::showOpenError(QWidget* parent, const QString& text) {
    QMessageBox::critical(parent, u"Open Error"_s, text, QMessageBox::Ok);
}

ListenChoice QtDialogs::askListenServer(QWidget* parent, const ListenChoice& proposed,
                                        const ListenOffer& offer) {
    ListenDialog dialog(proposed, offer, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    return dialog.choice();
}

void QtDialogs::showNotice(QWidget* parent, const QString& title, const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void QtDialogs::showError(QWidget* parent, const QString& text) {
    QMessageBox::information(parent, u"Error"_s, text, QMessageBox::Ok);
}

}  // namespace tarn

#pragma once

#include <QPointer>

#include "window/dialogs.h"

namespace tarn {

class CaptureFileDialog;

// The dialogs of the program, made with CaptureFileDialog and QMessageBox. The chooser has
// no buffer that a selection could overflow: every chosen path comes back, however many.
//
// The chooser is made once for each parent window and shown again each time: a new chooser
// draws its file icons anew, and Qt keeps each drawing in its pixmap cache until the cache's
// 10 MB are full, about 16 KB a chooser.
class QtDialogs final : public Dialogs {
public:
    QtDialogs();
    ~QtDialogs() override;
    QtDialogs(const QtDialogs&) = delete;
    QtDialogs& operator=(const QtDialogs&) = delete;

    CaptureChoice chooseCaptureFiles(QWidget* parent) override;
    void showOpenError(QWidget* parent, const QString& text) override;
    void showError(QWidget* parent, const QString& text) override;
    void showNotice(QWidget* parent, const QString& title, const QString& text) override;
    ListenChoice askListenServer(QWidget* parent, const ListenChoice& proposed,
                                 const ListenOffer& offer) override;

private:
    // Owned by its parent window, and gone with it; made again for another parent.
    QPointer<CaptureFileDialog> chooser_;
};

}  // namespace tarn

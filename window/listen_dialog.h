#pragma once

#include <QDialog>

#include "window/dialogs.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace tarn {

// "Listen to TNC": the host and port of a KISS TCP server (Dire Wolf serves on 8001), and
// whether the pass is recorded into a capture file. OK needs a host.
class ListenDialog : public QDialog {
    Q_OBJECT

public:
    ListenDialog(const ListenChoice& proposed, QWidget* parent = nullptr);

    // The answer as the fields hold it (outcome Chosen).
    ListenChoice choice() const;

private:
    void hostEdited();

    QLineEdit* host_ = nullptr;
    QSpinBox* port_ = nullptr;
    QCheckBox* record_ = nullptr;
    QPushButton* ok_ = nullptr;
};

}  // namespace tarn

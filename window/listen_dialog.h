#pragma once

#include <QDialog>

#include "window/dialogs.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace tarn {

// "Listen to TNC": where the TNC is, one of "KISS over TCP" (Dire Wolf serves on 8001), "AGW
// over TCP" (Dire Wolf's 8000, soundmodems, AGWPE) and "Serial port" (a list of the ports
// found, in which any path may be typed, and the speed); whether the pass is recorded into a
// capture file; and whether the frames go to the SatNOGS database and the records to
// InfluxDB, each choice disabled, with what conf.ini lacks beneath it, while conf.ini does
// not allow it. The two TCP kinds share the host and port fields, each with its own server:
// switching the kind shows that kind's. OK needs a host, or a serial port.
class ListenDialog : public QDialog {
    Q_OBJECT

public:
    ListenDialog(const ListenChoice& proposed, const ListenOffer& offer, QWidget* parent = nullptr);

    // The answer as the fields hold it (outcome Chosen).
    ListenChoice choice() const;

private:
    void kindChosen();
    void enableOk();
    LiveSource::Kind kind() const;
    // The host and port fields into the server of `kind`.
    void keepServer(LiveSource::Kind kind, ListenChoice& into) const;

    ListenChoice answer_;  // the servers of the TCP kinds not on show
    // The TCP kind whose server the host and port fields hold.
    LiveSource::Kind shown_ = LiveSource::Kind::KissTcp;
    QFormLayout* form_ = nullptr;
    QComboBox* kind_ = nullptr;
    QLineEdit* host_ = nullptr;
    QSpinBox* port_ = nullptr;
    QComboBox* device_ = nullptr;
    QComboBox* baud_ = nullptr;
    QCheckBox* record_ = nullptr;
    QCheckBox* submit_ = nullptr;
    QCheckBox* influx_ = nullptr;
    QPushButton* ok_ = nullptr;
};

}  // namespace tarn

#pragma once

// The modal dialogs of the program behind one small interface: the window and the commands
// ask through it, the program passes QtDialogs, and the tests pass a fake that answers at once
// and records what was asked, so that no test ever waits on a modal dialog.

#include <QString>
#include <QStringList>

#include "live/live_source.h"

class QWidget;

namespace tarn {

// What the capture file chooser returned.
struct CaptureChoice {
    enum class Outcome {
        Chosen,     // files holds the chosen paths, at least one
        Cancelled,  // Cancel or the dialog's close box, or nothing chosen; files is empty
    };
    Outcome outcome = Outcome::Cancelled;
    // Full paths in the order the dialog gave them; the caller sorts them.
    QStringList files;
};

// What the listen dialog returned: where the TNC is (a KISS or an AGW server over TCP, or a
// KISS TNC on a serial port) and whether to record. The fields of the kinds not chosen keep
// what was proposed, so that the dialog proposes them again the next time.
struct ListenChoice {
    enum class Outcome {
        Chosen,     // the fields hold the user's answer
        Cancelled,  // Cancel or the dialog's close box
    };
    Outcome outcome = Outcome::Cancelled;
    // The KISS server.
    QString host;
    quint16 port = 0;
    bool record = true;
    LiveSource::Kind kind = LiveSource::Kind::KissTcp;
    // The AGW server.
    QString agwHost = QStringLiteral("localhost");
    quint16 agwPort = kDefaultAgwPort;
    // The serial port and its speed in bits per second.
    QString device;
    quint32 baud = kDefaultBaud;
    // Send the frames of the satellites to the SatNOGS database; write the records to
    // InfluxDB at conf.ini's INFLUX_URL. Kept as asked also while conf.ini does not allow it.
    bool submit = false;
    bool influx = false;

    static constexpr quint16 kDefaultAgwPort = 8000;
    static constexpr quint32 kDefaultBaud = 9600;

    // The answer that chose the KISS server `host`:`port`.
    static ListenChoice kissServer(const QString& host, quint16 port, bool record) {
        ListenChoice choice;
        choice.outcome = Outcome::Chosen;
        choice.host = host;
        choice.port = port;
        choice.record = record;
        return choice;
    }
};

// What the listen dialog offers besides what the user types.
struct ListenOffer {
    // The serial ports found (live/serial_ports.h), proposed in the port's list.
    QStringList serialPorts;
    // Why frames cannot be sent to the SatNOGS database, naming the settings conf.ini lacks;
    // empty when they can.
    QString noSubmitting;
    // Why records cannot be written to InfluxDB (no INFLUX_URL); empty when they can, and then
    // `influxServer` is the server they go to.
    QString noInflux;
    QString influxServer;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The file-open dialog for captures: several files at once, the filters
    // "Log Files (*.kss)", "Text Files (*.txt)", "SatNOGS Frame Lists (*.csv *.log *.txt)" and
    // "All Files (*.*)", no name proposed.
    virtual CaptureChoice chooseCaptureFiles(QWidget* parent) = 0;

    // A capture that cannot be read: critical icon, OK button, title "Open Error".
    virtual void showOpenError(QWidget* parent, const QString& text) = 0;

    // Information icon, OK button, title "Error" (a picture converter that cannot be started).
    virtual void showError(QWidget* parent, const QString& text) = 0;

    // A message that does not wait for the user: information icon, OK button, `title`; the
    // window goes on working (and reading from a TNC) while it is open.
    virtual void showNotice(QWidget* parent, const QString& title, const QString& text) = 0;

    // "Listen to TNC...": asks where the TNC is and whether to record the pass, `proposed`
    // filled in.
    virtual ListenChoice askListenServer(QWidget* parent, const ListenChoice& proposed,
                                         const ListenOffer& offer) = 0;
};

}  // namespace tarn

#pragma once

// The modal dialogs of the program behind one small interface: the window and the commands
// ask through it, the program passes QtDialogs, and the tests pass a fake that answers at once
// and records what was asked, so that no test ever waits on a modal dialog.

#include <QString>
#include <QStringList>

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

// What the listen dialog returned: the KISS TCP server of a TNC, and whether to record.
struct ListenChoice {
    enum class Outcome {
        Chosen,     // host, port and record hold the user's answer
        Cancelled,  // Cancel or the dialog's close box
    };
    Outcome outcome = Outcome::Cancelled;
    QString host;
    quint16 port = 0;
    bool record = true;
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

    // "Listen to TNC...": asks for the host and port of a KISS TCP server and whether to
    // record the pass, `proposed` filled in.
    virtual ListenChoice askListenServer(QWidget* parent, const ListenChoice& proposed) = 0;
};

}  // namespace tarn

#pragma once

#include <QObject>
#include <QStringList>

namespace tarn {

struct ProgramState;
class Dialogs;
class MainWindow;

// "Open Kissfile", and captures dropped on the window: the reset, the captures as the new list
// in sorted order, and the batch that decodes them one after the other into one record table.
//
// One at a time: while a batch decodes, or a dropped list waits for its turn, a second open
// and further drops are refused. The batch lets pending events through once per capture, so
// the other commands can run between two files.
class OpenCommand : public QObject {
    Q_OBJECT

public:
    // `state`, `dialogs` and `window` must outlive the command.
    OpenCommand(ProgramState& state, Dialogs& dialogs, MainWindow& window);

    // The menu command: reset, the chooser, then the batch over the chosen captures, which
    // become the list; a cancelled chooser decodes the previous list again into the emptied
    // table. Does nothing while busy().
    void openChosen();

    // Captures dropped on the window, taken like chosen ones as soon as the drop has ended, so
    // that the program they came from is not kept waiting. Returns false, and does nothing,
    // while busy() or when `paths` is empty.
    bool openDropped(const QStringList& paths);

    bool busy() const { return busy_; }

    // Ends a running batch after the capture being decoded: the program is ending.
    void stop() { stopping_ = true; }

signals:
    void busyChanged(bool busy);

private:
    class BusyMark;

    void setBusy(bool busy);
    // InitChannels, the value boxes emptied, the record count 0.
    void reset();
    // The batch over the list as it stands when the batch begins.
    void decodeList();

    ProgramState& state_;
    Dialogs& dialogs_;
    MainWindow& window_;
    bool busy_ = false;
    bool stopping_ = false;
};

}  // namespace tarn

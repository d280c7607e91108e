#pragma once

#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_sink.h"
#include "capture/capture_batch.h"
#include "window/busy_cursor.h"

class QWidget;

namespace tarn {

struct ProgramState;
class Dialogs;

// "Open Kissfile", and captures dropped on the window, named on the command line or chosen
// from "Open Recent": the record count back to 0, the captures as the new capture list in
// sorted order, and the batch (capture/capture_batch.h) that decodes them one after the other
// into the one record table. The window learns what happens through the signals and
// refreshes itself; the command never calls into it.
//
// One at a time: while a batch decodes, or a given list waits for its turn, a second open and
// further drops are refused. The batch lets pending events through once per capture, so the
// other commands can run between two files.
class OpenCommand : public QObject, private BatchObserver {
    Q_OBJECT

public:
    // `state` and `dialogs` must outlive the command; `dialogParent` is the window the
    // chooser and the message boxes belong to.
    OpenCommand(ProgramState& state, Dialogs& dialogs, QWidget* dialogParent);

    // The menu command: reset, the chooser, then the batch over the chosen captures, which
    // become the list; a cancelled chooser decodes the previous list again into the emptied
    // table. While busy() it only says in the status line that a batch is running.
    void openChosen();

    // Captures given otherwise than by the chooser (dropped on the window, named on the
    // command line, chosen from the recent list), taken like chosen ones as soon as the event
    // that gave them has ended, so that a program they came from is not kept waiting and the
    // window is shown first. Returns false, and does nothing, while busy() or when `paths` is
    // empty.
    bool openFiles(const QStringList& paths);
    // The same for paths as the file system's bytes.
    bool openFiles(std::vector<std::string> paths);

    bool busy() const { return busy_; }

    // Ends a running batch after the capture being decoded: the program is ending.
    void stop() { stopping_ = true; }

signals:
    void busyChanged(bool busy);
    // A batch begins: the record count is back to 0; the window sets the selector captions
    // and empties the value boxes.
    void batchStarting();
    // The text of the status line: the path of the capture about to be read; after the batch
    // what the full table could not keep, or why no record was stored; that a batch is
    // running when another open is asked for.
    void statusChanged(const QString& text);
    // A capture was read (to its end, or up to a failed read, which has been reported): the
    // window shows the records as they now stand.
    void captureDecoded();
    // A batch has ended (also one over an empty list, or that read no capture): what the
    // window shows comes from it alone.
    void batchEnded();
    // A new capture list, in sorted order, is about to be decoded: chosen in the dialog or
    // given otherwise (not the previous list that a cancelled dialog decodes again).
    void captureListChosen(const std::vector<std::string>& list);

private:
    class BusyMark;

    void setBusy(bool busy);
    // `list` becomes the capture list.
    void takeList(std::vector<std::string> list);
    // The batch over the list as it stands when the batch begins.
    void decodeList();
    bool beforeCapture(const std::string& path) override;
    void afterCapture(const CaptureReport& report) override;
    // The archive, opened at the first batch; nothing when it is off or cannot be used, which
    // is told once.
    archive::Archive* openedArchive();
    void archiveFailed(const std::string& why);

    ProgramState& state_;
    Dialogs& dialogs_;
    QWidget* dialogParent_;
    bool busy_ = false;
    bool stopping_ = false;
    // The busy pointer while one capture is read.
    std::optional<BusyCursor> reading_;
    std::unique_ptr<archive::Archive> archive_;
    bool archiveUnusable_ = false;
    QString archiveNote_;  // why the archive is not used, for the status line once
    // The sources of the batch in progress, when it is archived.
    archive::ArchiveBatchSources* sources_ = nullptr;
};

}  // namespace tarn

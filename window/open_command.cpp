#include "window/open_command.h"

#include <QCoreApplication>

#include <string>
#include <vector>

#include "state/program_state.h"
#include "window/capture_list_order.h"
#include "window/dialogs.h"
#include "window/window_texts.h"

namespace tarn {

using namespace Qt::StringLiterals;

// Busy for as long as it lives, on every way out of the command.
class OpenCommand::BusyMark {
public:
    explicit BusyMark(OpenCommand& command) : command_(command) { command_.setBusy(true); }
    ~BusyMark() { command_.setBusy(false); }
    BusyMark(const BusyMark&) = delete;
    BusyMark& operator=(const BusyMark&) = delete;

private:
    OpenCommand& command_;
};

namespace {

// `paths` as the capture list holds them: file-system bytes.
std::vector<std::string> bytesOf(const QStringList& paths) {
    std::vector<std::string> list;
    list.reserve(static_cast<std::size_t>(paths.size()));
    for (const QString& path : paths) {
        list.push_back(localBytes(path));
    }
    return list;
}

}  // namespace

OpenCommand::OpenCommand(ProgramState& state, Dialogs& dialogs, QWidget* dialogParent)
    : state_(state), dialogs_(dialogs), dialogParent_(dialogParent) {}

void OpenCommand::openChosen() {
    if (busy_) {
        emit statusChanged(batchRunningText(state_.currentFile));
        return;
    }
    const BusyMark mark(*this);
    state_.records.resetCount();
    emit batchStarting();
    const CaptureChoice choice = dialogs_.chooseCaptureFiles(dialogParent_);
    if (choice.outcome == CaptureChoice::Outcome::Chosen) {
        takeList(sortCaptureList(bytesOf(choice.files)));
    }
    decodeList();
}

bool OpenCommand::openFiles(const QStringList& paths) {
    return openFiles(bytesOf(paths));
}

bool OpenCommand::openFiles(std::vector<std::string> paths) {
    if (busy_ || paths.empty()) {
        return false;
    }
    setBusy(true);
    QMetaObject::invokeMethod(
        this,
        [this, list = sortCaptureList(std::move(paths))]() mutable {
            const BusyMark mark(*this);
            if (stopping_) {
                return;
            }
            state_.records.resetCount();
            emit batchStarting();
            takeList(std::move(list));
            decodeList();
        },
        Qt::QueuedConnection);
    return true;
}

void OpenCommand::takeList(std::vector<std::string> list) {
    state_.captureList = std::move(list);
    emit captureListChosen(state_.captureList);
}

void OpenCommand::setBusy(bool busy) {
    if (busy_ != busy) {
        busy_ = busy;
        emit busyChanged(busy);
    }
}

void OpenCommand::decodeList() {
    // Taken once: the batch runs over the list as it was when it began.
    const std::vector<std::string> list = state_.captureList;
    state_.exportSource.clear();
    const BatchResult result = decodeBatch(list, state_.decoder, state_.records, *this);
    if (result.stopped) {
        return;
    }
    emit batchEnded();
    if (list.empty()) {
        return;
    }
    // Nothing is lost silently: the status line tells what the full table could not keep, or
    // why the batch gave no record at all, and how many lines of the frame lists were skipped.
    QStringList notes;
    if (const std::uint64_t lost = state_.records.notStored(); lost > 0) {
        notes.append(tableFullText(state_.records.recordCount(), lost));
    } else if (state_.records.recordCount() == 0) {
        notes.append(noRecordText(result));
    }
    if (result.frameList.notUnderstood > 0) {
        notes.append(linesNotUnderstoodText(result.frameList.notUnderstood));
    }
    if (result.frameList.reordered > 0) {
        notes.append(linesReorderedText(result.frameList.reordered));
    }
    if (!notes.isEmpty()) {
        emit statusChanged(localText(state_.currentFile) + u" - "_s + notes.join(u"; "_s));
    }
}

bool OpenCommand::beforeCapture(const std::string& path) {
    if (stopping_) {
        return false;
    }
    state_.currentFile = path;
    emit statusChanged(localText(path));
    QCoreApplication::processEvents();
    reading_.emplace();
    return true;
}

void OpenCommand::afterCapture(const CaptureReport& report) {
    reading_.reset();
    if (report.opened) {
        state_.exportSource = report.path;
    }
    if (report.error) {
        dialogs_.showOpenError(dialogParent_, openErrorText(localText(report.path), *report.error));
    }
    if (report.opened) {
        emit captureDecoded();
    }
}

}  // namespace tarn

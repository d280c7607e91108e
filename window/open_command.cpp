#include "window/open_command.h"

#include <QCoreApplication>

#include <string>
#include <vector>

#include "app/program_state.h"
#include "files/capture_list_order.h"
#include "window/dialogs.h"
#include "window/main_window.h"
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

// `paths` as the capture list holds them: file-system bytes, in the list's sorted order.
std::vector<std::string> captureListOf(const QStringList& paths) {
    std::vector<std::string> list;
    list.reserve(static_cast<std::size_t>(paths.size()));
    for (const QString& path : paths) {
        list.push_back(localBytes(path));
    }
    return sortCaptureList(std::move(list));
}

}  // namespace

OpenCommand::OpenCommand(ProgramState& state, Dialogs& dialogs, MainWindow& window)
    : state_(state), dialogs_(dialogs), window_(window) {}

void OpenCommand::openChosen() {
    if (busy_) {
        return;
    }
    const BusyMark mark(*this);
    reset();
    const CaptureChoice choice = dialogs_.chooseCaptureFiles(&window_);
    switch (choice.outcome) {
    case CaptureChoice::Outcome::Chosen:
        state_.captureList = captureListOf(choice.files);
        break;
    case CaptureChoice::Outcome::Cancelled:
        break;
    case CaptureChoice::Outcome::TooMany:
        dialogs_.showNotice(&window_, u"Es wurden zu viele Dateien ausgewählt!"_s);
        return;
    }
    decodeList();
}

bool OpenCommand::openDropped(const QStringList& paths) {
    if (busy_ || paths.isEmpty()) {
        return false;
    }
    setBusy(true);
    QMetaObject::invokeMethod(
        this,
        [this, paths] {
            const BusyMark mark(*this);
            if (stopping_) {
                return;
            }
            reset();
            state_.captureList = captureListOf(paths);
            decodeList();
        },
        Qt::QueuedConnection);
    return true;
}

void OpenCommand::setBusy(bool busy) {
    if (busy_ != busy) {
        busy_ = busy;
        emit busyChanged(busy);
    }
}

void OpenCommand::reset() {
    window_.initChannels();
    window_.clearValueBoxes();
}

void OpenCommand::decodeList() {
    // Taken once: the batch runs over the list as it was when it began.
    const std::vector<std::string> list = state_.captureList;
    for (const std::string& path : list) {
        if (stopping_) {
            return;
        }
        state_.currentFile = path;
        window_.setStatusText(localText(path));
        QCoreApplication::processEvents();
        window_.decodeCapture(path);
    }
    // Nothing is lost silently: the status line tells what the full table could not keep.
    if (const std::uint64_t lost = state_.records.notStored(); lost > 0) {
        window_.setStatusText(localText(state_.currentFile) + u" - "_s +
                              tableFullText(state_.records.recordCount(), lost));
    }
}

}  // namespace tarn

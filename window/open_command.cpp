#include "window/open_command.h"

#include <QCoreApplication>

#include <utility>

#include <string>
#include <vector>

#include "archive/archive_commands.h"
#include "decoding/tee_sink.h"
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

// The archive's sink for a batch that must not end when the archive fails: the first failure
// is kept, and nothing more is added.
class GuardedArchiveSink final : public RecordSink {
public:
    explicit GuardedArchiveSink(archive::Archive& archive) : sink_(archive, 0) {}
    void addCycle(const BeaconCycle& cycle) override {
        if (!failure_.empty()) {
            return;
        }
        try {
            sink_.addCycle(cycle);
        } catch (const archive::ArchiveError& error) {
            failure_ = error.what();
        }
    }
    archive::ArchiveSink& sink() { return sink_; }
    const std::string& failure() const { return failure_; }

private:
    archive::ArchiveSink sink_;
    std::string failure_;
};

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
    // The batch goes into the archive whole or not at all, beside the table.
    archive::Archive* archive = list.empty() ? nullptr : openedArchive();
    std::optional<archive::BatchGuard> archiveBatch;
    std::optional<GuardedArchiveSink> archiveSink;
    std::optional<archive::ArchiveBatchSources> sources;
    std::optional<TeeSink> both;
    if (archive != nullptr) {
        try {
            archiveBatch.emplace(*archive);
            archiveSink.emplace(*archive);
            sources.emplace(*archive, archiveSink->sink());
            both.emplace(state_.records, *archiveSink);
            sources_ = &*sources;
        } catch (const archive::ArchiveError& error) {
            archiveFailed(error.what());
            archiveBatch.reset();
        }
    }
    RecordSink& sink = both ? static_cast<RecordSink&>(*both) : state_.records;
    const BatchResult result = decodeBatch(list, state_.decoder, sink, *this);
    sources_ = nullptr;
    std::optional<QString> archived;
    if (archiveBatch) {
        if (archiveSink->failure().empty()) {
            try {
                archiveBatch->commit();
                archived = QString::fromStdString(archive::batchSummary(archive->batchCounts()));
            } catch (const archive::ArchiveError& error) {
                archiveFailed(error.what());
            }
        } else {
            archiveFailed(archiveSink->failure());
        }
        archiveBatch.reset();  // rolls back what was not committed
    }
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
    if (archived) {
        notes.append(*archived);
    }
    if (!archiveNote_.isEmpty()) {
        notes.append(std::exchange(archiveNote_, {}));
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
    if (sources_ != nullptr) {
        try {
            sources_->beforeCapture(path);
        } catch (const archive::ArchiveError&) {
            // The sink tells the failure after the batch, and nothing of it is kept.
        }
    }
    emit statusChanged(localText(path));
    QCoreApplication::processEvents();
    reading_.emplace();
    return true;
}

void OpenCommand::afterCapture(const CaptureReport& report) {
    reading_.reset();
    if (sources_ != nullptr) {
        try {
            sources_->afterCapture(report);
        } catch (const archive::ArchiveError&) {
        }
    }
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

archive::Archive* OpenCommand::openedArchive() {
    if (archive_ || archiveUnusable_ || state_.archivePath.empty()) {
        return archive_.get();
    }
    try {
        archive_ = archive::openArchive(state_.archivePath, state_.settings.archivePath.empty());
    } catch (const archive::ArchiveError& error) {
        archiveFailed(error.what());
    }
    return archive_.get();
}

// Told once, in the status line after the batch: from then on the batches go on without the
// archive.
void OpenCommand::archiveFailed(const std::string& why) {
    if (!archiveUnusable_) {
        archiveNote_ = u"not archived: "_s + QString::fromStdString(why);
    }
    archiveUnusable_ = true;
    archive_.reset();
}

}  // namespace tarn

#include "window/listen_command.h"

#include <chrono>

#include "archive/archive_commands.h"

#include <QFile>
#include <QTcpSocket>

#include <span>

#include "live/live_status.h"
#include "platform/tcp_client.h"
#include "state/program_state.h"
#include "window/dialogs.h"
#include "window/window_texts.h"

namespace tarn {

using namespace Qt::StringLiterals;

namespace {

// What the socket keeps unread at most; the server waits while it is full.
constexpr qint64 kReadBuffer = 1 << 20;
constexpr qint64 kReadPiece = 1 << 16;

QString reasonOf(const QTcpSocket& socket) {
    return socket.error() == QAbstractSocket::RemoteHostClosedError
               ? u"the server closed the connection"_s
               : socket.errorString();
}

}  // namespace

ListenCommand::ListenCommand(ProgramState& state, Dialogs& dialogs, QWidget* dialogParent)
    : state_(state), dialogs_(dialogs), dialogParent_(dialogParent) {
    connectTimer_.setSingleShot(true);
    retryTimer_.setSingleShot(true);
    refreshTimer_.setSingleShot(true);
    connect(&connectTimer_, &QTimer::timeout, this,
            [this] { connectionEnded(u"the server did not answer"_s); });
    connect(&retryTimer_, &QTimer::timeout, this, &ListenCommand::connectToServer);
    connect(&refreshTimer_, &QTimer::timeout, this, &ListenCommand::refresh);
    connect(&archiveTimer_, &QTimer::timeout, this, &ListenCommand::flushArchive);
}

ListenCommand::~ListenCommand() {
    // The window may be going too: it is told nothing more.
    blockSignals(true);
    stop();
}

void ListenCommand::listen() {
    if (listening()) {
        return;
    }
    const ListenChoice proposed{ListenChoice::Outcome::Chosen,
                                QString::fromStdString(state_.kissServer.host),
                                state_.kissServer.port, record_};
    const ListenChoice choice = dialogs_.askListenServer(dialogParent_, proposed);
    if (choice.outcome != ListenChoice::Outcome::Chosen || choice.host.isEmpty() ||
        choice.port == 0) {
        return;
    }
    server_ = {choice.host.toStdString(), choice.port};
    // The next time, the dialog proposes what was chosen this time.
    state_.kissServer = server_;
    record_ = choice.record;

    state_.records.resetCount();
    const std::uint64_t now = utcMillisNow();
    // Named after the recording also when there is none, so that the exports of the pass
    // never take the name of a capture opened before.
    state_.currentFile = pathIn(state_.recordPath, liveRecordingName(now));
    state_.exportSource = state_.currentFile;
    recording_.reset();
    recordingFailureShown_ = false;
    if (record_) {
        auto created = RecordingFile::createIn(state_.recordPath, now);
        if (auto* error = std::get_if<platform::FileError>(&created)) {
            dialogs_.showError(dialogParent_, u"The recording "_s + localText(state_.currentFile) +
                                                  u" could not be made: "_s +
                                                  localText(error->description) +
                                                  u"\r\nListening goes on without it."_s);
        } else {
            recording_.emplace(std::move(std::get<RecordingFile>(created)));
        }
    }
    startArchive(now);
    RecordSink& sink =
        tableAndArchive_ ? static_cast<RecordSink&>(*tableAndArchive_) : state_.records;
    session_ =
        std::make_unique<LiveSession>(state_.decoder, sink, recording_ ? &*recording_ : nullptr);
    recordsShown_ = 0;
    delay_.reset();
    emit listeningChanged(true);
    emit sessionStarting();
    connectToServer();
}

void ListenCommand::stop() {
    if (!listening()) {
        return;
    }
    if (socket_ != nullptr && phase_ == Phase::Connected) {
        bytesArrived();  // what has come is still decoded
    }
    dropSocket();
    connectTimer_.stop();
    retryTimer_.stop();
    refreshTimer_.stop();
    refresh();
    QString counts = countsText();
    session_.reset();
    if (liveArchive_) {
        liveArchive_->flush();
        counts += u" - "_s + QString::fromStdString(archive::batchSummary(liveArchive_->totals()));
    }
    archiveTimer_.stop();
    tableAndArchive_.reset();
    liveArchive_.reset();
    std::optional<platform::FileError> closeError;
    if (recording_) {
        closeError = recording_->close();
        recording_.reset();
    }
    emit listeningChanged(false);
    emit statusChanged(u"stopped listening to "_s + serverText() + u" - "_s + counts);
    if (closeError && !recordingFailureShown_) {
        dialogs_.showError(dialogParent_, u"The recording "_s + localText(state_.currentFile) +
                                              u" could not be written: "_s +
                                              localText(closeError->description));
    }
}

void ListenCommand::connectToServer() {
    dropSocket();
    socket_ = new QTcpSocket(this);
    socket_->setReadBufferSize(kReadBuffer);
    connect(socket_, &QTcpSocket::connected, this, &ListenCommand::connected);
    connect(socket_, &QTcpSocket::readyRead, this, &ListenCommand::bytesArrived);
    connect(socket_, &QTcpSocket::errorOccurred, this,
            [this] { connectionEnded(reasonOf(*socket_)); });
    phase_ = Phase::Connecting;
    emit statusChanged(u"connecting to "_s + serverText());
    connectTimer_.start(kConnectTimeoutMs);
    socket_->connectToHost(QString::fromStdString(server_.host), server_.port);
}

void ListenCommand::connected() {
    connectTimer_.stop();
    phase_ = Phase::Connected;
    delay_.reset();
    // A peer that vanishes without closing is found by keep-alive probes after 60 s idle.
    socket_->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    platform::keepConnectionAlive(static_cast<platform::NativeFile>(socket_->socketDescriptor()));
    session_->beginStream();
    emit statusChanged(u"listening to "_s + serverText() + u" - "_s + countsText());
    sinceRefresh_.start();
}

void ListenCommand::bytesArrived() {
    if (socket_ == nullptr || !session_) {
        return;
    }
    const LiveCounters before = session_->counters();
    while (socket_->bytesAvailable() > 0) {
        const QByteArray bytes = socket_->read(kReadPiece);
        if (bytes.isEmpty()) {
            break;
        }
        session_->feed(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                          static_cast<std::size_t>(bytes.size())),
            utcMillisNow());
    }
    if (session_->counters().frames != before.frames) {
        refreshSoon();
    }
}

void ListenCommand::connectionEnded(const QString& reason) {
    if (!listening() || phase_ == Phase::Waiting) {
        return;
    }
    const bool wasConnected = phase_ == Phase::Connected;
    if (wasConnected) {
        bytesArrived();  // what came before the end is still decoded
    }
    phase_ = Phase::Waiting;
    connectTimer_.stop();
    // Not deleted here: the socket may be the one that is telling us.
    if (socket_ != nullptr) {
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
        socket_ = nullptr;
    }
    const int seconds = delay_.next();
    const QString retry = u" - trying again in "_s + QString::number(seconds) + u" s"_s;
    emit statusChanged(wasConnected
                           ? u"connection to "_s + serverText() + u" lost: "_s + reason + retry
                           : u"no connection to "_s + serverText() + u": "_s + reason + retry);
    retryTimer_.start(seconds * 1000);
}

void ListenCommand::dropSocket() {
    if (socket_ != nullptr) {
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
        socket_ = nullptr;
    }
    phase_ = Phase::Waiting;
}

void ListenCommand::refreshSoon() {
    if (refreshTimer_.isActive()) {
        return;
    }
    const qint64 since = sinceRefresh_.isValid() ? sinceRefresh_.elapsed() : kRefreshMs;
    if (since >= kRefreshMs) {
        refresh();
    } else {
        refreshTimer_.start(static_cast<int>(kRefreshMs - since));
    }
}

void ListenCommand::refresh() {
    if (!session_) {
        return;
    }
    sinceRefresh_.start();
    if (session_->counters().records != recordsShown_) {
        recordsShown_ = session_->counters().records;
        emit recordsArrived();
    }
    if (phase_ == Phase::Connected) {
        emit statusChanged(u"listening to "_s + serverText() + u" - "_s + countsText());
    }
    reportRecordingFailure();
}

void ListenCommand::reportRecordingFailure() {
    if (!recording_ || !recording_->error() || recordingFailureShown_) {
        return;
    }
    recordingFailureShown_ = true;
    dialogs_.showError(dialogParent_, u"The recording "_s + localText(state_.currentFile) +
                                          u" could not be written: "_s +
                                          localText(recording_->error()->description) +
                                          u"\r\nListening goes on without it."_s);
}

QString ListenCommand::serverText() const {
    return QString::fromStdString(server_.text());
}

QString ListenCommand::countsText() const {
    const LiveCounters counts = session_ ? session_->counters() : LiveCounters{};
    QString text = QString::fromStdString(countedText(counts.frames, "frame") + ", " +
                                          countedText(counts.records, "record"));
    if (const std::uint64_t lost = state_.records.notStored(); lost > 0) {
        text += u" - "_s + tableFullText(state_.records.recordCount(), lost);
    }
    if (!archiveFailure_.isEmpty()) {
        text += u" - "_s + archiveFailure_;
    }
    return text;
}

// The session as a source of the archive, its records written at most a second after they
// complete; without an archive (ARCHIVE=NO, or one that cannot be opened) the session goes on
// without it.
void ListenCommand::startArchive(std::uint64_t now) {
    archiveFailure_.clear();
    if (state_.archivePath.empty()) {
        return;
    }
    try {
        if (!archive_) {
            archive_ =
                archive::openArchive(state_.archivePath, state_.settings.archivePath.empty());
        }
        archive::SourceInfo session;
        session.kind = archive::SourceKind::Live;
        session.name = server_.text();
        session.startedMillis = static_cast<std::int64_t>(now);
        liveArchive_ = std::make_unique<archive::LiveArchive>(*archive_, session, [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        });
        tableAndArchive_.emplace(state_.records, *liveArchive_);
        archiveTimer_.start(250);
    } catch (const archive::ArchiveError& error) {
        archive_.reset();
        archiveFailure_ = u"not archived: "_s + QString::fromStdString(error.what());
    }
}

void ListenCommand::flushArchive() {
    if (!liveArchive_) {
        return;
    }
    liveArchive_->flushIfDue();
    if (liveArchive_->takeNewFailure() && liveArchive_->failure()) {
        // In the status line, never in a box that would hold up reception.
        archiveFailure_ = u"not archived yet (the records wait): "_s +
                          QString::fromStdString(*liveArchive_->failure());
        emit statusChanged(u"listening to "_s + serverText() + u" - "_s + countsText());
    }
}

}  // namespace tarn

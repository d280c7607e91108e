/*
 * Runs one listening session at a time on the event loop. listen() asks the dialog, stacks the
 * record sinks (the table, the archive over it, the senders over both), builds a LiveSession on
 * top and connects. The connection's signals lead to deliver(), which feeds the session; a lost
 * connection goes through a wait back to connectToTnc() while the session and its counts live on.
 * The session pointer is what makes listening() true, and phase_ decides whether bytes are taken
 * and the status line may speak of listening. stop() decodes what is left, then takes the stack
 * down from the top.
 */
#include "window/listen_command.h"

#include <QFile>
#include <QSettings>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "archive/archive_commands.h"
#include "live/live_status.h"
#include "live/serial_ports.h"
#include "state/program_state.h"
#include "uplink/uplink_thread.h"
#include "window/listen_choice.h"
#include "window/tnc_connection.h"
#include "window/window_texts.h"

namespace tarn {

using namespace Qt::StringLiterals;

ListenCommand::ListenCommand(ProgramState& state, Dialogs& dialogs, QWidget* dialogParent)
    : state_(state), dialogs_(dialogs), dialogParent_(dialogParent) {
    // These three fire once for each start. The archive, silence and uplink timers repeat until
    // they are stopped.
    connectTimer_.setSingleShot(true);
    retryTimer_.setSingleShot(true);
    refreshTimer_.setSingleShot(true);
    connect(&connectTimer_, &QTimer::timeout, this,
            [this] { connectionEnded(u"the server did not answer"_s); });
    connect(&retryTimer_, &QTimer::timeout, this, &ListenCommand::connectToTnc);
    connect(&refreshTimer_, &QTimer::timeout, this, &ListenCommand::refresh);
    connect(&archiveTimer_, &QTimer::timeout, this, &ListenCommand::flushArchive);
    connect(&silenceTimer_, &QTimer::timeout, this, &ListenCommand::checkSilence);
    connect(&uplinkTimer_, &QTimer::timeout, this, &ListenCommand::followUplinks);
}

void ListenCommand::setClock(std::function<std::uint64_t()> clock) {
    clock_ = std::move(clock);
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
    ListenChoice proposed;
    proposed.host = QString::fromStdString(state_.kissServer.host);
    proposed.port = state_.kissServer.port;
    QSettings settings;
    // What the settings keep goes over the program state's server, so state_.kissServer shows in
    // the dialog only while no readable KissServer is kept.
    proposed = loadListenChoice(settings, proposed);
    ListenOffer offer = uplinkOffer();
    for (const std::string& port : serialPortCandidates()) {
        offer.serialPorts.append(QString::fromStdString(port));
    }
    const ListenChoice choice = dialogs_.askListenServer(dialogParent_, proposed, offer);
    if (choice.outcome != ListenChoice::Outcome::Chosen) {
        return;
    }
    const LiveSource source = sourceOf(choice);
    // A serial source needs a device, a server needs a host and a port other than 0. An answer
    // such as a host with port 0 ends here, before anything is saved or the state changes.
    const bool usable = source.kind == LiveSource::Kind::Serial
                            ? !source.device.empty()
                            : !source.server.host.empty() && source.server.port != 0;
    if (!usable) {
        return;
    }
    // The next time, the dialog proposes what was chosen this time.
    saveListenChoice(settings, choice);
    if (choice.kind == LiveSource::Kind::KissTcp) {
        state_.kissServer = source.server;
    }
    source_ = source;
    baud_ = choice.baud;
    const bool record = choice.record;

    const std::uint64_t now = clock_();
    // Named after the recording also when there is none, so that the exports of the pass
    // never take the name of a capture opened before.
    state_.currentFile = pathIn(state_.recordPath, liveRecordingName(now));
    state_.exportSource = state_.currentFile;
    // Cleared before the new recording is tried, because recordingFailed() sets the text that the
    // status line then carries for the whole session. The current file is already set above, since
    // that message names it.
    recording_.reset();
    recordingFailure_.clear();
    if (record) {
        auto created = RecordingFile::createIn(state_.recordPath, now);
        if (auto* error = std::get_if<platform::FileError>(&created)) {
            recordingFailed(RecordingStep::Made, *error);
        } else {
            recording_.emplace(std::move(std::get<RecordingFile>(created)));
        }
    }
    startArchive(now);
    // Each layer is built over the one before: the table alone, or table and archive, then the
    // senders. Without an archive tableAndArchive_ is empty and the records go straight to the
    // table.
    RecordSink* sink =
        tableAndArchive_ ? static_cast<RecordSink*>(&*tableAndArchive_) : &state_.records;
    startUplinks(choice, offer);
    if (uplinks_) {
        withUplinks_.emplace(*sink, *uplinks_);
        sink = &*withUplinks_;
        // The records reach the senders through the sink, but frames are taken from the decoder,
        // so they need this tap. stop() removes it before it lets go of the senders.
        if (uplinks_->takesFrames()) {
            state_.decoder.setFrameTap(uplinks_.get());
        }
    }
    // The session gets a plain pointer to the recording inside the optional, so recording_ must
    // not be replaced while bytes can still be delivered.
    session_ =
        std::make_unique<LiveSession>(state_.decoder, *sink, recording_ ? &*recording_ : nullptr);
    recordsShown_ = 0;
    delay_.reset();
    // Told after session_ is set, so that a receiver that asks listening() gets true.
    emit listeningChanged(true);
    emit sessionStarting();
    // After the window's reset, which readies the table for a batch: a session keeps the
    // newest records, the oldest leaving a full table (the recording and the archive keep
    // them all).
    state_.records.resetCount(RecordTable::Keep::Newest);
    if (state_.settings.liveSilenceMinutes > 0) {
        silenceTimer_.start(kSilenceCheckMs);
    }
    // Last, so that no bytes can arrive before the sinks, the session and the emptied count are
    // ready.
    connectToTnc();
}

// The order matters: remaining bytes are decoded while the connection and the recording are still
// there, the final text is put together while the session still has its counters, and only then do
// the sinks go. Does nothing when no session runs, so the destructor may call it at any time.
void ListenCommand::stop() {
    if (!listening()) {
        return;
    }
    if (connection_ != nullptr && phase_ == Phase::Connected) {
        bytesArrived();  // what has come is still decoded
    }
    // The bytes taken above may have shown a broken connection, and connectionEnded() then started
    // the retry timer. Stopping the timers after that keeps a retry from coming once the session
    // is gone.
    dropConnection();
    connectTimer_.stop();
    retryTimer_.stop();
    refreshTimer_.stop();
    silenceTimer_.stop();
    // The phase is Waiting by now, so this shows the last records without another "listening to"
    // line. It needs session_, which is why it comes before the reset below.
    refresh();
    std::optional<platform::FileError> closeError;
    if (recording_) {
        closeError = recording_->close();
        recording_.reset();
    }
    // Only the first failure is told; an error on closing after a failed write adds nothing for
    // the user.
    if (closeError && recordingFailure_.isEmpty()) {
        recordingFailed(RecordingStep::Written, *closeError);
    }
    // Fetches the senders' latest counts for the closing text. As the phase is no longer
    // Connected, no status line is sent from here.
    followUplinks();
    // Without a session countsText() would give zeros, so the text is made before the reset.
    QString counts = countsText();
    session_.reset();
    state_.decoder.setFrameTap(nullptr);
    withUplinks_.reset();
    if (uplinks_) {
        // What it still holds is sent on its own thread; the window does not wait for it.
        uplinks_->finish();
        finishingUplinks_.push_back(std::move(uplinks_));
    }
    // The records still held are written first, so that the totals in the closing text include
    // them.
    if (liveArchive_) {
        liveArchive_->flush();
        counts += u" - "_s + QString::fromStdString(archive::batchSummary(liveArchive_->totals()));
    }
    archiveTimer_.stop();
    // The tee goes before the archive it passes records to. archive_ itself stays open for the
    // next session.
    tableAndArchive_.reset();
    liveArchive_.reset();
    emit listeningChanged(false);
    emit statusChanged(u"stopped listening to "_s + sourceText() + u" - "_s + counts);
}

// Used for the first attempt and for each retry. The old connection is dropped first, so at most
// one can signal at a time.
void ListenCommand::connectToTnc() {
    dropConnection();
    connection_ = makeTncConnection(source_, baud_, this);
    connect(connection_, &TncConnection::opened, this, &ListenCommand::connected);
    connect(connection_, &TncConnection::arrived, this, &ListenCommand::bytesArrived);
    connect(connection_, &TncConnection::ended, this, &ListenCommand::connectionEnded);
    phase_ = Phase::Connecting;
    emit statusChanged(u"connecting to "_s + sourceText());
    // Started before open(), so that an answer or a refusal told from within open() finds the
    // timer running and stops it. Started afterwards, it could later end a connection that had
    // been made.
    connectTimer_.start(kConnectTimeoutMs);
    connection_->open();
}

void ListenCommand::connected() {
    connectTimer_.stop();
    phase_ = Phase::Connected;
    // After a connection was made, the next loss starts again with the shortest wait.
    delay_.reset();
    // Set before tellListening(), because silence() counts from this moment when no frame has come
    // since.
    connectedMillis_ = clock_();
    session_->beginStream();
    tellListening();
    sinceRefresh_.start();
}

// Frames are counted before and after the delivery, and the window is told only when the number
// grew; bytes that complete no frame cause no refresh. deliver() returns a reason when the stream
// cannot go on, which is handled like a lost connection.
void ListenCommand::bytesArrived() {
    if (connection_ == nullptr || !session_ || phase_ != Phase::Connected) {
        return;
    }
    const LiveCounters before = session_->counters();
    const std::optional<QString> broken = connection_->deliver(*session_, clock_());
    if (session_->counters().frames != before.frames) {
        refreshSoon();
    }
    if (broken) {
        connectionEnded(*broken);
    }
}

void ListenCommand::connectionEnded(const QString& reason) {
    // A timeout and the connection's own signal can both report the same end. The first sets
    // Waiting, and the second returns here, so the delay advances once and one retry is planned.
    if (!listening() || phase_ == Phase::Waiting) {
        return;
    }
    const bool wasConnected = phase_ == Phase::Connected;
    // Set before the last delivery, so that an end signalled during it is ignored and the refresh
    // below does not claim to be listening. wasConnected keeps the earlier phase for the wording.
    phase_ = Phase::Waiting;
    if (wasConnected && connection_ != nullptr) {
        // What came before the end is still decoded; a second reason to end is not told.
        connection_->deliver(*session_, clock_());
        refresh();
    }
    connectTimer_.stop();
    dropConnection();
    const int seconds = delay_.next();
    const QString retry = u" - trying again in "_s + QString::number(seconds) + u" s"_s;
    emit statusChanged(wasConnected
                           ? u"connection to "_s + sourceText() + u" lost: "_s + reason + retry
                           : u"no connection to "_s + sourceText() + u": "_s + reason + retry);
    retryTimer_.start(seconds * 1000);
}

// Signals to this object are cut at once, so a connection that lives on until the event loop
// deletes it can no longer change the phase. Does nothing but set Waiting when there is none.
void ListenCommand::dropConnection() {
    if (connection_ != nullptr) {
        // Not deleted here: the connection may be the one that is telling us.
        connection_->disconnect(this);
        connection_->deleteLater();
        connection_ = nullptr;
    }
    phase_ = Phase::Waiting;
}

// Spreads the refreshes at least kRefreshMs apart without losing the last one. With 100 ms since
// the last refresh the timer is set to 150 ms, and frames that come meanwhile are covered by it;
// after 250 ms or more the refresh comes at once.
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
    // recordsArrived() is sent only when the session's record count moved, so a frame that brings
    // no record changes the status line but does not make the window show its table again.
    if (session_->counters().records != recordsShown_) {
        recordsShown_ = session_->counters().records;
        emit recordsArrived();
    }
    // The recording keeps its write error until someone looks. The empty text shows that it has
    // not been told yet, so the notice appears once, not at each refresh.
    if (recording_ && recording_->error() && recordingFailure_.isEmpty()) {
        recordingFailed(RecordingStep::Written, *recording_->error());
    }
    if (phase_ == Phase::Connected) {
        tellListening();
    }
}

void ListenCommand::recordingFailed(RecordingStep step, const platform::FileError& error) {
    const QString why = localText(error.description);
    const bool made = step == RecordingStep::Made;
    const QString what = made ? u"made"_s : u"written"_s;
    recordingFailure_ = (made ? u"not recorded: "_s : u"recording stopped: "_s) + why;
    // Not in a modal box, which would hold up reception while it waits for the user.
    dialogs_.showNotice(dialogParent_, u"Recording"_s,
                        u"The recording "_s + localText(state_.currentFile) + u" could not be "_s +
                            what + u": "_s + why + u"\r\nListening goes on without it."_s);
}

void ListenCommand::checkSilence() {
    if (!session_ || phase_ != Phase::Connected) {
        return;
    }
    // Compared with what the status line last said, so a line is sent when silence begins or ends,
    // not at every check.
    if (silence().has_value() != silent_) {
        tellListening();
    }
}

void ListenCommand::tellListening() {
    silent_ = silence().has_value();
    emit statusChanged(listeningText());
}

std::optional<QString> ListenCommand::silence() const {
    // Counted from the later of the connection and the last frame. With the last frame at 10:00
    // and a reconnection at 10:20, silence runs from 10:20, so the time without a connection does
    // not count as silence.
    const std::uint64_t heard = std::max(connectedMillis_, session_->counters().lastFrameMillis);
    if (const auto text = silenceText(heard, clock_(), state_.settings.liveSilenceMinutes)) {
        return QString::fromStdString(*text);
    }
    return std::nullopt;
}

QString ListenCommand::listeningText() const {
    QString text = u"listening to "_s + sourceText() + u" - "_s + countsText();
    if (const auto silent = silence()) {
        text += u" - "_s + *silent;
    }
    return text;
}

ListenOffer ListenCommand::uplinkOffer() const {
    ListenOffer offer;
    if (const auto why = uplink::whyNoSubmitting(state_.settings)) {
        offer.noSubmitting = QString::fromStdString(*why);
    }
    // getenv() gives null for a variable that is not set; it is passed on as empty text.
    const char* token = std::getenv("INFLUX_TOKEN");
    if (const auto why = uplink::whyNoInflux(state_.settings, token != nullptr ? token : "")) {
        offer.noInflux = QString::fromStdString(*why);
    } else {
        // The write address without its query, which may name an organisation.
        offer.influxServer = QString::fromStdString(state_.settings.influxUrl).section(u'?', 0, 0);
    }
    return offer;
}

void ListenCommand::startUplinks(const ListenChoice& choice, const ListenOffer& offer) {
    uplinkMessage_.clear();
    uplinkShown_ = {};
    uplink::UplinkOptions options;
    // The choice may come from settings kept when conf.ini still allowed sending, so each wish
    // counts only while the offer gives no reason against it.
    options.submit = choice.submit && offer.noSubmitting.isEmpty();
    if (choice.influx && offer.noInflux.isEmpty()) {
        options.influx = state_.settings.influxUrl;
    }
    if (!options.any()) {
        return;
    }
    std::vector<std::string> notes;
    auto made = uplink::LiveUplinks::make(options, state_.settings, notes);
    // A failure here costs only the sending: uplinks_ stays empty, the reason goes into the status
    // line and the session starts without senders.
    if (const auto* why = std::get_if<std::string>(&made)) {
        uplinkMessage_ = u"not sent: "_s + QString::fromStdString(*why);
        return;
    }
    if (!notes.empty()) {
        uplinkMessage_ = QString::fromStdString(notes.back());
    }
    uplinks_ = std::make_unique<uplink::UplinkThread>(
        std::move(std::get<std::unique_ptr<uplink::LiveUplinks>>(made)));
    // Taken as the starting point, so that followUplinks() reports only what changes from here on.
    uplinkShown_ = uplinks_->counts();
    uplinkTimer_.start(kUplinkFollowMs);
}

// Runs from the timer, and once from stop(). Senders of earlier sessions are let go only when
// finished, since they may still be sending; the timer therefore runs on after stop() and ends
// itself when none is left.
void ListenCommand::followUplinks() {
    std::erase_if(finishingUplinks_, [](const auto& finishing) { return finishing->finished(); });
    if (!uplinks_) {
        if (finishingUplinks_.empty()) {
            uplinkTimer_.stop();
        }
        return;
    }
    bool changed = false;
    if (std::vector<std::string> said = uplinks_->takeMessages(); !said.empty()) {
        // The status line has room for one message, so of several that came since the last look
        // only the latest is kept.
        uplinkMessage_ = QString::fromStdString(said.back());
        changed = true;
    }
    if (const uplink::UplinkCounts counts = uplinks_->counts(); !(counts == uplinkShown_)) {
        uplinkShown_ = counts;
        changed = true;
    }
    // While connecting or waiting to retry, the new values are only kept; the line about the
    // connection stays until listening resumes.
    if (changed && phase_ == Phase::Connected) {
        tellListening();
    }
}

QString ListenCommand::uplinkText() const {
    QString text;
    if (uplinkShown_.submitting) {
        text += u" - "_s + QString::number(uplinkShown_.framesSent) + u" sent, "_s +
                QString::number(uplinkShown_.framesWaiting) + u" waiting"_s;
    }
    if (uplinkShown_.writingInflux) {
        text += u" - InfluxDB: "_s + QString::number(uplinkShown_.recordsWritten) +
                u" written, "_s + QString::number(uplinkShown_.batchesWaiting) + u" waiting"_s;
    }
    if (!uplinkMessage_.isEmpty()) {
        text += u" - "_s + uplinkMessage_;
    }
    return text;
}

QString ListenCommand::sourceText() const {
    return QString::fromStdString(source_.text());
}

QString ListenCommand::countsText() const {
    // Without a session the counters are all zero. The recording, sender and archive texts come
    // from members that outlive the session, so they can still stand in the closing text.
    const LiveCounters counts = session_ ? session_->counters() : LiveCounters{};
    QString text = QString::fromStdString(countedText(counts.frames, "frame") + ", " +
                                          liveCountsText(counts));
    if (const std::uint64_t left = state_.records.leftTable(); left > 0) {
        text += u" - "_s + newestKeptText(state_.records.recordCount(), left);
    }
    if (!recordingFailure_.isEmpty()) {
        text += u" - "_s + recordingFailure_;
    }
    text += uplinkText();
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
        // Opened at the first session that needs it and used again by later ones. After an error
        // it is reset, so the next session tries to open it anew.
        if (!archive_) {
            archive_ =
                archive::openArchive(state_.archivePath, state_.settings.archivePath.empty());
        }
        archive::SourceInfo session;
        session.kind = archive::SourceKind::Live;
        session.name = source_.text();
        session.startedMillis = static_cast<std::int64_t>(now);
        // The archive's waiting time is measured with the steady clock, not with clock_, so
        // setting the system time cannot delay or hurry a write.
        liveArchive_ = std::make_unique<archive::LiveArchive>(*archive_, session, [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        });
        // Filled in only after the archive and its session source were made. If either throws, the
        // tee stays empty, and that is how listen() knows to use the table alone.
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
    // The timer calls four times a second, but flushIfDue() decides whether it is time to write,
    // so most of the delay is set there.
    liveArchive_->flushIfDue();
    // takeNewFailure() keeps a failure that lasts from sending the same status line at every tick.
    if (liveArchive_->takeNewFailure() && liveArchive_->failure()) {
        // In the status line, never in a box that would hold up reception.
        archiveFailure_ = u"not archived yet (the records wait): "_s +
                          QString::fromStdString(*liveArchive_->failure());
        tellListening();
    }
}

}  // namespace tarn

#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "archive/live_archive.h"
#include "decoding/tee_sink.h"
#include "live/live_recording.h"
#include "live/live_session.h"
#include "live/live_source.h"
#include "live/reconnect_delay.h"
#include "uplink/live_uplinks.h"
#include "window/dialogs.h"

class QWidget;

namespace tarn::uplink {
class UplinkThread;
}

namespace tarn {

struct ProgramState;
class TncConnection;

// "Listen to TNC..." and "Stop Listening": live reception from a TNC (a KISS or AGW server
// over TCP, or a KISS TNC on a serial port) into the one record table. Listening starts like
// an open command (the record count back to 0), makes the recording in the record directory,
// which becomes the current file, and decodes what arrives through a LiveSession
// (live/live_session.h). The connection runs on the event loop (window/tnc_connection.h), so
// the window never waits on the TNC, also when it stops answering; a connection that could
// not be made or was lost (a closed server, a USB TNC pulled) is tried again after 1, 2, 4,
// then 5 seconds, until Stop Listening. The dialog's answer is kept in the user's settings
// (window/listen_choice.h) and proposed the next time. When asked, and conf.ini allows it,
// the satellites' frames go to the SatNOGS database and the records to InfluxDB: the senders
// (uplink/uplink_thread.h) make their requests on a thread of their own, so that a slow or
// silent server never holds up reception, and what cannot be sent waits in the outbox.
//
// The window learns what happens through the signals, at most a few times a second however
// fast the records come; the command never calls into it.
class ListenCommand : public QObject {
    Q_OBJECT

public:
    // How often, at most, the window is told of new records and counts.
    static constexpr int kRefreshMs = 250;
    // How long the server may take to accept a connection.
    static constexpr int kConnectTimeoutMs = 10000;
    // How often a connected TNC's silence is looked at (LIVE_SILENCE_MINUTES of conf.ini).
    static constexpr int kSilenceCheckMs = 1000;
    // How often the counts of the frames and records sent on are looked at.
    static constexpr int kUplinkFollowMs = 500;

    // `state` and `dialogs` must outlive the command; `dialogParent` is the window the dialog
    // and the message boxes belong to.
    ListenCommand(ProgramState& state, Dialogs& dialogs, QWidget* dialogParent);
    // Stops listening, and waits for the senders still sending what they held (at most the
    // time of their last requests; what they could not send waits in the outbox).
    ~ListenCommand() override;

    // The menu command: asks for the TNC and whether to record, then listens. Does nothing
    // while listening(), or when the dialog is cancelled.
    void listen();
    // Ends listening: the connection closed, the records shown, the recording closed.
    void stop();

    bool listening() const { return session_ != nullptr; }

    // The clock of arrival times and of silence, ms since 1970 UTC: utcMillisNow unless a test
    // sets another.
    void setClock(std::function<std::uint64_t()> clock);

signals:
    void listeningChanged(bool listening);
    // Listening begins: the record count is back to 0; the window resets as for a batch.
    void sessionStarting();
    // The text of the status line.
    void statusChanged(const QString& text);
    // Records were added since the last time: the window shows the table as it now stands.
    void recordsArrived();

private:
    enum class Phase { Connecting, Connected, Waiting };

    void connectToTnc();
    void connected();
    void bytesArrived();
    // The connection could not be made or ended: `reason` says why; try again later.
    void connectionEnded(const QString& reason);
    void dropConnection();
    // Tells the window now, or once kRefreshMs have passed since it was last told.
    void refreshSoon();
    void refresh();
    // The source as LiveSource::text() writes it.
    QString sourceText() const;
    // "listening to SOURCE - " the counts, and the silence when nothing was heard for long.
    QString listeningText() const;
    // "nothing heard for N min" while connected and silent for LIVE_SILENCE_MINUTES.
    std::optional<QString> silence() const;
    void checkSilence();
    // What the dialog may offer of the sending on, as conf.ini allows it.
    ListenOffer uplinkOffer() const;
    // The senders `choice` asks for and `offer` allows, on a thread of their own.
    void startUplinks(const ListenChoice& choice, const ListenOffer& offer);
    // Their counts and messages into the status line, when they changed.
    void followUplinks();
    // " - 24 sent, 2 waiting" (frames to the SatNOGS database), " - InfluxDB: 120 written,
    // 0 waiting" (records, and batches waiting), and the senders' latest message.
    QString uplinkText() const;
    // The status line while connected: listeningText().
    void tellListening();
    // "N frames, 6A: M records, 6B: K records, last frame hh:mm:ss" and, when the table is
    // full, how many records left it.
    QString countsText() const;
    enum class RecordingStep { Made, Written };
    // The recording could not be made or written: told in the status line from now on, and
    // once in a message that does not wait for the user.
    void recordingFailed(RecordingStep step, const platform::FileError& error);

    ProgramState& state_;
    Dialogs& dialogs_;
    QWidget* dialogParent_;
    LiveSource source_;
    std::uint32_t baud_ = ListenChoice::kDefaultBaud;
    std::optional<RecordingFile> recording_;
    // Why the pass is not, or no longer, recorded; empty while it is (or was not asked for).
    QString recordingFailure_;
    std::unique_ptr<LiveSession> session_;
    // The session's records also go into the archive, within a second each.
    std::unique_ptr<archive::Archive> archive_;
    std::unique_ptr<archive::LiveArchive> liveArchive_;
    std::optional<TeeSink> tableAndArchive_;
    QTimer archiveTimer_;
    QString archiveFailure_;  // why the archive is not used, told once a session
    // Owned as a child; deleted later when it ends, since it may be the one telling.
    TncConnection* connection_ = nullptr;
    Phase phase_ = Phase::Waiting;
    ReconnectDelay delay_;
    void startArchive(std::uint64_t now);
    void flushArchive();
    QTimer connectTimer_;
    QTimer retryTimer_;
    QTimer refreshTimer_;
    QTimer silenceTimer_;
    // The senders of this session, and those of earlier ones still sending what they held.
    std::unique_ptr<uplink::UplinkThread> uplinks_;
    std::vector<std::unique_ptr<uplink::UplinkThread>> finishingUplinks_;
    std::optional<TeeSink> withUplinks_;
    QTimer uplinkTimer_;
    uplink::UplinkCounts uplinkShown_;
    QString uplinkMessage_;
    std::function<std::uint64_t()> clock_ = utcMillisNow;
    std::uint64_t connectedMillis_ = 0;
    bool silent_ = false;  // the status line told of silence the last time
    QElapsedTimer sinceRefresh_;
    std::uint64_t recordsShown_ = 0;
};

}  // namespace tarn

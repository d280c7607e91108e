#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "archive/live_archive.h"
#include "decoding/tee_sink.h"
#include "live/live_recording.h"
#include "live/live_session.h"
#include "live/live_source.h"
#include "live/reconnect_delay.h"
#include "window/dialogs.h"

class QWidget;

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
// (window/listen_choice.h) and proposed the next time.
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

    // `state` and `dialogs` must outlive the command; `dialogParent` is the window the dialog
    // and the message boxes belong to.
    ListenCommand(ProgramState& state, Dialogs& dialogs, QWidget* dialogParent);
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
    // The status line while connected: listeningText().
    void tellListening();
    // "N frames, M records" and, when the table is full, how many records left it.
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
    std::function<std::uint64_t()> clock_ = utcMillisNow;
    std::uint64_t connectedMillis_ = 0;
    bool silent_ = false;  // the status line told of silence the last time
    QElapsedTimer sinceRefresh_;
    std::uint64_t recordsShown_ = 0;
};

}  // namespace tarn

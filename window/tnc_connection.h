#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

#include "live/live_source.h"

namespace tarn {

class LiveSession;

// One connection to a TNC on the window's event loop, whichever way the TNC is reached (KISS
// or AGW over TCP, a serial port): nothing in it waits, so the window stays responsive however
// the TNC behaves. It tells through its signals, each emitted from the event loop and never
// during a call of the caller's: opened(), then arrived() each time bytes wait, and ended()
// once, when it could not be made or broke. The owner then deletes it (deleteLater: it may be
// the object that is telling).
class TncConnection : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Starts connecting.
    virtual void open() = 0;

    // Hands everything that waits to `session`, with `nowMillis` (ms since 1970, UTC) as the
    // moment it arrived. Returns why the connection cannot go on when what came breaks it (an
    // AGW stream that is none, a device that went away); it then reads nothing more.
    virtual std::optional<QString> deliver(LiveSession& session, std::uint64_t nowMillis) = 0;

signals:
    void opened();
    void arrived();
    void ended(const QString& reason);
};

// The connection for `source`, at `baud` bits per second when it is a serial port, owned by
// `parent`; not yet opened.
TncConnection* makeTncConnection(const LiveSource& source, std::uint32_t baud, QObject* parent);

}  // namespace tarn

#pragma once

#include "live/agw_reader.h"
#include "live/server_address.h"
#include "window/tnc_connection.h"

class QTcpSocket;

namespace tarn {

// A TNC's server over TCP: KISS (the bytes are the KISS stream) or AGW (the client asks for
// raw frames, 'k', as soon as it is connected, and the frames of the 'K' messages are decoded).
// TCP keep-alive finds a peer that vanished without closing after about 90 s.
class TcpTncConnection final : public TncConnection {
    Q_OBJECT

public:
    enum class Protocol { Kiss, Agw };

    TcpTncConnection(ServerAddress server, Protocol protocol, QObject* parent);

    void open() override;
    std::optional<QString> deliver(LiveSession& session, std::uint64_t nowMillis) override;

private:
    void connected();

    ServerAddress server_;
    Protocol protocol_;
    QTcpSocket* socket_;
    AgwReader agw_;
    bool broken_ = false;
};

}  // namespace tarn

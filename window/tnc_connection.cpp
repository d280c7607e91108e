/*
 * Chooses the connection class, and for TCP the protocol, that suits a live source.
 */
#include "window/tnc_connection.h"

#include "window/serial_tnc_connection.h"
#include "window/tcp_tnc_connection.h"

namespace tarn {

TncConnection* makeTncConnection(const LiveSource& source, std::uint32_t baud, QObject* parent) {
    switch (source.kind) {
    case LiveSource::Kind::Agw:
        return new TcpTncConnection(source.server, TcpTncConnection::Protocol::Agw, parent);
    case LiveSource::Kind::Serial:
        return new SerialTncConnection(source.device, baud, parent);
    // Leaves the switch for the return below it, so that the function ends with a connection
    // whatever the kind holds.
    case LiveSource::Kind::KissTcp:
        break;
    }
    return new TcpTncConnection(source.server, TcpTncConnection::Protocol::Kiss, parent);
}

}  // namespace tarn

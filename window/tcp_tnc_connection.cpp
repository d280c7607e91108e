/*
 * Connects to a TNC's server over TCP and passes what it sends to a live session, KISS bytes
 * directly and AGW bytes through agw_. open() starts the attempt; connected() sets up keep-alive,
 * sends the AGW request if there is one and emits opened(). Each readyRead is passed on as
 * arrived(), and deliver() takes the waiting bytes. A socket error is told by ended(), a broken
 * AGW stream by deliver()'s return value.
 */
#include "window/tcp_tnc_connection.h"

#include <QTcpSocket>

#include <span>

#include "live/live_session.h"
#include "platform/tcp_client.h"

namespace tarn {

using namespace Qt::StringLiterals;

namespace {

// What the socket keeps unread at most; the server waits while it is full.
constexpr qint64 kReadBuffer = 1 << 20;
constexpr qint64 kReadPiece = 1 << 16;

// Qt reports an orderly close by the server as an error too, so it gets a text of its own.
QString reasonOf(const QTcpSocket& socket) {
    return socket.error() == QAbstractSocket::RemoteHostClosedError
               ? u"the server closed the connection"_s
               : socket.errorString();
}

// The span points into `bytes` and copies nothing; it is valid only while that array lives
// unchanged.
std::span<const std::uint8_t> bytesOf(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

}  // namespace

TcpTncConnection::TcpTncConnection(ServerAddress server, Protocol protocol, QObject* parent)
    : TncConnection(parent),
      server_(std::move(server)),
      protocol_(protocol),
      socket_(new QTcpSocket(this)) {
    socket_->setReadBufferSize(kReadBuffer);
    connect(socket_, &QTcpSocket::connected, this, &TcpTncConnection::connected);
    connect(socket_, &QTcpSocket::readyRead, this, &TncConnection::arrived);
    connect(socket_, &QTcpSocket::errorOccurred, this, [this] { emit ended(reasonOf(*socket_)); });
}

void TcpTncConnection::open() {
    socket_->connectToHost(QString::fromStdString(server_.host), server_.port);
}

void TcpTncConnection::connected() {
    // A peer that vanishes without closing is found by keep-alive probes after 60 s idle.
    socket_->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    platform::keepConnectionAlive(static_cast<platform::NativeFile>(socket_->socketDescriptor()));
    if (protocol_ == Protocol::Agw) {
        agw_.begin();
        const auto request = agwRawFramesRequest();
        // write() only queues the request; the event loop sends it, so nothing waits here.
        socket_->write(reinterpret_cast<const char*>(request.data()),
                       static_cast<qint64>(request.size()));
    }
    emit opened();
}

std::optional<QString> TcpTncConnection::deliver(LiveSession& session, std::uint64_t nowMillis) {
    // Reads until nothing is left, because readyRead comes only for new data and a remainder would
    // lie until the server sent more. A full buffer of 1 MiB takes 16 pieces of 64 KiB.
    while (!broken_ && socket_->bytesAvailable() > 0) {
        const QByteArray bytes = socket_->read(kReadPiece);
        if (bytes.isEmpty()) {
            break;
        }
        if (protocol_ == Protocol::Kiss) {
            session.feed(bytesOf(bytes), nowMillis);
            continue;
        }
        if (const auto why = feedAgwToSession(agw_, bytesOf(bytes), session, nowMillis)) {
            // Later calls then skip the loop, so the reason is returned once and no more bytes are
            // read.
            broken_ = true;
            return QString::fromStdString(*why);
        }
    }
    return std::nullopt;
}

}  // namespace tarn

#pragma once

// A TCP client for tarn-tlm: connects to a server by name or address and receives what it
// sends. Every wait ends at once when a stop is requested (stop_signals.h), and a peer that
// vanishes without closing is found by TCP keep-alive probes, so nothing waits forever on a
// connection that is gone.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/file_descriptor.h"
#include "platform/stop_signals.h"

namespace tarn::platform {

// How long one address may take to accept the connection.
inline constexpr std::chrono::seconds kConnectTimeout{10};

struct ConnectAttempt;

class TcpConnection {
public:
    TcpConnection(TcpConnection&& other) noexcept : socket_(other.socket_) {
        other.socket_ = kNoFile;
    }
    TcpConnection& operator=(TcpConnection&&) = delete;
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;
    ~TcpConnection();

    // Resolves `host` (a name, an IPv4 address, an IPv6 address without brackets) and connects
    // to its addresses in turn until one accepts, each within kConnectTimeout.
    static ConnectAttempt connect(const std::string& host, std::uint16_t port,
                                  const StopSignals& stop);

    struct Received {
        enum class Kind {
            Bytes,    // `count` bytes are in the buffer
            Closed,   // the server closed the connection
            Failed,   // the connection broke; `reason` says why
            Stopped,  // a stop was requested
            Idle,     // the wait given passed without any
        };
        Kind kind = Kind::Closed;
        std::size_t count = 0;
        std::string reason;
    };

    // Waits for what the server sends next, however long that takes, and puts as much of it
    // as fits into `buffer`.
    // With `wait` zero or more, waits at most that long.
    Received receive(std::span<std::uint8_t> buffer, const StopSignals& stop,
                     std::chrono::milliseconds wait = std::chrono::milliseconds(-1));

    // Sends all of `bytes` (a short request: the wait for room is unbounded but for a stop).
    // Returns the reason when the connection broke or a stop was requested, nothing when all
    // was sent.
    std::optional<std::string> send(std::span<const std::uint8_t> bytes, const StopSignals& stop);

private:
    explicit TcpConnection(NativeFile socket) : socket_(socket) {}

    NativeFile socket_ = kNoFile;
};

// Turns TCP keep-alive on for the connected `socket` (a descriptor, or a Winsock SOCKET), so
// that a peer that vanished without closing is found after about a minute and a half of
// silence: probes from 60 s on, every 10 s. For a socket of another library's (the window's
// QTcpSocket), whose system default waits two hours.
void keepConnectionAlive(NativeFile socket);

// What TcpConnection::connect gave: a connection; or none, with `stopped` when a stop was
// requested, and otherwise the reason ("Connection refused", "Name or service not known", …).
struct ConnectAttempt {
    std::optional<TcpConnection> connection;
    bool stopped = false;
    std::string reason;
};

}  // namespace tarn::platform

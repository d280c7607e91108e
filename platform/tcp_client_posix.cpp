/*
 * Connects to a server over non-blocking sockets and exchanges bytes with it, leaving the waiting
 * to poll once the name is resolved. connect, receive and send share waitFor, which watches the
 * socket together with the stop handle, so that a signal ends a wait in any of them. waitFor
 * reports only that the socket is ready or why it is not; the caller then asks the socket itself
 * for the outcome. Reasons are errno texts, so errno is read before another call can change it.
 */
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/tcp_client.h"

namespace tarn::platform {

namespace {

struct AddressListFree {
    void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

// A dead peer is noticed after about a minute and a half of silence on its side: probes from
// 60 s on, every 10 s, three unanswered.
void keepAlive(int socket) {
    // With these values a silent peer is given up after 60 + 3 × 10 = 90 seconds.
    const int on = 1;
    const int idle = 60;
    const int interval = 10;
    const int count = 3;
    ::setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

enum class Wait { Ready, TimedOut, Stopped, Failed };

// Waits until `socket` is ready for `events`, the stop handle is readable, or `timeout` passed
// (negative: no limit).
Wait waitFor(int socket, short events, const StopSignals& stop, int wakeHandle, int timeout) {
    for (;;) {
        if (stop.requested()) {
            return Wait::Stopped;
        }
        // The stop handle is -1 when its pipe could not be made; poll then gets the socket alone,
        // and a signal that interrupts it leads through EINTR back to the check of the flag.
        pollfd fds[2] = {{socket, events, 0}, {wakeHandle, POLLIN, 0}};
        const int n = ::poll(fds, wakeHandle >= 0 ? 2 : 1, timeout);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Wait::Failed;
        }
        // A stop goes before a ready socket. The signal handler sets the flag before it writes to
        // the pipe, so a pipe that woke poll is seen here.
        if (stop.requested()) {
            return Wait::Stopped;
        }
        if (n == 0) {
            return Wait::TimedOut;
        }
        // poll reports errors and hang-ups without being asked for them; they count as ready too,
        // and the caller's next call on the socket gives the reason.
        if (fds[0].revents != 0) {
            return Wait::Ready;
        }
    }
}

}  // namespace

void keepConnectionAlive(NativeFile socket) {
    keepAlive(static_cast<int>(socket));
}

TcpConnection::~TcpConnection() {
    if (socket_ >= 0) {
        ::close(socket_);
    }
}

ConnectAttempt TcpConnection::connect(const std::string& host, std::uint16_t port,
                                      const StopSignals& stop) {
    ConnectAttempt attempt;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int resolved = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (resolved != 0) {
        attempt.reason = resolved == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(resolved);
        return attempt;
    }
    const std::unique_ptr<addrinfo, AddressListFree> addresses(found);
    // Stands only until an address fails: each failure puts its own reason here, so the caller
    // gets that of the last address tried.
    attempt.reason = std::strerror(ECONNREFUSED);
    for (const addrinfo* a = addresses.get(); a != nullptr; a = a->ai_next) {
        const int s =
            ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (s < 0) {
            attempt.reason = std::strerror(errno);
            continue;
        }
        // Owns the socket from here on, so that every continue and return below closes it unless
        // it was moved out.
        TcpConnection candidate(s);
        int error = 0;
        if (::connect(s, a->ai_addr, a->ai_addrlen) != 0) {
            error = errno;
        }
        // A non-blocking connect goes on in the background. The limit of 10000 ms holds for one
        // address, so three that never answer can take 30 s.
        if (error == EINPROGRESS) {
            const auto timeout = std::chrono::milliseconds(kConnectTimeout).count();
            switch (waitFor(s, POLLOUT, stop, stop.wakeHandle(), static_cast<int>(timeout))) {
            case Wait::Stopped:
                attempt.stopped = true;
                return attempt;
            case Wait::TimedOut:
                error = ETIMEDOUT;
                break;
            case Wait::Failed:
                error = errno;
                break;
            case Wait::Ready: {
                // Writable means that the attempt has ended, not that it succeeded: SO_ERROR holds
                // the outcome, 0 when connected.
                socklen_t size = sizeof error;
                if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
                    error = errno;
                }
                break;
            }
            }
        }
        if (error != 0) {
            attempt.reason = std::strerror(error);
            continue;
        }
        keepAlive(s);
        // The move leaves kNoFile in candidate, whose destructor then closes nothing.
        attempt.connection.emplace(std::move(candidate));
        attempt.reason.clear();
        return attempt;
    }
    return attempt;
}

TcpConnection::Received TcpConnection::receive(std::span<std::uint8_t> buffer,
                                               const StopSignals& stop,
                                               std::chrono::milliseconds wait) {
    Received received;
    const int timeout = wait.count() < 0 ? -1 : static_cast<int>(wait.count());
    for (;;) {
        switch (waitFor(socket_, POLLIN, stop, stop.wakeHandle(), timeout)) {
        case Wait::Stopped:
            received.kind = Received::Kind::Stopped;
            return received;
        case Wait::TimedOut:
            if (timeout < 0) {
                continue;
            }
            received.kind = Received::Kind::Idle;
            return received;
        case Wait::Failed:
            received.kind = Received::Kind::Failed;
            received.reason = std::strerror(errno);
            return received;
        case Wait::Ready:
            break;
        }
        // The buffer must have room: recv also returns 0 for an empty one, which would be taken
        // for a close by the server.
        const ssize_t n = ::recv(socket_, buffer.data(), buffer.size(), 0);
        if (n > 0) {
            received.kind = Received::Kind::Bytes;
            received.count = static_cast<std::size_t>(n);
            return received;
        }
        if (n == 0) {
            received.kind = Received::Kind::Closed;
            return received;
        }
        // A ready socket can still have nothing to read; that is no failure, so the wait begins
        // again.
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
            continue;
        }
        received.kind = Received::Kind::Failed;
        received.reason = std::strerror(errno);
        return received;
    }
}

std::optional<std::string> TcpConnection::send(std::span<const std::uint8_t> bytes,
                                               const StopSignals& stop) {
    while (!bytes.empty()) {
        // Sending is tried first, and the wait comes only when there is no room. MSG_NOSIGNAL
        // turns the SIGPIPE of a closed connection, which would end the process, into an EPIPE
        // error.
        const ssize_t n = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            // The system may take a part: of 1000 bytes it takes 600, say, and the next round
            // offers the other 400.
            bytes = bytes.subspan(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            return std::strerror(errno);
        }
        switch (waitFor(socket_, POLLOUT, stop, stop.wakeHandle(), -1)) {
        case Wait::Stopped:
            return "stopped";
        case Wait::Failed:
            return std::strerror(errno);
        case Wait::TimedOut:
        case Wait::Ready:
            break;
        }
    }
    return std::nullopt;
}

}  // namespace tarn::platform

#include "tests/support/kiss_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace tarn::testing_support {

namespace {

// How long the server waits for a client to connect, or to take what it sends.
constexpr int kDeadlineMs = 30000;

// Waits for `fd` to be ready for `events`, or for the stop pipe; false on the stop, the
// deadline or a failure.
bool waitFor(int fd, short events, int stopRead, int timeout = kDeadlineMs) {
    pollfd fds[2] = {{fd, events, 0}, {stopRead, POLLIN, 0}};
    for (;;) {
        const int n = ::poll(fds, 2, timeout);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n > 0 && fds[1].revents == 0 && fds[0].revents != 0;
    }
}

bool sendAll(int fd, const std::uint8_t* p, std::size_t size, int stopRead) {
    while (size > 0) {
        if (!waitFor(fd, POLLOUT, stopRead)) {
            return false;
        }
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
                continue;
            }
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

KissTestServer::KissTestServer(std::vector<Connection> script, Options options)
    : script_(std::move(script)), options_(std::move(options)) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return;
    }
    stopRead_ = ends[0];
    stopWrite_ = ends[1];
    const bool six = options_.address.find(':') != std::string::npos;
    const int s = ::socket(six ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        return;
    }
    sockaddr_storage address{};
    socklen_t size = 0;
    if (six) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&address);
        a->sin6_family = AF_INET6;
        ::inet_pton(AF_INET6, options_.address.c_str(), &a->sin6_addr);
        size = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&address);
        a->sin_family = AF_INET;
        ::inet_pton(AF_INET, options_.address.c_str(), &a->sin_addr);
        size = sizeof *a;
    }
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(s);
        return;
    }
    port_ = ntohs(six ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                      : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    socket_ = s;
    if (!options_.listenLater) {
        listen();
    }
    thread_ = std::thread([this] { serve(); });
}

KissTestServer::~KissTestServer() {
    if (stopWrite_ >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(stopWrite_, &byte, 1);
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    for (const int fd : {socket_, stopRead_, stopWrite_}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

std::string KissTestServer::address() const {
    const bool six = options_.address.find(':') != std::string::npos;
    return (six ? "[" + options_.address + "]" : options_.address) + ":" + std::to_string(port_);
}

void KissTestServer::listen() {
    if (socket_ >= 0 && ::listen(socket_, 4) == 0) {
        listening_ = true;
    }
}

std::uint16_t KissTestServer::unusedPort() {
    KissTestServer probe({}, Options{"127.0.0.1", true});
    return probe.port();
}

void KissTestServer::serve() {
    int pausesPassed = 0;
    for (const Connection& connection : script_) {
        // A server made to listen later is woken by the first connection after listen().
        while (!listening_) {
            pollfd stop{stopRead_, POLLIN, 0};
            if (::poll(&stop, 1, 10) > 0) {
                return;
            }
        }
        if (!waitFor(socket_, POLLIN, stopRead_)) {
            return;
        }
        const int client = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            return;
        }
        ++accepted_;
        const int on = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        bool going = true;
        for (const Step& step : connection) {
            if (!going) {
                break;
            }
            if (step.kind == Step::Kind::Pause) {
                const auto until =
                    std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
                while (resumed_ <= pausesPassed && going) {
                    pollfd stop{stopRead_, POLLIN, 0};
                    going = ::poll(&stop, 1, 10) == 0 && std::chrono::steady_clock::now() < until;
                }
                ++pausesPassed;
                continue;
            }
            if (step.kind == Step::Kind::Hold) {
                pollfd stop{stopRead_, POLLIN, 0};
                ::poll(&stop, 1, kDeadlineMs);
                going = false;
                break;
            }
            const std::size_t piece = step.piece == 0 ? step.bytes.size() : step.piece;
            for (std::size_t at = 0; going && at < step.bytes.size(); at += piece) {
                going = sendAll(client, step.bytes.data() + at,
                                std::min(piece, step.bytes.size() - at), stopRead_);
            }
        }
        ::close(client);
        if (!going) {
            return;
        }
    }
}

}  // namespace tarn::testing_support

/*
 * Makes the loopback socket calls from POSIX descriptors and poll(). A server socket goes through
 * bindTo(), listenOn() and then acceptFrom(), which gives one socket per client. The descriptors
 * stay in blocking mode, so call waitFor() before acceptFrom() to bound the wait; sendSome()
 * avoids blocking by a flag on each call.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/loopback_socket.h"

namespace tarn::testing_support::loopback {

Socket bindTo(const std::string& address, std::uint16_t& port) {
    const bool six = address.find(':') != std::string::npos;
    const int s = ::socket(six ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        return kNoSocket;
    }
    // Large and aligned enough for either address family; zeroed, it also asks for port 0, which
    // lets the system choose.
    sockaddr_storage bound{};
    socklen_t size = 0;
    if (six) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&bound);
        a->sin6_family = AF_INET6;
        ::inet_pton(AF_INET6, address.c_str(), &a->sin6_addr);
        size = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&bound);
        a->sin_family = AF_INET;
        ::inet_pton(AF_INET, address.c_str(), &a->sin_addr);
        size = sizeof *a;
    }
    // getsockname() overwrites `bound` with the port really given, which is read from it below.
    if (::bind(s, reinterpret_cast<sockaddr*>(&bound), size) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
        ::close(s);
        return kNoSocket;
    }
    port = ntohs(six ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                     : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    return s;
}

bool listenOn(Socket socket) {
    return ::listen(static_cast<int>(socket), 4) == 0;
}

bool waitFor(Socket socket, bool writing, int milliseconds) {
    pollfd ready{static_cast<int>(socket), static_cast<short>(writing ? POLLOUT : POLLIN), 0};
    for (;;) {
        const int n = ::poll(&ready, 1, milliseconds);
        // A signal broke off the poll, which says nothing about the socket, so it is asked again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // An error or hang-up counts as ready too; the next accept or send then reports it.
        return n > 0;
    }
}

Socket acceptFrom(Socket socket) {
    const int client = ::accept4(static_cast<int>(socket), nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
        return kNoSocket;
    }
    // Without TCP_NODELAY the system may hold back small pieces and join them, and the client
    // would not see them apart.
    const int on = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return client;
}

long sendSome(Socket socket, const std::uint8_t* bytes, std::size_t size) {
    const ssize_t n = ::send(static_cast<int>(socket), bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
        return static_cast<long>(n);
    }
    // In these cases nothing was sent but the connection stands, so 0 tells the caller to wait and
    // try again.
    return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
}

void closeSocket(Socket socket) {
    ::close(static_cast<int>(socket));
}

}  // namespace tarn::testing_support::loopback

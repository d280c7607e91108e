/*
 * Makes the loopback socket calls from Winsock. bindTo() comes first, as it starts the library the
 * others rely on, and it puts the socket in non-blocking mode. Accepted sockets take that mode
 * over, which is what lets sendSome() return at once without a flag on each call. waitFor()
 * supplies the bounded waiting in between.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>

#include "tests/support/loopback_socket.h"

namespace tarn::testing_support::loopback {

namespace {

// SOCKET is unsigned and as wide as a pointer, so the value survives the trip through intptr_t,
// and INVALID_SOCKET corresponds to -1, kNoSocket.
SOCKET socketOf(Socket socket) {
    return static_cast<SOCKET>(socket);
}

bool winsockStarted() {
    // A local static is initialised once even when several threads arrive together, so WSAStartup
    // runs once and its result is kept for later calls.
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

}  // namespace

Socket bindTo(const std::string& address, std::uint16_t& port) {
    if (!winsockStarted()) {
        return kNoSocket;
    }
    const bool six = address.find(':') != std::string::npos;
    // The no-inherit flag keeps child processes from holding the port open after this one closes
    // it.
    const SOCKET s = ::WSASocketW(six ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                  WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        return kNoSocket;
    }
    sockaddr_storage bound{};
    int size = 0;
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
    u_long nonBlocking = 1;
    // The port is chosen by bind, because the zeroed address asks for port 0, and read back by
    // getsockname. If any step fails the socket is closed and `port` is left as it was.
    if (::bind(s, reinterpret_cast<sockaddr*>(&bound), size) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&bound), &size) != 0 ||
        ::ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        ::closesocket(s);
        return kNoSocket;
    }
    port = ntohs(six ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                     : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    return static_cast<Socket>(s);
}

bool listenOn(Socket socket) {
    return ::listen(socketOf(socket), 4) == 0;
}

bool waitFor(Socket socket, bool writing, int milliseconds) {
    WSAPOLLFD ready{socketOf(socket), static_cast<short>(writing ? POLLOUT : POLLIN), 0};
    return ::WSAPoll(&ready, 1, milliseconds) > 0;
}

Socket acceptFrom(Socket socket) {
    // Does not wait: with no connection pending it fails at once and the caller gets kNoSocket.
    const SOCKET client = ::accept(socketOf(socket), nullptr, nullptr);
    if (client == INVALID_SOCKET) {
        return kNoSocket;
    }
    // Accepted sockets take the listening one's non-blocking mode.
    const BOOL on = TRUE;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    return static_cast<Socket>(client);
}

long sendSome(Socket socket, const std::uint8_t* bytes, std::size_t size) {
    // Winsock takes an int length, so a call offers at most 1 MiB: a 3 MiB buffer needs at least
    // three calls, and the caller moves on by the count returned.
    const int n = ::send(socketOf(socket), reinterpret_cast<const char*>(bytes),
                         static_cast<int>(std::min<std::size_t>(size, 1 << 20)), 0);
    if (n >= 0) {
        return n;
    }
    // A full send buffer is no failure; 0 sends the caller back to waitFor().
    return ::WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
}

void closeSocket(Socket socket) {
    ::closesocket(socketOf(socket));
}

}  // namespace tarn::testing_support::loopback

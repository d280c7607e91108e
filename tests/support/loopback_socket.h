#pragma once

// The few socket calls of the tests' KISS server, on the loopback address, in one form for
// POSIX systems and Windows. Nothing here waits longer than it is told to.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarn::testing_support::loopback {

// The system's socket: a descriptor, or a Winsock SOCKET; kNoSocket for none.
using Socket = std::intptr_t;
inline constexpr Socket kNoSocket = -1;

// A TCP socket bound to `address` ("127.0.0.1" or "::1") on a free port, which is put in
// `port`; kNoSocket when it cannot be made (no IPv6 loopback here, say).
Socket bindTo(const std::string& address, std::uint16_t& port);

// Starts accepting connections on the bound socket; false when it cannot.
bool listenOn(Socket socket);

// Waits at most `milliseconds` for the socket to be readable (a connection to accept) or, with
// `writing`, writable; false when it is not.
bool waitFor(Socket socket, bool writing, int milliseconds);

// The next connection, sent without delay (TCP_NODELAY); kNoSocket when none can be taken.
Socket acceptFrom(Socket socket);

// Sends what the socket takes of the bytes without waiting: the count, 0 when it would have
// to wait, -1 when the connection failed.
long sendSome(Socket socket, const std::uint8_t* bytes, std::size_t size);

void closeSocket(Socket socket);

}  // namespace tarn::testing_support::loopback

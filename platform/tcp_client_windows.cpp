// Winsock wants its headers before <windows.h>, and <mstcpip.h> wants them before itself.
#include <winsock2.h>

#include <ws2tcpip.h>

#include <mstcpip.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "platform/tcp_client.h"
#include "platform/windows_support.h"

namespace tarn::platform {

namespace {

// Winsock is started once, at the first connection, and stays for the life of the process.
bool winsockStarted() {
    // A static local is initialised once even when several threads arrive together. A failed start
    // is kept as well: later calls return false without trying again.
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

struct SocketText {
    int code;
    const char* text;
};

// The Winsock errors of a client, with the texts that POSIX systems give for them, so that
// tarn-tlm says "Connection refused" on every system.
constexpr SocketText kSocketTexts[] = {
    {WSAECONNREFUSED, "Connection refused"},
    {WSAETIMEDOUT, "Connection timed out"},
    {WSAECONNRESET, "Connection reset by peer"},
    {WSAECONNABORTED, "Software caused connection abort"},
    {WSAENETUNREACH, "Network is unreachable"},
    {WSAEHOSTUNREACH, "No route to host"},
    {WSAENETDOWN, "Network is down"},
    {WSAENETRESET, "Network dropped connection on reset"},
    {WSAEADDRNOTAVAIL, "Cannot assign requested address"},
    {WSAEAFNOSUPPORT, "Address family not supported by protocol"},
    {WSAHOST_NOT_FOUND, "Name or service not known"},
    {WSANO_DATA, "No address associated with hostname"},
    {WSATRY_AGAIN, "Temporary failure in name resolution"},
    {WSANO_RECOVERY, "Non-recoverable failure in name resolution"},
};

// Serves the codes of sockets and of name resolution alike, since the table holds both. A code
// that is not in it, such as WSASYSNOTREADY, gets the system's own description.
std::string socketError(int code) {
    for (const SocketText& known : kSocketTexts) {
        if (known.code == code) {
            return known.text;
        }
    }
    return windows::windowsError(static_cast<DWORD>(code)).description;
}

SOCKET socketOf(NativeFile socket) {
    return static_cast<SOCKET>(socket);
}

struct AddressListFree {
    void operator()(ADDRINFOW* list) const { ::FreeAddrInfoW(list); }
};

// An event that the socket sets when one of the chosen network events happens; choosing them
// makes the socket non-blocking. Dropped, the choice is taken back (the socket stays
// non-blocking) before the event is closed.
class EventSelection {
public:
    // Winsock keeps one selection for a socket, and a new one replaces the old. Two of these
    // objects must therefore not live at once for the same socket, as they would if receive and
    // send ran in parallel.
    EventSelection(SOCKET socket, long events) : socket_(socket), event_(::WSACreateEvent()) {
        selected_ = event_ != WSA_INVALID_EVENT && ::WSAEventSelect(socket, event_, events) == 0;
    }
    ~EventSelection() {
        // Only a selection that was made is taken back; the socket must still be open at this
        // point, so the object has to go before the socket's owner does.
        if (selected_) {
            ::WSAEventSelect(socket_, nullptr, 0);
        }
        if (event_ != WSA_INVALID_EVENT) {
            ::WSACloseEvent(event_);
        }
    }
    EventSelection(const EventSelection&) = delete;
    EventSelection& operator=(const EventSelection&) = delete;

    bool selected() const { return selected_; }
    WSAEVENT event() const { return event_; }

private:
    SOCKET socket_;
    WSAEVENT event_;
    bool selected_ = false;
};

// A dead peer is noticed after about a minute and a half of silence on its side: probes from
// 60 s on, every 10 s (Windows sends ten before it gives up).
void keepAlive(SOCKET socket) {
    // On, first probe after 60000 ms of silence, then one every 10000 ms; unlike the POSIX
    // options, these are milliseconds.
    tcp_keepalive values{1, 60000, 10000};
    DWORD returned = 0;
    ::WSAIoctl(socket, SIO_KEEPALIVE_VALS, &values, sizeof values, nullptr, 0, &returned, nullptr,
               nullptr);
}

enum class Wait { Ready, TimedOut, Stopped, Failed };

// Waits until one of `events` of the socket happens, a stop is requested (`wake` is set), or
// `timeout` (in milliseconds, INFINITE: no limit) passes. The selection was made before the
// call that may give the events, so that none is missed; what happened is in `happened`.
Wait waitFor(SOCKET socket, const EventSelection& selection, long events, const StopSignals& stop,
             HANDLE wake, DWORD timeout, WSANETWORKEVENTS& happened) {
    // The socket's event comes first, so WAIT_OBJECT_0 below means the socket. Without a stop
    // event only that first handle is waited on.
    const HANDLE handles[] = {selection.event(), wake};
    const DWORD count = wake != nullptr ? 2 : 1;
    for (;;) {
        if (stop.requested()) {
            return Wait::Stopped;
        }
        const DWORD woken = ::WaitForMultipleObjects(count, handles, FALSE, timeout);
        // When both events are set, the wait reports the lower index, the socket's, and would hide
        // the stop; the flag shows it. The console handler sets the flag before the event, so a
        // wait ended by the stop event leaves here.
        if (stop.requested()) {
            return Wait::Stopped;
        }
        if (woken == WAIT_TIMEOUT) {
            return Wait::TimedOut;
        }
        // The stop event and the timeout are dealt with above, so what remains is a wait that
        // failed.
        if (woken != WAIT_OBJECT_0) {
            return Wait::Failed;
        }
        happened = WSANETWORKEVENTS{};
        // Reads what happened and resets the event in one step. The event does not reset itself,
        // so without this call the next wait would return at once, again and again.
        if (::WSAEnumNetworkEvents(socket, selection.event(), &happened) != 0) {
            return Wait::Failed;
        }
        if ((happened.lNetworkEvents & events) != 0) {
            return Wait::Ready;
        }
    }
}

}  // namespace

void keepConnectionAlive(NativeFile socket) {
    keepAlive(static_cast<SOCKET>(socket));
}

// An object that was moved from holds kNoFile and closes nothing.
TcpConnection::~TcpConnection() {
    if (socket_ != kNoFile) {
        ::closesocket(socketOf(socket_));
    }
}

// Tries the addresses in the order the system gave them and returns at the first that accepts. A
// stop ends the whole attempt, while a failure of one address only moves on to the next.
ConnectAttempt TcpConnection::connect(const std::string& host, std::uint16_t port,
                                      const StopSignals& stop) {
    ConnectAttempt attempt;
    if (!winsockStarted()) {
        attempt.reason = socketError(WSASYSNOTREADY);
        return attempt;
    }
    const auto wideHost = windows::widen(host);
    // A host that cannot be turned into wide characters cannot be looked up, so it is reported
    // like an unknown name.
    if (!wideHost) {
        attempt.reason = socketError(WSAHOST_NOT_FOUND);
        return attempt;
    }
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The service is the port in digits, so no service name has to be looked up.
    hints.ai_flags = AI_NUMERICSERV;
    ADDRINFOW* found = nullptr;
    const std::wstring service = std::to_wstring(port);
    if (::GetAddrInfoW(wideHost->c_str(), service.c_str(), &hints, &found) != 0) {
        attempt.reason = socketError(::WSAGetLastError());
        return attempt;
    }
    const std::unique_ptr<ADDRINFOW, AddressListFree> addresses(found);
    const HANDLE wake = reinterpret_cast<HANDLE>(stop.wakeHandle());
    // The reason given should no address be tried; each address that fails replaces it.
    attempt.reason = socketError(WSAECONNREFUSED);
    for (const ADDRINFOW* a = addresses.get(); a != nullptr; a = a->ai_next) {
        // The handle is not inherited, so that a child process cannot keep the connection open
        // after this one closes it.
        const SOCKET s = ::WSASocketW(a->ai_family, a->ai_socktype, a->ai_protocol, nullptr, 0,
                                      WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
        if (s == INVALID_SOCKET) {
            attempt.reason = socketError(::WSAGetLastError());
            continue;
        }
        // Declared before the selection, and so destroyed after it: the selection is taken back
        // while the socket is still open.
        TcpConnection candidate(static_cast<NativeFile>(s));
        // Must come before connect: it makes the socket non-blocking, so that connect returns at
        // once, and it records an outcome that arrives before the wait begins.
        const EventSelection selected(s, FD_CONNECT);
        if (!selected.selected()) {
            attempt.reason = socketError(::WSAGetLastError());
            continue;
        }
        int error = 0;
        if (::connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0) {
            error = ::WSAGetLastError();
        }
        // WSAEWOULDBLOCK means that the attempt is under way. Any other code is final, and 0 means
        // connected already; both skip the wait.
        if (error == WSAEWOULDBLOCK) {
            const auto timeout = std::chrono::milliseconds(kConnectTimeout).count();
            WSANETWORKEVENTS happened{};
            switch (waitFor(s, selected, FD_CONNECT, stop, wake, static_cast<DWORD>(timeout),
                            happened)) {
            case Wait::Stopped:
                attempt.stopped = true;
                return attempt;
            case Wait::TimedOut:
                error = WSAETIMEDOUT;
                break;
            case Wait::Failed:
                error = ::WSAGetLastError();
                break;
            case Wait::Ready:
                // FD_CONNECT comes for success and failure alike; its error code tells which, with
                // 0 for connected.
                error = happened.iErrorCode[FD_CONNECT_BIT];
                break;
            }
        }
        if (error != 0) {
            attempt.reason = socketError(error);
            continue;
        }
        keepAlive(s);
        // From here the result owns the socket. The selection is dropped on return, which leaves
        // the socket non-blocking, as receive and send need it.
        attempt.connection.emplace(std::move(candidate));
        attempt.reason.clear();
        return attempt;
    }
    return attempt;
}

// Reads first and waits only when there is nothing, so data that is already there is returned even
// with a wait of zero. The stop is looked at before each read and so goes before waiting data.
TcpConnection::Received TcpConnection::receive(std::span<std::uint8_t> buffer,
                                               const StopSignals& stop,
                                               std::chrono::milliseconds wait) {
    const DWORD timeout = wait.count() < 0 ? INFINITE : static_cast<DWORD>(wait.count());
    Received received;
    const SOCKET s = socketOf(socket_);
    const HANDLE wake = reinterpret_cast<HANDLE>(stop.wakeHandle());
    // Chosen before the first read, so that what comes after it sets the event.
    const EventSelection selected(s, FD_READ | FD_CLOSE);
    if (!selected.selected()) {
        received.kind = Received::Kind::Failed;
        received.reason = socketError(::WSAGetLastError());
        return received;
    }
    // recv takes its length as an int: a buffer of 3 GiB would not fit, so one read asks for at
    // most 1 GiB. The caller learns the real number from count.
    const int wanted = static_cast<int>(std::min<std::size_t>(buffer.size(), 1 << 30));
    for (;;) {
        if (stop.requested()) {
            received.kind = Received::Kind::Stopped;
            return received;
        }
        const int n = ::recv(s, reinterpret_cast<char*>(buffer.data()), wanted, 0);
        if (n > 0) {
            received.kind = Received::Kind::Bytes;
            received.count = static_cast<std::size_t>(n);
            return received;
        }
        if (n == 0) {
            received.kind = Received::Kind::Closed;
            return received;
        }
        const int error = ::WSAGetLastError();
        // These two mean that nothing could be read just now; every other error ends the
        // connection for the caller.
        if (error != WSAEWOULDBLOCK && error != WSAEINTR) {
            received.kind = Received::Kind::Failed;
            received.reason = socketError(error);
            return received;
        }
        WSANETWORKEVENTS happened{};
        switch (waitFor(s, selected, FD_READ | FD_CLOSE, stop, wake, timeout, happened)) {
        case Wait::Stopped:
            received.kind = Received::Kind::Stopped;
            return received;
        case Wait::Failed:
            received.kind = Received::Kind::Failed;
            received.reason = socketError(::WSAGetLastError());
            return received;
        case Wait::TimedOut:
            if (timeout != INFINITE) {
                received.kind = Received::Kind::Idle;
                return received;
            }
            break;
        // Both FD_READ and FD_CLOSE lead back to recv. Data that came before the close is thus
        // still handed out, and only a read of 0 bytes reports Closed.
        case Wait::Ready:
            break;
        }
    }
}

// Offers the rest of the bytes again and again until the system has taken all of them. The stop is
// looked at only when the socket has no room, so a request that fits goes out whole. With no bytes
// it returns nothing without sending.
std::optional<std::string> TcpConnection::send(std::span<const std::uint8_t> bytes,
                                               const StopSignals& stop) {
    const SOCKET s = socketOf(socket_);
    const HANDLE wake = reinterpret_cast<HANDLE>(stop.wakeHandle());
    // FD_CLOSE is watched too, so that a connection that ends while the send waits for room wakes
    // it; the next send then gives the error.
    const EventSelection selected(s, FD_WRITE | FD_CLOSE);
    if (!selected.selected()) {
        return socketError(::WSAGetLastError());
    }
    while (!bytes.empty()) {
        const int wanted = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 30));
        const int n = ::send(s, reinterpret_cast<const char*>(bytes.data()), wanted, 0);
        if (n > 0) {
            // Only the part that was taken is dropped: after 600 of 1000 bytes, the next round
            // starts at byte 600.
            bytes = bytes.subspan(static_cast<std::size_t>(n));
            continue;
        }
        const int error = ::WSAGetLastError();
        if (error != WSAEWOULDBLOCK && error != WSAEINTR) {
            return socketError(error);
        }
        WSANETWORKEVENTS happened{};
        // FD_WRITE is recorded when room appears after a send that would have blocked, which is
        // why the send is tried before the wait.
        switch (waitFor(s, selected, FD_WRITE | FD_CLOSE, stop, wake, INFINITE, happened)) {
        case Wait::Stopped:
            return std::string("stopped");
        case Wait::Failed:
            return socketError(::WSAGetLastError());
        case Wait::TimedOut:
        case Wait::Ready:
            break;
        }
    }
    return std::nullopt;
}

}  // namespace tarn::platform

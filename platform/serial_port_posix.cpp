/*
 * Opens a terminal device as a raw, non-blocking byte source and reads it through poll(). open()
 * looks the speed up in a table, opens the descriptor, changes its termios settings and hands over
 * a port that owns it. receive() sleeps on the device and on the stop's wake descriptor together,
 * while receiveWaiting() polls without sleeping. Both pass a ready device to readFrom(), which
 * turns the outcome of one read into a Received.
 */
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/serial_port.h"

namespace tarn::platform {

namespace {

struct Speed {
    std::uint32_t baud;
    speed_t code;
};

// termios takes speeds as symbolic codes that need not equal the number, so each rate is paired
// with its constant: 9600 gives B9600, while 14400 has no entry and is refused.
constexpr Speed kSpeeds[] = {
    {1200, B1200},   {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},
    {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
};

std::optional<speed_t> speedCode(std::uint32_t baud) {
    for (const Speed& s : kSpeeds) {
        if (s.baud == baud) {
            return s.code;
        }
    }
    return std::nullopt;
}

// One read of the device that poll() found ready with `revents`; Idle when it had nothing
// after all (EAGAIN, EINTR).
SerialPort::Received readFrom(int fd, std::span<std::uint8_t> buffer, short revents) {
    using Kind = SerialPort::Received::Kind;
    // The read comes before any look at `revents`, so bytes that arrived ahead of a hang-up are
    // still delivered.
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got > 0) {
        return {Kind::Bytes, static_cast<std::size_t>(got), {}};
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
        return {Kind::Idle, 0, {}};
    }
    // End of file, EIO (the other end of a pseudo-terminal closed), ENXIO or ENODEV (a USB
    // device pulled), or a hang-up: the device is gone.
    if (got == 0 || errno == EIO || errno == ENXIO || errno == ENODEV ||
        (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        return {Kind::Gone, 0, {}};
    }
    return {Kind::Failed, 0, std::strerror(errno)};
}

}  // namespace

bool isSerialDevice(std::string_view source) {
    return source.starts_with('/');
}

bool isSerialSpeed(std::uint32_t baud) {
    return speedCode(baud).has_value();
}

// A port that was moved from holds kNoFile, so the descriptor is closed once, by its last owner.
SerialPort::~SerialPort() {
    if (port_ >= 0) {
        ::close(static_cast<int>(port_));
    }
}

SerialOpenAttempt SerialPort::open(const std::string& path, std::uint32_t baud) {
    SerialOpenAttempt attempt;
    const auto code = speedCode(baud);
    if (!code) {
        attempt.reason = "no serial port speed: " + std::to_string(baud);
        return attempt;
    }
    // Not the controlling terminal; non-blocking so that the open waits for no carrier.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        attempt.reason = std::strerror(errno);
        return attempt;
    }
    // The port owns `fd` from here on, so every early return below closes it.
    SerialPort port(fd, kNoFile);
    termios settings{};
    // A path that opens but is no terminal, such as a regular file, is turned away here.
    if (::tcgetattr(fd, &settings) != 0) {
        attempt.reason = std::strerror(errno);
        return attempt;
    }
    ::cfmakeraw(&settings);
    // 8N1, the receiver on, the modem lines ignored, no hardware or software flow control.
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CREAD | CLOCAL;
    // cfmakeraw() need not clear IXOFF and IXANY. With flow control on, the data bytes 0x11 and
    // 0x13 would be taken as start and stop signals.
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // One byte is enough to make the device readable, and no timer between bytes delays it.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    if (::cfsetispeed(&settings, *code) != 0 || ::cfsetospeed(&settings, *code) != 0 ||
        ::tcsetattr(fd, TCSANOW, &settings) != 0) {
        attempt.reason = std::strerror(errno);
        return attempt;
    }
    attempt.port.emplace(std::move(port));
    return attempt;
}

SerialPort::Received SerialPort::receive(std::span<std::uint8_t> buffer, const StopSignals& stop,
                                         std::chrono::milliseconds wait) {
    Received received;
    // poll() takes -1 as no limit; 0 returns at once and 250 waits up to 250 ms.
    const int timeout = wait.count() < 0 ? -1 : static_cast<int>(wait.count());
    const int fd = static_cast<int>(port_);
    const int wake = static_cast<int>(stop.wakeHandle());
    for (;;) {
        if (stop.requested()) {
            received.kind = Received::Kind::Stopped;
            return received;
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        const int n = ::poll(fds, wake >= 0 ? 2 : 1, timeout);
        if (n < 0) {
            // After a signal the loop goes back to the stop check, since the signal may have been
            // the request to stop.
            if (errno == EINTR) {
                continue;
            }
            received.kind = Received::Kind::Failed;
            received.reason = std::strerror(errno);
            return received;
        }
        // A stop wins over bytes that arrived together with it; those are left unread.
        if (stop.requested()) {
            received.kind = Received::Kind::Stopped;
            return received;
        }
        if (n == 0) {
            received.kind = Received::Kind::Idle;
            return received;
        }
        if (fds[0].revents == 0) {
            continue;
        }
        received = readFrom(fd, buffer, fds[0].revents);
        // An Idle from readFrom() only means a wake-up without data, so the wait goes on; the
        // caller gets Idle from an expired timeout alone.
        if (received.kind != Received::Kind::Idle) {
            return received;
        }
    }
}

SerialPort::Received SerialPort::receiveWaiting(std::span<std::uint8_t> buffer) {
    const int fd = static_cast<int>(port_);
    pollfd watched{fd, POLLIN, 0};
    for (;;) {
        // A timeout of 0 makes poll() report the present state and return.
        const int n = ::poll(&watched, 1, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return {Received::Kind::Failed, 0, std::strerror(errno)};
        }
        if (n == 0 || watched.revents == 0) {
            return {Received::Kind::Idle, 0, {}};
        }
        // A read cut short by a signal is Idle: the event loop finds the bytes still there.
        return readFrom(fd, buffer, watched.revents);
    }
}

}  // namespace tarn::platform

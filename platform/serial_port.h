#pragma once

// A serial port for tarn-tlm's live reception from a KISS TNC on USB or RS-232 (or Dire Wolf's
// pseudo-terminal): opened at a speed, 8 data bits, no parity, one stop bit, no flow control,
// raw (no line editing, no translation of bytes). Every wait ends at once when a stop is
// requested (stop_signals.h). A device that goes away (a USB TNC pulled, the other end of a
// pseudo-terminal closed) ends the reading like a closed connection.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/file_descriptor.h"
#include "platform/stop_signals.h"

namespace tarn::platform {

struct SerialOpenAttempt;

class SerialPort {
public:
    SerialPort(SerialPort&& other) noexcept : port_(other.port_), wait_(other.wait_) {
        other.port_ = kNoFile;
        other.wait_ = kNoFile;
    }
    SerialPort& operator=(SerialPort&&) = delete;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;
    ~SerialPort();

    // Opens the device `path` (/dev/ttyUSB0, /dev/pts/3; COM3 on Windows) at `baud` bits per
    // second, 8N1, raw. Fails with the reason when the device cannot be opened, is no serial
    // port, or takes no such speed.
    static SerialOpenAttempt open(const std::string& path, std::uint32_t baud);

    struct Received {
        enum class Kind {
            Bytes,    // `count` bytes are in the buffer
            Gone,     // the device went away
            Failed,   // reading failed; `reason` says why
            Stopped,  // a stop was requested
            Idle,     // the wait given passed without any
        };
        Kind kind = Kind::Gone;
        std::size_t count = 0;
        std::string reason;
    };

    // Waits for the next bytes from the device, however long that takes, and puts as many as
    // fit into `buffer`.
    // With `wait` zero or more, waits at most that long.
    Received receive(std::span<std::uint8_t> buffer, const StopSignals& stop,
                     std::chrono::milliseconds wait = std::chrono::milliseconds(-1));

    // Puts as many of the bytes that have arrived as fit into `buffer`, without waiting: for a
    // reader on an event loop (the window's), which learns from the system that bytes are
    // there. Idle when none are.
    Received receiveWaiting(std::span<std::uint8_t> buffer);

    // The device as the system knows it, for an event loop to watch: a file descriptor (POSIX)
    // or a HANDLE opened for overlapped reads (Windows).
    NativeFile native() const { return port_; }

private:
    SerialPort(NativeFile port, NativeFile wait) : port_(port), wait_(wait) {}

    NativeFile port_ = kNoFile;
    NativeFile wait_ = kNoFile;  // Windows: the event of the overlapped reads
};

struct SerialOpenAttempt {
    std::optional<SerialPort> port;
    std::string reason;
};

// True when `source` names a serial device rather than a network server: a path that begins
// with "/" on POSIX systems, or COMn (or \\.\COMn) on Windows.
bool isSerialDevice(std::string_view source);

// The speeds open() takes, in bits per second.
bool isSerialSpeed(std::uint32_t baud);

}  // namespace tarn::platform

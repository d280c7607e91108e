/*
 * Reads a serial port through overlapped I/O, so that one wait can cover the device, a stop
 * request and a time limit. open() takes the device for itself, creates the event its reads
 * signal, and sets line format and timeouts. receive() starts a read and waits on that event and
 * the stop's wake handle; receiveWaiting() first asks how many bytes are queued and reads no more
 * than those. Both use the port's single event, so only one of them may run at a time. No read is
 * left pending when either returns.
 */
#include "platform/serial_port.h"

#include <cctype>

#include "platform/windows_support.h"

namespace tarn::platform {

namespace {

constexpr std::uint32_t kSpeeds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};

std::string reasonOf(DWORD code) {
    return windows::windowsError(code).description;
}

}  // namespace

// Decides by the text alone, in either case of letters: "com3" and "\\.\COM12" pass, "COM" is too
// short and "COM1234" too long, as four to six characters leave room for one to three digits.
bool isSerialDevice(std::string_view source) {
    if (source.starts_with("\\\\.\\")) {
        source.remove_prefix(4);
    }
    if (source.size() < 4 || source.size() > 6) {
        return false;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        // The cast keeps bytes above 127 from reaching toupper() as negative values, for which it
        // is undefined.
        if (std::toupper(static_cast<unsigned char>(source[i])) != "COM"[i]) {
            return false;
        }
    }
    for (std::size_t i = 3; i < source.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(source[i])) == 0) {
            return false;
        }
    }
    return true;
}

bool isSerialSpeed(std::uint32_t baud) {
    for (const std::uint32_t s : kSpeeds) {
        if (s == baud) {
            return true;
        }
    }
    return false;
}

SerialPort::~SerialPort() {
    if (port_ != kNoFile) {
        ::CloseHandle(reinterpret_cast<HANDLE>(port_));
    }
    if (wait_ != kNoFile) {
        ::CloseHandle(reinterpret_cast<HANDLE>(wait_));
    }
}

SerialOpenAttempt SerialPort::open(const std::string& path, std::uint32_t baud) {
    SerialOpenAttempt attempt;
    if (!isSerialSpeed(baud)) {
        attempt.reason = "no serial port speed: " + std::to_string(baud);
        return attempt;
    }
    // COM10 and above are reached only by their device name.
    const std::string device = path.starts_with("\\\\.\\") ? path : "\\\\.\\" + path;
    // The share mode is 0 because a serial device can only be opened exclusively.
    // FILE_FLAG_OVERLAPPED is what lets ReadFile return while the read is still pending.
    const HANDLE handle = windows::createFile(device, GENERIC_READ | GENERIC_WRITE, 0,
                                              OPEN_EXISTING, FILE_FLAG_OVERLAPPED);
    if (handle == INVALID_HANDLE_VALUE) {
        attempt.reason = reasonOf(::GetLastError());
        return attempt;
    }
    // Manual reset, so the event stays signalled after the wait until the next read resets it.
    const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Both handles get their owner before the event is checked, so each failure below closes
    // whatever was opened.
    SerialPort port(reinterpret_cast<NativeFile>(handle),
                    event == nullptr ? kNoFile : reinterpret_cast<NativeFile>(event));
    if (event == nullptr) {
        attempt.reason = reasonOf(::GetLastError());
        return attempt;
    }
    DCB settings{};
    settings.DCBlength = sizeof settings;
    // Reads the present settings first, so fields not set below keep the driver's values; a handle
    // that is no serial port fails here.
    if (::GetCommState(handle, &settings) == 0) {
        attempt.reason = reasonOf(::GetLastError());
        return attempt;
    }
    // 8N1, binary, no hardware or software flow control.
    settings.BaudRate = baud;
    settings.ByteSize = 8;
    settings.Parity = NOPARITY;
    settings.StopBits = ONESTOPBIT;
    settings.fBinary = TRUE;
    settings.fParity = FALSE;
    settings.fOutxCtsFlow = FALSE;
    settings.fOutxDsrFlow = FALSE;
    settings.fDtrControl = DTR_CONTROL_ENABLE;
    settings.fDsrSensitivity = FALSE;
    settings.fOutX = FALSE;
    settings.fInX = FALSE;
    settings.fNull = FALSE;
    settings.fRtsControl = RTS_CONTROL_ENABLE;
    // With this on, a line error such as bad framing would halt all reads until ClearCommError()
    // is called, which receive() does not do.
    settings.fAbortOnError = FALSE;
    if (::SetCommState(handle, &settings) == 0) {
        attempt.reason = reasonOf(::GetLastError());
        return attempt;
    }
    // A read returns as soon as at least one byte is there (MAXDWORD, MAXDWORD and a total
    // below MAXDWORD), waiting at most the total; the wait itself is on the event.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    // The total is about 49.7 days. A read that runs that long completes with 0 bytes, and
    // receive() simply starts another.
    timeouts.ReadTotalTimeoutConstant = MAXDWORD - 1;
    if (::SetCommTimeouts(handle, &timeouts) == 0) {
        attempt.reason = reasonOf(::GetLastError());
        return attempt;
    }
    // The move empties the local port, so its destructor closes nothing.
    attempt.port.emplace(std::move(port));
    return attempt;
}

SerialPort::Received SerialPort::receive(std::span<std::uint8_t> buffer, const StopSignals& stop,
                                         std::chrono::milliseconds wait) {
    Received received;
    const DWORD timeout = wait.count() < 0 ? INFINITE : static_cast<DWORD>(wait.count());
    const HANDLE handle = reinterpret_cast<HANDLE>(port_);
    const HANDLE event = reinterpret_cast<HANDLE>(wait_);
    const HANDLE wake = reinterpret_cast<HANDLE>(stop.wakeHandle());
    // A USB device pulled fails its reads ("the device does not recognize the command",
    // "access denied"); any failed read of a port that was open means it is gone.
    const auto gone = [&] {
        received.kind = Received::Kind::Gone;
        return received;
    };
    for (;;) {
        if (stop.requested()) {
            received.kind = Received::Kind::Stopped;
            return received;
        }
        OVERLAPPED overlapped{};
        overlapped.hEvent = event;
        ::ResetEvent(event);
        DWORD got = 0;
        // ReadFile counts in a DWORD, so a larger buffer is filled only up to MAXDWORD bytes.
        const DWORD size = buffer.size() > MAXDWORD ? MAXDWORD : static_cast<DWORD>(buffer.size());
        // Success here means the bytes were already queued and `got` is set; ERROR_IO_PENDING
        // means the read goes on in the background.
        if (::ReadFile(handle, buffer.data(), size, &got, &overlapped) == 0) {
            if (::GetLastError() != ERROR_IO_PENDING) {
                return gone();
            }
            // When both are signalled the lower index is reported, so finished bytes win over a
            // stop, which the next call then sees at its top.
            const HANDLE handles[] = {event, wake};
            const DWORD woken =
                ::WaitForMultipleObjects(wake != nullptr ? 2 : 1, handles, FALSE, timeout);
            // The read is still pending and will write to `overlapped` and `buffer`. It has to be
            // cancelled and waited for (the TRUE below) before this function returns and its stack
            // frame goes away.
            if (woken != WAIT_OBJECT_0) {
                ::CancelIo(handle);
                ::GetOverlappedResult(handle, &overlapped, &got, TRUE);
                if (got > 0) {  // came while the read was being cancelled
                    received.kind = Received::Kind::Bytes;
                    received.count = got;
                    return received;
                }
                if (woken == WAIT_TIMEOUT) {
                    received.kind = Received::Kind::Idle;
                    return received;
                }
                if (stop.requested()) {
                    received.kind = Received::Kind::Stopped;
                    return received;
                }
                received.kind = Received::Kind::Failed;
                received.reason = reasonOf(::GetLastError());
                return received;
            }
            // The event says the read is finished, so this collects its count without waiting.
            if (::GetOverlappedResult(handle, &overlapped, &got, FALSE) == 0) {
                return gone();
            }
        }
        // A read that completed with 0 bytes falls through to the next round, where a stop is
        // checked again.
        if (got > 0) {
            received.kind = Received::Kind::Bytes;
            received.count = got;
            return received;
        }
    }
}

SerialPort::Received SerialPort::receiveWaiting(std::span<std::uint8_t> buffer) {
    Received received;
    const HANDLE handle = reinterpret_cast<HANDLE>(port_);
    DWORD errors = 0;
    COMSTAT status{};
    // A port whose state cannot be read any more is one that went away (a USB device pulled).
    if (::ClearCommError(handle, &errors, &status) == 0) {
        received.kind = Received::Kind::Gone;
        return received;
    }
    // Returning here matters: a read on an empty queue would wait for the next byte and hold up
    // the event loop.
    if (status.cbInQue == 0 || buffer.empty()) {
        received.kind = Received::Kind::Idle;
        return received;
    }
    // The bytes are there, so the read ends at once.
    OVERLAPPED overlapped{};
    overlapped.hEvent = reinterpret_cast<HANDLE>(wait_);
    ::ResetEvent(overlapped.hEvent);
    // Takes the smaller of the two: with 40 bytes queued, a buffer of 256 asks for 40, and a
    // buffer of 16 asks for 16 and leaves 24 for the next call.
    const DWORD size =
        buffer.size() < status.cbInQue ? static_cast<DWORD>(buffer.size()) : status.cbInQue;
    DWORD got = 0;
    // Even with the bytes queued the read may be reported as pending; it is then waited for, so
    // the local `overlapped` outlives it. Any other error, or a failed result, counts as the
    // device gone.
    if (::ReadFile(handle, buffer.data(), size, &got, &overlapped) == 0 &&
        (::GetLastError() != ERROR_IO_PENDING ||
         ::GetOverlappedResult(handle, &overlapped, &got, TRUE) == 0)) {
        received.kind = Received::Kind::Gone;
        return received;
    }
    received.kind = got > 0 ? Received::Kind::Bytes : Received::Kind::Idle;
    received.count = got;
    return received;
}

}  // namespace tarn::platform

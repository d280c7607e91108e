#pragma once

// The user's requests to stop a program that runs until it is told to: Ctrl+C (SIGINT) and a
// service manager's or kill's SIGTERM; on Windows Ctrl+C, Ctrl+Break and the closing of the
// console window. While a StopSignals lives, they no longer end the process at once; they are
// noted, and every wait of the program (stop.waitFor, the TCP client's waits) ends at once, so
// the program can write what it holds and end cleanly.

#include <chrono>

#include "platform/file_descriptor.h"

namespace tarn::platform {

class SerialPort;
class TcpConnection;

class StopSignals {
public:
    // Takes over SIGINT and SIGTERM. One at a time per process.
    StopSignals();
    // Gives the signals their earlier handling back.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // True once a stop was requested.
    bool requested() const;

    // Waits until `wait` has passed or a stop is requested; returns requested().
    bool waitFor(std::chrono::milliseconds wait) const;

private:
    friend class TcpConnection;
    friend class SerialPort;
    // What the system's waits watch: readable (POSIX) or signalled (Windows) once a stop was
    // requested.
    NativeFile wakeHandle() const;
};

}  // namespace tarn::platform

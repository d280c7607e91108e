#include <atomic>

#include "platform/stop_signals.h"
#include "platform/windows_support.h"

namespace tarn::platform {

namespace {

// The console's handler runs on a thread of its own: it reaches the flag and an event that
// every wait watches, so that no wait can miss a stop that comes just before it begins.
std::atomic<bool> stopRequested{false};
HANDLE wakeEvent = nullptr;

BOOL WINAPI noteStop(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        stopRequested = true;
        ::SetEvent(wakeEvent);
        return TRUE;
    case CTRL_CLOSE_EVENT:
        // The system ends the process when this handler returns: the program gets a few
        // seconds to write what it holds, and ends by itself meanwhile.
        stopRequested = true;
        ::SetEvent(wakeEvent);
        ::Sleep(5000);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

StopSignals::StopSignals() {
    stopRequested = false;
    wakeEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // A program started in a process group of its own ignores Ctrl+C until it asks for it.
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    ::SetConsoleCtrlHandler(noteStop, TRUE);
}

StopSignals::~StopSignals() {
    ::SetConsoleCtrlHandler(noteStop, FALSE);
    ::CloseHandle(wakeEvent);
    wakeEvent = nullptr;
}

bool StopSignals::requested() const {
    return stopRequested;
}

bool StopSignals::waitFor(std::chrono::milliseconds wait) const {
    if (!requested() && wait.count() > 0) {
        ::WaitForSingleObject(wakeEvent, static_cast<DWORD>(wait.count()));
    }
    return requested();
}

NativeFile StopSignals::wakeHandle() const {
    return reinterpret_cast<NativeFile>(wakeEvent);
}

}  // namespace tarn::platform

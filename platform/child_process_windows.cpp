/*
 * Starts a program without a console window, its standard input and both its outputs connected to
 * NUL, and follows it by its process handle until it ends. start() gives either the object that
 * owns that handle or the error that stopped the launch. poll() and kill() share one stored
 * status: whichever sees the end first sets it, and later calls return it without asking the
 * system again. Destruction kills a program that has no stored status yet, then closes the handle.
 */
#include <cerrno>
#include <vector>

#include "platform/child_process.h"
#include "platform/windows_support.h"

namespace tarn::platform {

namespace {

HANDLE processOf(NativeFile process) {
    return reinterpret_cast<HANDLE>(process);
}

// NUL, opened so that a child process may inherit it.
FileDescriptor openNul(DWORD access) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return windows::adopt(::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        &inherited, OPEN_EXISTING, 0, nullptr));
}

}  // namespace

std::variant<ChildProcess, FileError> ChildProcess::start(
    const std::string& program, const std::vector<std::string>& arguments) {
    const auto application = windows::widen(program);
    auto line = windows::commandLine(program, arguments);
    if (!application || !line) {
        return windows::notUtf8Error();
    }
    // Both handles close when start() returns; the program keeps the copies it inherited.
    const FileDescriptor input = openNul(GENERIC_READ);
    const FileDescriptor output = openNul(GENERIC_WRITE);
    if (!input.isOpen() || !output.isOpen()) {
        return windows::lastError();
    }
    // Only these handles go to the program, whatever else of this process is inheritable.
    HANDLE handles[] = {windows::handleOf(input), windows::handleOf(output)};
    // The first call only reports, through `size`, how many bytes a list with one attribute needs.
    // The second builds the list inside `storage`, which therefore has to live until the list is
    // deleted.
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> storage(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
        return windows::lastError();
    }
    const bool listed =
        ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                    sizeof handles, nullptr, nullptr);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = handles[0];
    startup.StartupInfo.hStdOutput = handles[1];
    startup.StartupInfo.hStdError = handles[1];
    startup.lpAttributeList = listed ? attributes : nullptr;
    PROCESS_INFORMATION process{};
    // No console window of its own pops up for a console program such as the converter.
    const BOOL started = ::CreateProcessW(
        application->c_str(), line->data(), nullptr, nullptr, TRUE,
        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0),
        nullptr, nullptr, &startup.StartupInfo, &process);
    // Saved at once, because the cleanup calls that follow may overwrite the thread's last error.
    const DWORD error = ::GetLastError();
    ::DeleteProcThreadAttributeList(attributes);
    if (!started) {
        return windows::windowsError(error);
    }
    ::CloseHandle(process.hThread);
    return ChildProcess(reinterpret_cast<NativeFile>(process.hProcess));
}

// Clearing the other object's handle is what keeps its destructor from killing the program or
// closing the handle a second time.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : process_(other.process_), ended_(other.ended_) {
    other.process_ = kNoFile;
}

ChildProcess::~ChildProcess() {
    if (process_ != kNoFile) {
        if (!ended_) {
            kill();
        }
        ::CloseHandle(processOf(process_));
    }
}

std::optional<ExitStatus> ChildProcess::poll() {
    // A wait of 0 ms returns immediately: WAIT_TIMEOUT means that the program still runs, and the
    // result stays empty.
    if (!ended_ && process_ != kNoFile &&
        ::WaitForSingleObject(processOf(process_), 0) != WAIT_TIMEOUT) {
        DWORD code = 0;
        ended_ = ::GetExitCodeProcess(processOf(process_), &code)
                     ? ExitStatus{true, static_cast<int>(code), 0}
                     : ExitStatus{};  // it is gone and cannot be asked
    }
    return ended_;
}

// TerminateProcess returns before the process is really gone, so the wait makes sure that it has
// ended before the status is stored.
ExitStatus ChildProcess::kill() {
    if (!ended_ && process_ != kNoFile) {
        ::TerminateProcess(processOf(process_), 1);
        ::WaitForSingleObject(processOf(process_), INFINITE);
        // Ended from here, not by itself.
        ended_ = ExitStatus{};
    }
    return ended_.value_or(ExitStatus{});
}

}  // namespace tarn::platform

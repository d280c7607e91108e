// runProgram on Windows: CreateProcessW with the arguments quoted as the C runtime reads them
// back, pipes for standard output and error read on threads of their own, and the deadline
// kept by waiting on the process. Windows has no users to fall back to, and no signals that
// another process may send: an interrupt ends the program with TerminateProcess, as the task
// manager's "End task" does.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows_support.h"
#include "tests/support/run_program.h"

namespace tarn::testing_support {

namespace {

using platform::windows::widen;

// Owns one Windows handle and closes it when it goes. It can be moved but not copied, so no handle
// is closed twice; null stands for none.
class Handle {
public:
    Handle() = default;
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, other calls as null. Folding both into
    // null lets one test serve for all.
    explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    Handle(Handle&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    Handle& operator=(Handle&& other) noexcept {
        // The handle held before passes to `other` and is closed when that is destroyed, at once
        // for a temporary.
        std::swap(handle_, other.handle_);
        return *this;
    }
    ~Handle() { reset(); }
    void reset() {
        if (handle_ != nullptr) {
            ::CloseHandle(handle_);
            handle_ = nullptr;
        }
    }
    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    HANDLE handle_ = nullptr;
};

// TRUE makes the handles created with it inheritable, which the program's three standard handles
// need to be.
SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};

// A pipe whose writing end the program inherits.
bool makePipe(Handle& read, Handle& write) {
    HANDLE r = nullptr;
    HANDLE w = nullptr;
    if (!::CreatePipe(&r, &w, &inherited, 0)) {
        return false;
    }
    read = Handle(r);
    write = Handle(w);
    // CreatePipe made both ends inheritable; the reading end is taken back, as it belongs to the
    // test alone.
    return ::SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0) != 0;
}

// The result is empty when the path cannot be widened or the file cannot be opened. The wide
// sharing mode lets the test read or delete the file while the program has it open.
Handle openInherited(const std::string& path, DWORD access, DWORD disposition) {
    const auto wide = widen(path);
    if (!wide) {
        return Handle();
    }
    return Handle(::CreateFileW(wide->c_str(), access,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherited,
                                disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::string lastErrorText() {
    // To be called straight after the call that failed, since later system calls may replace the
    // error.
    return platform::windows::lastError().description;
}

// Reads the pipe into `text` until its writers are gone.
void drain(HANDLE pipe, std::string& text) {
    char buffer[4096];
    DWORD n = 0;
    // ReadFile blocks while a writer is left and fails when the last one closes, which ends the
    // loop. The test's own writing end must therefore be closed too.
    while (::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        text.append(buffer, n);
    }
}

}  // namespace

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const RunOptions& options) {
    ProgramResult result;
    if (options.unprivileged) {
        result.startError = "Windows has no user to run the program as instead";
        return result;
    }
    const auto application = widen(program);
    // Not const, because CreateProcessW demands a command line it may write to.
    auto line = platform::windows::commandLine(program, args);
    const auto directory = widen(options.workingDirectory);
    if (!application || !line || !directory) {
        result.startError = "a name is no UTF-8";
        return result;
    }
    Handle outRead;
    Handle outWrite;
    Handle errRead;
    Handle errWrite;
    if (!makePipe(outRead, outWrite) || !makePipe(errRead, errWrite)) {
        result.startError = "the pipes could not be made: " + lastErrorText();
        return result;
    }
    Handle input = openInherited(options.standardInput.empty() ? "NUL" : options.standardInput,
                                 GENERIC_READ, OPEN_EXISTING);
    if (!input) {
        result.startError =
            "standard input " + options.standardInput + " could not be opened: " + lastErrorText();
        return result;
    }
    Handle output;
    if (!options.standardOutput.empty()) {
        output = openInherited(options.standardOutput, GENERIC_WRITE, OPEN_ALWAYS);
        if (!output) {
            result.startError = "standard output " + options.standardOutput +
                                " could not be opened: " + lastErrorText();
            return result;
        }
        // OPEN_ALWAYS keeps the old content of an existing file. The position is still 0, so
        // setting the end there empties it; a device has no length to cut.
        if (::GetFileType(output.get()) == FILE_TYPE_DISK) {
            ::SetEndOfFile(output.get());
        }
    }

    // Only these handles go to the program, whatever else the test has made inheritable.
    HANDLE handles[] = {input.get(), output ? output.get() : outWrite.get(), errWrite.get()};
    // The first call gets no list and only reports the size needed; the second one, below, fills
    // the storage.
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> storage(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    // The list keeps a pointer to `handles`, not a copy, so the array must live until the process
    // is created.
    const bool listed =
        ::InitializeProcThreadAttributeList(attributes, 1, 0, &size) &&
        ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                    sizeof handles, nullptr, nullptr);
    STARTUPINFOEXW startup{};
    // The size is that of the extended structure, which goes with EXTENDED_STARTUPINFO_PRESENT.
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = handles[0];
    startup.StartupInfo.hStdOutput = handles[1];
    startup.StartupInfo.hStdError = handles[2];
    // If the list could not be made, the program still starts, but then inherits every inheritable
    // handle of the test.
    startup.lpAttributeList = listed ? attributes : nullptr;
    PROCESS_INFORMATION process{};
    const BOOL started = ::CreateProcessW(
        application->c_str(), line->data(), nullptr, nullptr, TRUE,
        CREATE_UNICODE_ENVIRONMENT | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0), nullptr,
        directory->empty() ? nullptr : directory->c_str(), &startup.StartupInfo, &process);
    // Taken at once, before the cleanup below can overwrite the last error.
    const std::string startError = started ? std::string() : lastErrorText();
    if (listed) {
        ::DeleteProcThreadAttributeList(attributes);
    }
    // The program holds its own copies now: the pipes end when it does.
    outWrite.reset();
    errWrite.reset();
    input.reset();
    output.reset();
    if (!started) {
        result.startError = program + " could not be started: " + startError;
        return result;
    }
    result.started = true;
    const Handle processHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    // One thread for each pipe: if they were read in turn, a program that fills the other one
    // would block and never end. The threads write into `result`, so both must be joined before it
    // is returned.
    std::thread outReader(drain, outRead.get(), std::ref(result.out));
    std::thread errReader(drain, errRead.get(), std::ref(result.err));

    const auto startTime = std::chrono::steady_clock::now();
    const auto deadline = startTime + options.deadline;
    const auto interruptAt = startTime + options.interruptAfter;
    bool interruptPending = options.interruptSignal != 0;
    bool killed = false;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (interruptPending && now >= interruptAt) {
            // The signal is noted only if the termination succeeded, so a program that had already
            // ended keeps its own exit status.
            if (::TerminateProcess(processHandle.get(), 1)) {
                result.signal = options.interruptSignal;
            }
            interruptPending = false;
        }
        if (now >= deadline) {
            ::TerminateProcess(processHandle.get(), 1);
            killed = true;
            break;
        }
        // Wakes for whichever comes first; once the interrupt was sent only the deadline counts.
        auto until = interruptPending ? std::min(deadline, interruptAt) : deadline;
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
        // The cast rounds down, so one millisecond is added: 49.7 ms becomes 49 + 1 = 50, and the
        // next round finds the time reached instead of looping on waits of 0.
        if (::WaitForSingleObject(processHandle.get(), static_cast<DWORD>(wait.count()) + 1) ==
            WAIT_OBJECT_0) {
            break;
        }
    }
    ::WaitForSingleObject(processHandle.get(), INFINITE);
    // The readers return once the pipes have no writer left, and only then are `out` and `err`
    // complete.
    outReader.join();
    errReader.join();
    DWORD code = 0;
    ::GetExitCodeProcess(processHandle.get(), &code);
    // A terminated program has the exit code 1 given above, which is not its own; status stays -1
    // in that case. A program that returns 3 by itself gives finished and status 3.
    result.finished = !killed && result.signal == 0;
    result.status = result.finished ? static_cast<int>(code) : -1;
    return result;
}

}  // namespace tarn::testing_support

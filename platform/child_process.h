#pragma once

// Another program run by this one, such as the picture converter.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/file_descriptor.h"

namespace tarn::platform {

// How a program ended.
struct ExitStatus {
    bool exited = false;  // it ended by itself, with `code`
    int code = 0;
    int signal = 0;  // the signal that ended it, when it did not end by itself (never on Windows)
};

class ChildProcess {
public:
    // Starts the program file `program` with `arguments`, each one argument exactly as its
    // bytes are (no shell sees them), with nothing for standard input and its output and
    // messages thrown away. Returns the error when it cannot be started.
    static std::variant<ChildProcess, FileError> start(const std::string& program,
                                                       const std::vector<std::string>& arguments);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Ends a program still running and waits for it, so that none is left behind.
    ~ChildProcess();

    // How it ended, or nothing while it runs. Does not wait.
    std::optional<ExitStatus> poll();

    // Ends it at once, with the programs it started that are still in its process group (on
    // POSIX systems it runs in a group of its own), and waits for its end.
    ExitStatus kill();

private:
    explicit ChildProcess(NativeFile process) : process_(process) {}

    // The process id on POSIX systems, the process handle on Windows.
    NativeFile process_ = kNoFile;
    std::optional<ExitStatus> ended_;
};

}  // namespace tarn::platform

#pragma once

// Runs a piece of a test in a child process, for what must not touch the test process: a file
// size limit that makes writes fail half-way, or the loss of the rights that ignore file
// permissions (as root the child takes the user "nobody", so that a read-only directory is
// read-only to it).

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace tarn::testing_support {

struct ChildLimits {
    // Give up the rights that ignore file permissions.
    bool unprivileged = false;
    // Writes beyond this many bytes of a file fail with EFBIG (SIGXFSZ ignored); 0: no limit.
    rlim_t fileSizeLimit = 0;

    static ChildLimits withoutPrivileges() {
        ChildLimits limits;
        limits.unprivileged = true;
        return limits;
    }
    static ChildLimits fileSize(rlim_t bytes) {
        ChildLimits limits;
        limits.fileSizeLimit = bytes;
        return limits;
    }
};

// What `body` returned in the child, or nothing when the child could not be made as asked.
inline std::optional<std::string> inChild(const ChildLimits& limits,
                                          const std::function<std::string()>& body) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        return std::nullopt;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        ::close(pipeEnds[0]);
        if (limits.unprivileged && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(3);
        }
        if (limits.fileSizeLimit != 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = limits.fileSizeLimit;
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                ::_exit(3);
            }
        }
        const std::string text = body();
        const bool written =
            ::write(pipeEnds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(written ? 0 : 4);
    }
    ::close(pipeEnds[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return text;
}

}  // namespace tarn::testing_support

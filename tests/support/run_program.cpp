/*
 * Forks a child that puts pipes on its standard output and error and executes the program, while
 * the parent collects both until they close or the deadline passes. A third pipe, closed by a
 * successful exec, tells the parent whether the program started. The parent closes its writing
 * ends first, since an end it kept would hold the pipes open for ever. The child is reaped last,
 * and its exit status completes the result.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace tarn::testing_support {

namespace {

constexpr uid_t kNobody = 65534;

// Reads what is ready on `fd` into `text`; false once the other end is closed.
bool drain(int fd, std::string& text) {
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    // An interrupted or empty read keeps the descriptor in use; end of file (n is 0) and other
    // errors end it.
    return n < 0 && (errno == EINTR || errno == EAGAIN);
}

}  // namespace

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const RunOptions& options) {
    ProgramResult result;
    int out[2];
    int err[2];
    int failed[2];  // closed by a successful exec; carries errno when the start fails
    if (::pipe(out) != 0 || ::pipe(err) != 0 || ::pipe2(failed, O_CLOEXEC) != 0) {
        return result;
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDONLY);
        // The chain stops at the first step that fails, which leaves its errno for the write
        // below. Groups and group id go before the user id, because after setuid the process may
        // no longer change them.
        const bool ready =
            null >= 0 && ::dup2(null, 0) == 0 && ::dup2(out[1], 1) == 1 && ::dup2(err[1], 2) == 2 &&
            (options.workingDirectory.empty() || ::chdir(options.workingDirectory.c_str()) == 0) &&
            (!options.unprivileged || ::geteuid() != 0 ||
             (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0));
        if (ready) {
            ::execv(program.c_str(), argv.data());
        }
        const int number = errno;
        [[maybe_unused]] const ssize_t written = ::write(failed[1], &number, sizeof number);
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    ::close(failed[1]);
    if (pid < 0) {
        ::close(out[0]);
        ::close(err[0]);
        ::close(failed[0]);
        return result;
    }
    int number = 0;
    // Blocks until exec closes the pipe (0 bytes, started) or the child writes its errno (not
    // started).
    result.started = ::read(failed[0], &number, sizeof number) == 0;
    ::close(failed[0]);

    const auto deadline = std::chrono::steady_clock::now() + options.deadline;
    bool killed = false;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            killed = true;
            break;
        }
        if (::poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && fds[i].revents != 0 &&
                !drain(fds[i].fd, i == 0 ? result.out : result.err)) {
                ::close(fds[i].fd);
                // poll skips negative descriptors, and the loop ends when both are -1.
                fds[i].fd = -1;
            }
        }
    }
    for (const pollfd& f : fds) {
        if (f.fd >= 0) {
            ::close(f.fd);
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // An exit with 3 gives finished and status 3; a kill at the deadline gives not finished and
    // -1.
    result.finished = !killed && WIFEXITED(status);
    result.status = result.finished ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace tarn::testing_support

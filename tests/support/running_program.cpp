/*
 * Starts a program in the constructor and keeps its process id and the reading ends of its two
 * output pipes. Both waitFor and finish gather output through collect, which appends to the shared
 * result_ and sets a descriptor to -1 when its pipe ends. finish reaps the process and clears
 * pid_, after which signal and the destructor leave it alone. A program that was never finished is
 * killed and reaped by the destructor.
 */
#include "tests/support/running_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tarn::testing_support {

RunningProgram::RunningProgram(const std::string& program, const std::vector<std::string>& args) {
    int out[2];
    int err[2];
    // On failure the members keep their -1, so started() is false and the destructor has nothing
    // to do.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        return;
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return;
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDONLY);
        if (null < 0 || ::dup2(null, 0) != 0 || ::dup2(out[1], 1) != 1 || ::dup2(err[1], 2) != 2) {
            ::_exit(127);
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
    pid_ = pid;
    // Tells only that the fork worked. A program that cannot be executed ends with 127, which
    // finish reports as its status.
    result_.started = pid > 0;
}

RunningProgram::~RunningProgram() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    for (const int fd : {out_, err_}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

bool RunningProgram::collect(std::chrono::milliseconds wait) {
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    // Without this, poll would have no descriptor to watch and would sleep for the whole wait.
    if (out_ < 0 && err_ < 0) {
        return false;
    }
    const int n = ::poll(fds, 2, static_cast<int>(wait.count()));
    if (n < 0 && errno != EINTR) {
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        // A reference, so that closing below also clears the member.
        int& fd = i == 0 ? out_ : err_;
        if (fd < 0 || fds[i].revents == 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            (i == 0 ? result_.out : result_.err).append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            ::close(fd);
            fd = -1;
        }
    }
    return out_ >= 0 || err_ >= 0;
}

bool RunningProgram::waitFor(
    const std::function<bool(const std::string& out, const std::string& err)>& done,
    std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!done(result_.out, result_.err)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        // In short slices: `done` may also ask about things other than the output.
        if (left.count() <= 0 || !collect(std::min(left, std::chrono::milliseconds(20)))) {
            // Asked once more, because the last collect may have brought the awaited output just
            // before the end or the deadline.
            return done(result_.out, result_.err);
        }
    }
    return true;
}

void RunningProgram::signal(int number) {
    if (pid_ > 0) {
        ::kill(pid_, number);
    }
}

ProgramResult RunningProgram::finish(std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    bool killed = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(pid_, SIGKILL);
            killed = true;
            break;
        }
        // Returns early when output arrives, so the time left is worked out anew each round; false
        // means that both pipes are closed.
        if (!collect(left)) {
            break;
        }
    }
    int status = 0;
    if (pid_ > 0) {
        ::waitpid(pid_, &status, 0);
        // The system may give a reaped id to another process, so it must not be signalled again.
        pid_ = -1;
    }
    result_.finished = !killed && WIFEXITED(status);
    result_.status = result_.finished ? WEXITSTATUS(status) : -1;
    // The caller gets a copy; out() and err() still work afterwards.
    return result_;
}

}  // namespace tarn::testing_support

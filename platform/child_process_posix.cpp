/*
 * Runs a program with posix_spawn and learns of its end through waitpid. start makes the child the
 * leader of its own process group, which kill later signals as a whole. Whichever of poll and kill
 * sees the end first stores it in ended_, and both answer from there afterwards. A process_ of -1
 * marks an object that was moved from and owns no child.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/child_process.h"

extern char** environ;

namespace tarn::platform {

namespace {

// Takes apart the status word of waitpid. An exit with 3 gives exited true, code 3, signal 0; an
// end by SIGKILL gives exited false, code 0, signal 9.
ExitStatus statusOf(int status) {
    ExitStatus ended;
    ended.exited = WIFEXITED(status);
    ended.code = ended.exited ? WEXITSTATUS(status) : 0;
    ended.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return ended;
}

}  // namespace

std::variant<ChildProcess, FileError> ChildProcess::start(
    const std::string& program, const std::vector<std::string>& arguments) {
    // posix_spawn wants non-const pointers but does not change the strings. They point into
    // `program` and `arguments`, which outlive the call.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    // The argument list has no count; the null pointer marks its end.
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) {
        return systemError(ENOMEM);
    }
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // A process group of its own, so that the programs a script converter starts are ended
    // with it.
    posix_spawnattr_t attributes;
    if (::posix_spawnattr_init(&attributes) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return systemError(ENOMEM);
    }
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    pid_t process = -1;
    const int result =
        ::posix_spawn(&process, program.c_str(), &actions, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number and need not set errno, so `result` is what gets
    // reported.
    if (result != 0) {
        return systemError(result);
    }
    return ChildProcess(process);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : process_(other.process_), ended_(other.ended_) {
    // Without this the destructor of the moved-from object would kill the child that the new
    // object now owns.
    other.process_ = -1;
}

ChildProcess::~ChildProcess() {
    if (process_ > 0 && !ended_) {
        kill();
    }
}

std::optional<ExitStatus> ChildProcess::poll() {
    // Once reaped, the id may be given to another process, so it is not asked about again. The
    // test for a positive id matters too: waitpid with -1 would reap any child of this program.
    if (!ended_ && process_ > 0) {
        int status = 0;
        pid_t reaped = 0;
        do {
            // With WNOHANG the result is 0 while the child runs; ended_ then stays empty and the
            // caller sees nothing.
            reaped = ::waitpid(process_, &status, WNOHANG);
        } while (reaped < 0 && errno == EINTR);
        if (reaped == process_) {
            ended_ = statusOf(status);
        } else if (reaped < 0) {
            ended_ = ExitStatus{};  // it is gone and cannot be asked
        }
    }
    return ended_;
}

ExitStatus ChildProcess::kill() {
    if (!ended_ && process_ > 0) {
        // The whole group: the program and whatever it started that stayed in its group.
        if (::kill(-static_cast<pid_t>(process_), SIGKILL) != 0) {
            ::kill(static_cast<pid_t>(process_), SIGKILL);
        }
        int status = 0;
        pid_t reaped = 0;
        // This wait blocks, but SIGKILL cannot be caught or ignored. It also reaps the child, so
        // no zombie stays behind.
        do {
            reaped = ::waitpid(process_, &status, 0);
        } while (reaped < 0 && errno == EINTR);
        ended_ = reaped == process_ ? statusOf(status) : ExitStatus{};
    }
    // The default status is for an object that was moved from, which has no end to report.
    return ended_.value_or(ExitStatus{});
}

}  // namespace tarn::platform

/*
 * Prepares arguments, environment and paths to check, then forks a child that sets up its streams,
 * rights and directory before it executes the program. Each step that fails in the child is sent
 * as a StartFailure through a close-on-exec pipe, and the parent turns it into startError. The
 * parent then polls the two output pipes, sends the interrupt when it is due and kills at the
 * deadline. It ends by reaping the child, also when the start failed. The order of the child's
 * steps decides with whose rights each file is opened.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tarn::testing_support {

namespace {

// Serves as both the user id and the group id.
constexpr uid_t kNobody = 65534;

// The step at which the child gave up, sent to the parent through a pipe that a successful
// exec closes.
struct StartFailure {
    // The struct crosses the pipe as raw bytes, so it may hold plain values only: a string or
    // pointer would mean nothing to the parent.
    enum class Step {
        Setup,
        StandardInput,
        StandardOutput,
        Privileges,
        WorkingDirectory,
        Unreachable,
        Exec
    };
    Step step = Step::Setup;
    int error = 0;
    std::size_t index = 0;  // Unreachable: which of the paths to look up
};

// Runs in the parent, where building strings is allowed. `lookups` must be the same list the child
// walked, since failure.index points into it.
std::string describe(const StartFailure& failure, const std::string& program,
                     const RunOptions& options, const std::vector<std::string>& lookups) {
    const std::string reason = std::strerror(failure.error);
    switch (failure.step) {
    case StartFailure::Step::Setup:
        return "the child process could not be set up: " + reason;
    case StartFailure::Step::StandardInput:
        return "standard input " + options.standardInput + " could not be opened: " + reason;
    case StartFailure::Step::StandardOutput:
        return "standard output " + options.standardOutput + " could not be opened: " + reason;
    case StartFailure::Step::Privileges:
        return "the user nobody could not be taken: " + reason;
    case StartFailure::Step::WorkingDirectory:
        return "the working directory " + options.workingDirectory +
               " cannot be entered: " + reason;
    case StartFailure::Step::Unreachable:
        return lookups[failure.index] + " cannot be reached by the user nobody (" + reason +
               "): hand the program only what lies in directories that user may enter";
    case StartFailure::Step::Exec:
        break;
    }
    return program + " could not be started: " + reason;
}

// The paths an argument hands the program, resolved against the working directory: the file
// it names when that exists, else the directory it would be made in when that exists.
std::vector<std::string> pathsToLookUp(const std::vector<std::string>& args,
                                       const std::string& workingDirectory) {
    std::vector<std::string> paths;
    struct stat status {};
    for (const std::string& arg : args) {
        if (arg.empty()) {
            continue;
        }
        // With working directory /tmp/w, the argument out/a.bin becomes /tmp/w/out/a.bin. If that
        // is missing but /tmp/w/out exists, the directory is looked up instead. Options are
        // treated like names: --all becomes /tmp/w/--all and yields /tmp/w.
        const std::string path =
            arg[0] == '/' || workingDirectory.empty() ? arg : workingDirectory + "/" + arg;
        // lstat does not follow links, so a link whose target is missing still counts as existing.
        if (::lstat(path.c_str(), &status) == 0) {
            paths.push_back(path);
            continue;
        }
        const auto slash = path.rfind('/');
        // Without a slash there is no directory part to check, as for a bare option when no
        // working directory is set.
        if (slash != std::string::npos) {
            // For /x the slash is at 0 and substr would give an empty name, so the root is named
            // outright.
            const std::string directory = slash == 0 ? "/" : path.substr(0, slash);
            if (::stat(directory.c_str(), &status) == 0) {
                paths.push_back(directory);
            }
        }
    }
    return paths;
}

// Reads what is ready on `fd` into `text`; false once the other end is closed.
bool drain(int fd, std::string& text) {
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    // An interrupted or empty read is no end: the caller keeps polling. End of file and other
    // errors make it close the descriptor.
    return n < 0 && (errno == EINTR || errno == EAGAIN);
}

}  // namespace

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const RunOptions& options) {
    ProgramResult result;
    int out[2];
    int err[2];
    int failed[2];  // closed by a successful exec; carries a StartFailure otherwise
    // Close-on-exec keeps these descriptors out of the program. The copies dup2 makes on 0, 1 and
    // 2 do not carry the flag, so they alone survive the exec.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0 ||
        ::pipe2(failed, O_CLOEXEC) != 0) {
        result.startError = std::strerror(errno);
        return result;
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    // The environment is made before the fork: the child may only exec.
    std::vector<std::string> variables;
    for (char** v = environ; *v != nullptr; ++v) {
        const std::string variable = *v;
        // The name keeps its "=", so that a given PATH=/x replaces PATH=/bin but leaves PATHEXT=.a
        // alone.
        const std::string name = variable.substr(0, variable.find('=') + 1);
        const bool replaced =
            std::any_of(options.environment.begin(), options.environment.end(),
                        [&](const std::string& e) { return e.rfind(name, 0) == 0; });
        if (!replaced) {
            variables.push_back(variable);
        }
    }
    variables.insert(variables.end(), options.environment.begin(), options.environment.end());
    std::vector<char*> envp;
    // envp points into the strings of `variables`, which must not be changed or grown from here to
    // the exec.
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    // Everything the child needs is made here: between fork and exec it only makes system
    // calls.
    const bool dropRights = options.unprivileged && ::geteuid() == 0;
    // Collected with root's view, which sees into closed directories; the child then tries the
    // same paths as "nobody".
    const std::vector<std::string> lookups =
        dropRights ? pathsToLookUp(args, options.workingDirectory) : std::vector<std::string>{};

    const pid_t pid = ::fork();
    if (pid == 0) {
        StartFailure failure;
        // errno is saved before the write can change it. _exit skips the exit handlers and the
        // stdio buffers copied from the test, which would otherwise be flushed twice.
        const auto giveUp = [&](StartFailure::Step step, std::size_t index = 0) {
            failure = {step, errno, index};
            [[maybe_unused]] const ssize_t n = ::write(failed[1], &failure, sizeof failure);
            ::_exit(127);
        };
        if (::dup2(err[1], 2) != 2) {
            giveUp(StartFailure::Step::Setup);
        }
        // Opened before the change of directory and of user, so a relative name counts from the
        // test's own directory and the test's rights apply. Opening a FIFO waits for a writer, and
        // the parent, reading `failed`, waits along.
        const int input =
            ::open(options.standardInput.empty() ? "/dev/null" : options.standardInput.c_str(),
                   O_RDONLY | O_CLOEXEC);
        if (input < 0 || ::dup2(input, 0) != 0) {
            giveUp(StartFailure::Step::StandardInput);
        }
        // The same holds here: the file is opened with the test's rights, and the program inherits
        // a descriptor it might not be able to open itself.
        const int output = options.standardOutput.empty()
                               ? out[1]
                               : ::open(options.standardOutput.c_str(),
                                        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (output < 0 || ::dup2(output, 1) != 1) {
            giveUp(StartFailure::Step::StandardOutput);
        }
        // Opened with the rights that reach any directory: "nobody" runs the program from
        // this descriptor, wherever the build tree lies.
        const int executable = dropRights ? ::open(program.c_str(), O_RDONLY | O_CLOEXEC) : -1;
        // The user id goes last, because without root the groups can no longer be changed. The
        // program is opened before that, while its directory can still be entered.
        if (dropRights && (executable < 0 || ::setgroups(0, nullptr) != 0 ||
                           ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            giveUp(executable < 0 ? StartFailure::Step::Exec : StartFailure::Step::Privileges);
        }
        // Comes after the change of user, so that a directory closed to "nobody" is reported here.
        if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) {
            giveUp(StartFailure::Step::WorkingDirectory);
        }
        struct stat status {};
        for (std::size_t i = 0; i < lookups.size(); ++i) {
            // Only a refusal counts. Other errors, such as a link to a missing file, are left for
            // the program to meet.
            if (::stat(lookups[i].c_str(), &status) != 0 && errno == EACCES) {
                giveUp(StartFailure::Step::Unreachable, i);
            }
        }
        if (dropRights) {
            ::fexecve(executable, argv.data(), envp.data());
        } else {
            ::execve(program.c_str(), argv.data(), envp.data());
        }
        // Reached only when exec returned, which it does only on failure.
        giveUp(StartFailure::Step::Exec);
    }
    ::close(out[1]);
    ::close(err[1]);
    ::close(failed[1]);
    if (pid < 0) {
        result.startError = std::strerror(errno);
        ::close(out[0]);
        ::close(err[0]);
        ::close(failed[0]);
        return result;
    }
    StartFailure failure;
    // Waits for the child's exec: 0 bytes mean the pipe closed with nothing to report. It depends
    // on the parent having closed failed[1] above; with that end open the read would never see the
    // end.
    result.started = ::read(failed[0], &failure, sizeof failure) == 0;
    ::close(failed[0]);
    // There is no early return: the loop and waitpid below still have to drain and reap the child,
    // whose exit with 127 then appears in `status`.
    if (!result.started) {
        result.startError = describe(failure, program, options, lookups);
    }

    // Both times count from the exec, not from the fork, so the setup of the child uses up none of
    // them.
    const auto startTime = std::chrono::steady_clock::now();
    const auto deadline = startTime + options.deadline;
    const auto interruptAt = startTime + options.interruptAfter;
    bool interruptPending = options.interruptSignal != 0;
    bool killed = false;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        const auto now = std::chrono::steady_clock::now();
        if (interruptPending && now >= interruptAt) {
            ::kill(pid, options.interruptSignal);
            interruptPending = false;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        // The cast drops fractions, so less than a millisecond left already counts as the
        // deadline.
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            killed = true;
            break;
        }
        // The extra millisecond makes up for the cast's rounding down: with 0.4 ms to go, poll
        // would get 0 and the loop would spin until the interrupt is due.
        if (interruptPending) {
            left = std::min(left, std::chrono::duration_cast<std::chrono::milliseconds>(
                                      interruptAt - now + std::chrono::milliseconds(1)));
        }
        if (::poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, a hang-up too, because data may still wait in a pipe
            // whose writer is gone.
            if (fds[i].fd >= 0 && fds[i].revents != 0 &&
                !drain(fds[i].fd, i == 0 ? result.out : result.err)) {
                ::close(fds[i].fd);
                // poll ignores negative descriptors; once both are -1 the loop ends.
                fds[i].fd = -1;
            }
        }
    }
    // Open descriptors remain only when the loop was left early, at the deadline or on a poll
    // error.
    for (const pollfd& f : fds) {
        if (f.fd >= 0) {
            ::close(f.fd);
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Exit with 3: finished, status 3, signal 0. Ended by SIGTERM: not finished, status -1, signal
    // 15. `killed` keeps a program that exits just as the deadline strikes from counting as
    // finished.
    result.finished = !killed && WIFEXITED(status);
    result.status = result.finished ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

}  // namespace tarn::testing_support

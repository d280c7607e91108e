#pragma once

// Runs one of the project's programs from a test: the arguments go as a list (never through
// a shell), standard input is /dev/null unless a file or FIFO is given, standard output and
// error are collected, and a program that does not end before the deadline is killed, so that
// a hang fails the test instead of stopping the suite.
//
// A program run as "nobody" is started through a descriptor opened before the rights are given
// up, so it runs even from a build tree that only its owner may enter (a clone in a home of
// mode 0700 or a mktemp -d directory). What it is handed must be reachable all the same: an
// argument that names an existing file, or a file in an existing directory, and the working
// directory are looked up as "nobody" first; one that cannot be reached is not silently
// refused by the program but reported in `startError`.
//
// Windows has neither: a program cannot be run as another user there (startError says so), and
// an interrupt ends it with TerminateProcess whatever the signal, since no other process can
// send it one.

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace tarn::testing_support {

struct RunOptions {
    // Where the program runs; empty: the test's own working directory.
    std::string workingDirectory;
    // A file (a device such as /dev/full too) that takes the program's standard output, opened
    // for writing and created if missing; empty: the output is collected in ProgramResult::out.
    std::string standardOutput;
    // A file, or a FIFO that a writer of the test's opens, that the program reads as its
    // standard input; empty: /dev/null.
    std::string standardInput;
    // Give up the rights that ignore file permissions: as root the program runs as the user
    // "nobody", so that a read-only directory is read-only to it.
    bool unprivileged = false;
    std::chrono::milliseconds deadline = std::chrono::seconds(60);
    // Sends `interruptSignal` (when not 0) to the program `interruptAfter` after its start, as
    // a user's Ctrl+C or a shutdown would.
    int interruptSignal = 0;
    std::chrono::milliseconds interruptAfter{0};
    // Variables set in the program's environment besides the test's own ("NAME=value"; POSIX).
    std::vector<std::string> environment = {};

    static RunOptions in(std::string directory) {
        RunOptions options;
        options.workingDirectory = std::move(directory);
        return options;
    }
    static RunOptions withoutPrivileges() {
        RunOptions options;
        options.unprivileged = true;
        return options;
    }
    static RunOptions within(std::chrono::milliseconds deadline) {
        RunOptions options;
        options.deadline = deadline;
        return options;
    }
    static RunOptions interrupted(int signal, std::chrono::milliseconds after) {
        RunOptions options;
        options.interruptSignal = signal;
        options.interruptAfter = after;
        return options;
    }
    static RunOptions writingTo(std::string file) {
        RunOptions options;
        options.standardOutput = std::move(file);
        return options;
    }
    static RunOptions readingFrom(std::string file) {
        RunOptions options;
        options.standardInput = std::move(file);
        return options;
    }
};

struct ProgramResult {
    bool started = false;    // false: the program could not be started as asked
    std::string startError;  // why not, when started is false
    bool finished = false;   // false: killed at the deadline, or ended by a signal
    int status = -1;         // the exit status when finished
    int signal = 0;          // the signal that ended the program, if one did
    std::string out;
    std::string err;
};

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const RunOptions& options = {});

}  // namespace tarn::testing_support

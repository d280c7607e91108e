#pragma once

// One of the project's programs running beside the test, for programs that run until they
// are told to stop: the test reads its output as it comes, sends it a signal, and collects
// its exit. Every wait has a deadline; a program still running when the object goes is
// killed.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace tarn::testing_support {

class RunningProgram {
public:
    // Starts `program` with `args` (as a list, never through a shell), standard input
    // /dev/null, standard output and error collected.
    RunningProgram(const std::string& program, const std::vector<std::string>& args);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool started() const { return pid_ > 0; }

    // Collects output until `done` holds for what standard output and error hold so far, the
    // program ends, or `deadline` passes; returns whether `done` held.
    bool waitFor(const std::function<bool(const std::string& out, const std::string& err)>& done,
                 std::chrono::milliseconds deadline = std::chrono::seconds(60));

    void signal(int number);

    // Collects the rest of the output and the exit (killed at the deadline: not finished).
    ProgramResult finish(std::chrono::milliseconds deadline = std::chrono::seconds(60));

    const std::string& out() const { return result_.out; }
    const std::string& err() const { return result_.err; }

private:
    // Reads what is ready within `wait`; false once both pipes are closed.
    bool collect(std::chrono::milliseconds wait);

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    ProgramResult result_;
};

}  // namespace tarn::testing_support

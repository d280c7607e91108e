// A stop signal that arrives in the moment a finished file has a temporary name, just before
// it takes the target's place, leaves no temporary file behind: the signal waits until the
// rename is done, and the program then ends as the signal asks.
//
// This program's own rename() and renameat() stand in for the C library's: they send the
// signal first, then rename.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

#include "export/output_file.h"
#include "tests/support/temp_dir.h"

namespace {

// The signal to send from the next rename, 0 for none.
volatile sig_atomic_t signalAtRename = 0;

void signalNow() {
    if (signalAtRename != 0) {
        ::kill(::getpid(), signalAtRename);
    }
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
    signalNow();
    using Rename = int (*)(const char*, const char*);
    static const auto next = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    return next(from, to);
}

extern "C" int renameat(int fromDirectory, const char* from, int toDirectory, const char* to) {
    signalNow();
    using Renameat = int (*)(int, const char*, int, const char*);
    static const auto next = reinterpret_cast<Renameat>(::dlsym(RTLD_NEXT, "renameat"));
    return next(fromDirectory, from, toDirectory, to);
}

namespace tarn {
namespace {

using testing_support::namesIn;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

TEST(StopAtRename, NoTemporaryFileIsLeft) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        TempDir dir;
        const std::string target = dir / "out.csv";
        writeFile(target, "old\r\n");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            signalAtRename = signal;
            const OutputResult result = writeOutputFile(target, {}, [](std::ostream& out) {
                out << "new\r\n";
                return true;
            });
            ::_exit(result.outcome == OutputResult::Outcome::Written ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal;
        EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"out.csv"}) << signal;
        EXPECT_EQ(readFile(target), "new\r\n") << signal << ": the rename was finished";
    }
}

}  // namespace
}  // namespace tarn

// tarn-tlm given captures that are no regular files: each is refused at once with its reason,
// the others are decoded, the exit status is 1, and nothing waits for bytes that never come.
// The tool runs under a deadline, so that a hang fails the test instead of stopping the suite.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace tarn::hostile {
namespace {

namespace fs = std::filesystem;

constexpr auto kDeadline = std::chrono::seconds(30);

struct Result {
    bool finished = false;
    int status = -1;
    std::string out;
    std::string err;
};

class NonRegularCapture : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tarn-nonregular-XXXXXX").string();
        dir_ = ::mkdtemp(pattern.data());
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs tarn-tlm; kills it when the deadline passes.
    static Result run(const std::vector<std::string>& args) {
        const auto r = testing_support::runProgram(TARN_TLM_PATH, args,
                                                   testing_support::RunOptions::within(kDeadline));
        return Result{r.finished, r.status, r.out, r.err};
    }

    fs::path dir_;
};

const std::string kSample = std::string(TARN_SAMPLES_DIR) + "/tarn6-2026-03-14-a.kss";

TEST_F(NonRegularCapture, RefusedAtOnceByBothCommands) {
    // A FIFO nobody writes to, and one that a writer holds open with bytes waiting, so that
    // reading it would block once those bytes were read.
    const auto idleFifo = (dir_ / "idle.kss").string();
    const auto busyFifo = (dir_ / "busy.kss").string();
    ASSERT_EQ(::mkfifo(idleFifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(busyFifo.c_str(), 0600), 0);
    const int writer = ::open(busyFifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    const unsigned char frame[] = {0xC0, 0x00, 0x41, 0xC0};
    ASSERT_EQ(::write(writer, frame, sizeof frame), static_cast<ssize_t>(sizeof frame));
    const auto zeroLink = (dir_ / "zero.kss").string();
    fs::create_symlink("/dev/zero", zeroLink);
    struct Refused {
        std::string path;
        const char* reason;
    };
    const Refused refused[] = {
        {dir_.string(), "Is a directory"}, {idleFifo, "Not a regular file"},
        {busyFifo, "Not a regular file"},  {"/dev/zero", "Not a regular file"},
        {zeroLink, "Not a regular file"},
    };
    std::vector<std::string> captures;
    std::string errors;
    for (const Refused& r : refused) {
        captures.push_back(r.path);
        errors += "tarn-tlm: " + r.path + ": " + r.reason + "\n";
    }
    captures.push_back(kSample);

    for (const std::string command : {"csv", "summary"}) {
        SCOPED_TRACE(command);
        const Result alone = run({command, kSample});
        ASSERT_TRUE(alone.finished);
        ASSERT_EQ(alone.status, 0) << alone.err;
        std::vector<std::string> args{command};
        args.insert(args.end(), captures.begin(), captures.end());
        const Result r = run(args);
        ASSERT_TRUE(r.finished) << "tarn-tlm hung or was killed";
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, errors);
        if (command == "csv") {
            EXPECT_EQ(r.out, alone.out) << "the refused captures add nothing";
        } else {
            EXPECT_NE(r.out.find("total (1 file):"), std::string::npos) << r.out;
        }
    }
    ::close(writer);
}

}  // namespace
}  // namespace tarn::hostile

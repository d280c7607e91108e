// tarn-tlm given captures that are no regular files. Directories, devices and sockets are each
// refused at once with their reason, the others are decoded, the exit status is 1, and nothing
// waits for bytes that never come; a FIFO is read like a file, to the end its writer gives it.
// The tool runs under a deadline, so that a hang fails the test instead of stopping the suite.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fifo_writer.h"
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

// A socket file bound at `path`; closed when it goes (the file stays).
class BoundSocket {
public:
    explicit BoundSocket(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        bound_ = fd_ >= 0 &&
                 ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~BoundSocket() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;
    bool bound() const { return bound_; }

private:
    int fd_;
    bool bound_ = false;
};

TEST_F(NonRegularCapture, RefusedAtOnceByBothCommands) {
    const auto zeroLink = (dir_ / "zero.kss").string();
    fs::create_symlink("/dev/zero", zeroLink);
    const auto socketPath = (dir_ / "socket.kss").string();
    const BoundSocket socket(socketPath);
    ASSERT_TRUE(socket.bound());
    struct Refused {
        std::string path;
        std::string reason;
    };
    // A socket cannot be opened at all; the system says why.
    const Refused refused[] = {
        {dir_.string(), "Is a directory"},  {"/dev/zero", "Not a regular file"},
        {zeroLink, "Not a regular file"},   {"/dev/null", "Not a regular file"},
        {socketPath, std::strerror(ENXIO)},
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
}

TEST_F(NonRegularCapture, AFifoIsReadToTheEndItsWriterGives) {
    std::ifstream sample(kSample, std::ios::binary);
    std::ostringstream bytes;
    bytes << sample.rdbuf();
    const auto fifo = (dir_ / "pass.kss").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto link = (dir_ / "link.kss").string();
    fs::create_symlink(fifo, link);
    for (const std::string command : {"csv", "summary"}) {
        for (const std::string& name : {fifo, link}) {
            SCOPED_TRACE(command + " " + name);
            const Result alone = run({command, kSample});
            Result r;
            {
                // A byte at a time: the reader waits for each, and ends when the writer closes.
                const testing_support::FifoWriter writer(name, bytes.str(), 1);
                r = run({command, name});
            }
            ASSERT_TRUE(r.finished) << "tarn-tlm hung or was killed";
            EXPECT_EQ(r.status, 0) << r.err;
            if (command == "csv") {
                EXPECT_EQ(r.out, alone.out);
            } else {
                EXPECT_EQ(r.out.substr(r.out.find(":\n")), alone.out.substr(alone.out.find(":\n")));
            }
        }
    }
}

}  // namespace
}  // namespace tarn::hostile

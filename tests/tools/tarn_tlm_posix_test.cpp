// tarn-tlm end to end with what only POSIX systems have: FIFOs and devices as captures and
// outputs, links, a directory read-only to a user without the rights that ignore
// permissions, and signals that end a run part-way.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/export/export_records.h"
#include "tests/support/fifo_writer.h"
#include "tests/support/run_program.h"
#include "tests/tools/tarn_tlm_fixture.h"
#include "tools/capture_builder.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using testing_support::expectedCsv;
using testing_support::kSampleA;
using testing_support::kStreamDeadline;
using testing_support::readFile;
using testing_support::Result;
using testing_support::TarnTlm;

TEST_F(TarnTlm, DirectoriesAndDevicesAreRefused) {
    const Result r = run({"summary", dir_.string(), "/dev/zero", "/dev/null", kSampleA});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tarn-tlm: " + dir_.string() + ": Is a directory\n" +
                         "tarn-tlm: /dev/zero: Not a regular file\n" +
                         "tarn-tlm: /dev/null: Not a regular file\n");
    EXPECT_NE(r.out.find("total (1 file):"), std::string::npos);
}

TEST_F(TarnTlm, StandardInputAndFifosAreReadLikeFiles) {
    capture::CaptureBuilder kiss;
    capture::FrameListBuilder list("\r\n");
    list.text("timestamp|frame");
    const SubframeGroups groups[] = {testing_support::kExampleGroups,
                                     testing_support::kExtremeGroups};
    for (int n = 0; n < 2; ++n) {
        const std::string time = "2026-11-30T21:0" + std::to_string(n) + ":07Z";
        for (int s = 0; s < 4; ++s) {
            const auto frame = capture::telemetryFrame("QZ7RA", "CQ", static_cast<std::uint8_t>(s),
                                                       groups[n][static_cast<std::size_t>(s)]);
            kiss.frame(capture::textTimeStampFrame(time)).frame(frame);
            list.line(time, frame);
        }
    }
    const std::string kissPath = write("pass.kss", kiss);
    const std::string listPath = (dir_ / "frames.csv").string();
    std::ofstream(listPath, std::ios::binary) << list.list();
    const std::string expected = expectedCsv({kissPath}, '.');
    ASSERT_EQ(std::count(expected.begin(), expected.end(), '\n'), 3);
    ASSERT_EQ(expectedCsv({listPath}, '.'), expected);

    const std::string fifo = (dir_ / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;         // the file whose bytes are written into the FIFO
        bool fifoIsStandardInput;  // else the FIFO is named among the captures
    };
    const Case cases[] = {
        {"a capture through standard input", {"csv", "-"}, kissPath, true},
        {"a list through standard input", {"csv", "-"}, listPath, true},
        {"standard output named", {"csv", "-o", "-", "-"}, listPath, true},
        {"a named FIFO holding a capture", {"csv", fifo}, kissPath, false},
        {"a named FIFO holding a list", {"csv", "-o", "-", fifo}, listPath, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testing_support::FifoWriter writer(fifo, readFile(c.input), 100);
        const Result r = run(c.args, c.fifoIsStandardInput
                                         ? testing_support::RunOptions::readingFrom(fifo)
                                         : testing_support::RunOptions::within(kStreamDeadline));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, expected);
    }
    // Standard input that is a file, as `tarn-tlm csv - < frames.csv` gives it.
    const Result r = run({"csv", "-"}, testing_support::RunOptions::readingFrom(listPath));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected);
}

TEST_F(TarnTlm, AFailedOutputLeavesTheOldFileAlone) {
    const auto out = dir_ / "keep.csv";
    std::ofstream(out) << "old contents\n";
    // The capture beside it: the user that a run as root falls back to may not be able to
    // enter the source tree.
    const auto capture = dir_ / "a.kss";
    fs::copy_file(kSampleA, capture);
    // Read-only, and open to that user.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
    fs::permissions(capture, fs::perms::others_read, fs::perm_options::add);
    const Result r = run({"csv", "-o", out.string(), capture.string()},
                         testing_support::RunOptions::withoutPrivileges());
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tarn-tlm: " + out.string() + ": Permission denied\n");
    EXPECT_EQ(readFile(out), "old contents\n");
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"a.kss", "keep.csv"})) << "no temporary file stays";
}

TEST_F(TarnTlm, OutputTargetsThatAreNoPlainFile) {
    // A link in the capture's directory to a file elsewhere, a FIFO and a device node of the
    // test's own: the link stays a link and its file is replaced; the others are written into.
    fs::create_directory(dir_ / "kept");
    std::ofstream(dir_ / "kept/real.csv") << "old\r\n";
    fs::create_symlink(dir_ / "kept/real.csv", dir_ / "link.csv");
    const Result linked = run({"csv", "-o", (dir_ / "link.csv").string(), kSampleA});
    EXPECT_EQ(linked.status, 0) << linked.err;
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.csv"));
    EXPECT_EQ(readFile(dir_ / "kept/real.csv"), expectedCsv({kSampleA}, '.'));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "kept"), fs::directory_iterator()), 1);

    const auto device = dir_ / "null";
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        const Result r = run({"csv", "-o", device.string(), kSampleA});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::is_character_file(device)) << "the node is no plain file afterwards";
    }
}

// `-o /dev/stdout` is standard output as the shell opened it: the file behind it is written
// into, never replaced by a new one.
TEST_F(TarnTlm, DevStdoutIsWrittenIntoStandardOutput) {
    const auto log = dir_ / "log.csv";
    std::ofstream(log) << "old\r\n";
    struct stat before {};
    ASSERT_EQ(::stat(log.c_str(), &before), 0);
    const Result r = run({"csv", "-o", "/dev/stdout", kSampleA},
                         testing_support::RunOptions::writingTo(log.string()));
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat after {};
    ASSERT_EQ(::stat(log.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
    EXPECT_EQ(readFile(log), expectedCsv({kSampleA}, '.'));
}

struct UnwritableCase {
    const char* name;
    // Prepares the target in `dir`; returns it, or "" when the case cannot be set up here.
    std::string (*prepare)(const fs::path& dir);
    // The reason after "tarn-tlm: TARGET: "; "TARGET" stands for the target.
    std::string reason;
    bool unprivileged = false;
};

const UnwritableCase kUnwritable[] = {
    {"a folder that does not exist",
     [](const fs::path& dir) { return (dir / "nodir/x.csv").string(); },
     "the folder DIR/nodir does not exist"},
    {"a FIFO that no program reads",
     [](const fs::path& dir) {
         const std::string fifo = (dir / "out.csv").string();
         return ::mkfifo(fifo.c_str(), 0600) == 0 ? fifo : std::string();
     },
     "no program is reading TARGET"},
    {"a name too long", [](const fs::path& dir) { return (dir / std::string(256, 'n')).string(); },
     std::strerror(ENAMETOOLONG)},
    {"another user's link in a shared folder",
     [](const fs::path& dir) {
         fs::create_directory(dir / "shared");
         fs::permissions(dir / "shared", fs::perms::all | fs::perms::sticky_bit);
         const auto link = dir / "shared/out.csv";
         fs::create_symlink(dir / "secret.csv", link);
         return ::geteuid() == 0 && ::lchown(link.c_str(), 65534, 65534) == 0 ? link.string()
                                                                              : std::string();
     },
     "TARGET is a link owned by another user in a shared folder"},
    {"root's file in a sticky folder, for another user",
     [](const fs::path& dir) {
         fs::permissions(dir,
                         fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
         fs::create_directory(dir / "sticky");
         fs::permissions(dir / "sticky", fs::perms::all | fs::perms::sticky_bit);
         const auto file = dir / "sticky/out.csv";
         std::ofstream(file) << "root's\n";
         fs::permissions(file, fs::perms::all);
         return ::geteuid() == 0 ? file.string() : std::string();
     },
     "TARGET belongs to another user, and its folder lets only that user replace it", true},
};

// The output is checked first: a capture that is a FIFO no program writes would hold the run
// for ever, were it decoded first.
TEST_F(TarnTlm, AnOutputThatCannotBeWrittenIsFoundBeforeTheDecode) {
    // Open to the user that a run without privileges takes.
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::others_exec);
    int number = 0;
    for (const UnwritableCase& c : kUnwritable) {
        const fs::path dir = dir_ / std::to_string(++number);
        fs::create_directory(dir);
        fs::permissions(dir, fs::perms::owner_all);
        const std::string target = c.prepare(dir);
        if (target.empty()) {
            continue;
        }
        const std::string capture = (dir / "held.kss").string();
        ASSERT_EQ(::mkfifo(capture.c_str(), 0666), 0);
        testing_support::RunOptions options =
            testing_support::RunOptions::within(std::chrono::seconds(10));
        options.unprivileged = c.unprivileged;
        const auto r =
            testing_support::runProgram(TARN_TLM_PATH, {"csv", "-o", target, capture}, options);
        ASSERT_TRUE(r.started) << c.name << ": " << r.startError;
        EXPECT_TRUE(r.finished) << c.name << ": the capture was opened before the output";
        EXPECT_EQ(r.status, 1) << c.name;
        std::string reason = c.reason;
        for (const auto& [word, text] :
             {std::pair<std::string, std::string>{"TARGET", target}, {"DIR", dir.string()}}) {
            if (const auto at = reason.find(word); at != std::string::npos) {
                reason.replace(at, word.size(), text);
            }
        }
        EXPECT_EQ(r.err, "tarn-tlm: " + target + ": " + reason + "\n") << c.name;
    }
}

// Signals that end `tarn-tlm csv -o` part-way, from its very start until it has written.
TEST_F(TarnTlm, AnInterruptedOutputLeavesNothingButTheTarget) {
    // One capture given many times, so that the run lasts long enough to be interrupted.
    capture::CaptureBuilder c;
    for (int n = 0; n < 2000; ++n) {
        c.frame(capture::binaryTimeStampFrame(1773479525000ULL + 1000ULL * n))
            .cycle("QZ7RA", "CQ", testing_support::kExampleGroups);
    }
    const std::string capture = write("pass.kss", c);
    std::vector<std::string> args{"csv", "-o", (dir_ / "pass.csv").string()};
    args.insert(args.end(), 400, capture);
    const std::string old = "old contents\r\n";
    std::ofstream(dir_ / "pass.csv") << old;
    const Result whole = run(args);
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::string complete = readFile(dir_ / "pass.csv");
    ASSERT_GT(complete.size(), 1000000u);

    int interrupted = 0;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGKILL}) {
        for (const int after : {0, 3, 10, 30, 100}) {
            std::ofstream(dir_ / "pass.csv", std::ios::trunc) << old;
            const auto r = testing_support::runProgram(
                TARN_TLM_PATH, args,
                testing_support::RunOptions::interrupted(signal, std::chrono::milliseconds(after)));
            ASSERT_TRUE(r.started);
            interrupted += r.signal == signal ? 1 : 0;
            const std::string now = readFile(dir_ / "pass.csv");
            EXPECT_TRUE(now == old || now == complete)
                << "signal " << signal << " after " << after << " ms: " << now.size() << " bytes";
            std::set<std::string> names;
            for (const auto& entry : fs::directory_iterator(dir_)) {
                names.insert(entry.path().filename().string());
            }
            EXPECT_EQ(names, (std::set<std::string>{"pass.csv", "pass.kss"}))
                << "signal " << signal << " after " << after << " ms";
        }
    }
    EXPECT_GT(interrupted, 0) << "no run was interrupted: the test would prove nothing";
}

}  // namespace
}  // namespace tarn

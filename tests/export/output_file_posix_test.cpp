// The one writer of output files and what it writes to on POSIX systems: a link is followed
// and stays a link, a device or FIFO is written into, a replaced file keeps its permissions
// and owner, a file open elsewhere is replaced, and nothing but the target is ever left
// behind.

#include "export/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using testing_support::namesIn;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

const std::string kContent = "UTC;new content\r\n";

OutputResult writeContent(const std::string& target) {
    return writeOutputFile(target, {}, [](std::ostream& out) {
        out << kContent;
        return true;
    });
}

struct LinkCase {
    const char* name;
    // Makes the link `logs/out.csv` in `dir`; returns the file it leads to.
    fs::path (*prepare)(const fs::path& dir);
};

const LinkCase kLinkCases[] = {
    {"to a file elsewhere",
     [](const fs::path& dir) {
         writeFile(dir / "kept/real.csv", "old\r\n");
         fs::create_symlink(dir / "kept/real.csv", dir / "logs/out.csv");
         return dir / "kept/real.csv";
     }},
    {"relative, through a second link",
     [](const fs::path& dir) {
         writeFile(dir / "kept/real.csv", "old\r\n");
         fs::create_symlink("../kept/step.csv", dir / "logs/out.csv");
         fs::create_symlink("real.csv", dir / "kept/step.csv");
         return dir / "kept/real.csv";
     }},
    {"to a file not made yet",
     [](const fs::path& dir) {
         fs::create_symlink(dir / "kept/real.csv", dir / "logs/out.csv");
         return dir / "kept/real.csv";
     }},
};

TEST(OutputFile, ALinkIsFollowedAndStaysALink) {
    for (const LinkCase& c : kLinkCases) {
        TempDir dir;
        fs::create_directory(dir.path() / "logs");
        fs::create_directory(dir.path() / "kept");
        const fs::path real = c.prepare(dir.path());
        const std::set<std::string> logsBefore = namesIn(dir.path() / "logs");
        const std::string linkTarget = fs::read_symlink(dir.path() / "logs/out.csv").string();

        const OutputResult result = writeContent(dir / "logs/out.csv");
        EXPECT_EQ(result.outcome, OutputResult::Outcome::Written)
            << c.name << ": " << result.reason;
        EXPECT_TRUE(fs::is_symlink(dir.path() / "logs/out.csv")) << c.name;
        EXPECT_EQ(fs::read_symlink(dir.path() / "logs/out.csv").string(), linkTarget) << c.name;
        EXPECT_EQ(readFile(real), kContent) << c.name;
        EXPECT_EQ(namesIn(dir.path() / "logs"), logsBefore) << c.name;
        std::set<std::string> kept = namesIn(dir.path() / "kept");
        kept.erase("step.csv");
        EXPECT_EQ(kept, std::set<std::string>{"real.csv"}) << c.name << ": nothing else stays";
    }
}

TEST(OutputFile, ALinkToADirectoryIsRefused) {
    TempDir dir;
    fs::create_directory(dir.path() / "folder");
    fs::create_symlink(dir.path() / "folder", dir.path() / "out.csv");
    const OutputResult result = writeContent(dir / "out.csv");
    EXPECT_EQ(result.outcome, OutputResult::Outcome::Failed);
    EXPECT_EQ(result.reason, std::strerror(EISDIR));
    EXPECT_TRUE(fs::is_empty(dir.path() / "folder"));
}

TEST(OutputFile, AFifoIsWrittenIntoAndStaysAFifo) {
    TempDir dir;
    const std::string fifo = dir / "out.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reader at the other end, as `cat out.csv` would be.
    auto read = std::async(std::launch::async, [&fifo] { return readFile(fifo); });
    const OutputResult result = writeContent(fifo);
    EXPECT_EQ(result.outcome, OutputResult::Outcome::Written) << result.reason;
    EXPECT_EQ(read.get(), kContent);
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"out.csv"});
}

TEST(OutputFile, ADeviceIsWrittenIntoAndStaysADevice) {
    TempDir dir;
    const std::string device = dir / "null";
    // The numbers of /dev/null, made in the test's own directory.
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "no device node can be made here: " << std::strerror(errno);
    }
    const OutputResult result = writeContent(device);
    if (result.outcome == OutputResult::Outcome::Failed &&
        (result.reason == std::strerror(EACCES) || result.reason == std::strerror(EPERM))) {
        GTEST_SKIP() << "devices cannot be opened on this file system: " << result.reason;
    }
    EXPECT_EQ(result.outcome, OutputResult::Outcome::Written) << result.reason;
    EXPECT_TRUE(fs::is_character_file(device));
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"null"});
}

TEST(OutputFile, AReplacedFileKeepsItsPermissionsAndOwner) {
    TempDir dir;
    const std::string target = dir / "out.csv";
    writeFile(target, "old\r\n");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    constexpr uid_t kNobody = 65534;
    if (root) {
        ASSERT_EQ(::chown(target.c_str(), kNobody, kNobody), 0);
    }
    const OutputResult result = writeContent(target);
    ASSERT_EQ(result.outcome, OutputResult::Outcome::Written) << result.reason;
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(status.st_uid, kNobody);
        EXPECT_EQ(status.st_gid, kNobody);
    }
    EXPECT_EQ(readFile(target), kContent);
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"out.csv"});
}

// A program that reads the old file meanwhile goes on reading the old content; the name leads
// to the new one. (Windows refuses instead: files_windows_test.cpp.)
TEST(OutputFile, AFileOpenForReadingElsewhereIsReplaced) {
    TempDir dir;
    const std::string target = dir / "out.csv";
    writeFile(target, "old\r\n");
    std::ifstream reader(target, std::ios::binary);
    ASSERT_TRUE(reader.is_open());
    const OutputResult result = writeContent(target);
    EXPECT_EQ(result.outcome, OutputResult::Outcome::Written) << result.reason;
    EXPECT_EQ(readFile(target), kContent);
    std::string line;
    std::getline(reader, line);
    EXPECT_EQ(line, "old\r");
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"out.csv"});
}

}  // namespace
}  // namespace tarn

// The one writer of output files and what it writes to on POSIX systems: a link is followed
// and stays a link, a device or FIFO is written into, a replaced file keeps its permissions
// and owner, a file open elsewhere is replaced, and nothing but the target is ever left
// behind.

#include "export/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/output_file_writes.h"
#include "tests/support/temp_dir.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using testing_support::kOutputContent;
using testing_support::namesIn;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeContent;
using testing_support::writeFile;
using testing_support::writeWithoutHanging;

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
        EXPECT_EQ(readFile(real), kOutputContent) << c.name;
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
    // The reader at the other end, as `cat out.csv` would be, there before the writer.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ::fcntl(reader, F_SETFL, 0);
    // A writer of the test's own until the export has written, so that the reader does not see
    // the end of the FIFO before the export opens it.
    const int holder = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    auto read = std::async(std::launch::async, [reader] {
        std::string text;
        char buffer[256];
        for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(reader);
        return text;
    });
    const OutputResult result = writeContent(fifo);
    ::close(holder);
    EXPECT_EQ(result.outcome, OutputResult::Outcome::Written) << result.reason;
    EXPECT_EQ(read.get(), kOutputContent);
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
    EXPECT_EQ(readFile(target), kOutputContent);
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
    EXPECT_EQ(readFile(target), kOutputContent);
    std::string line;
    std::getline(reader, line);
    EXPECT_EQ(line, "old\r");
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"out.csv"});
}

TEST(OutputFile, AFifoWithoutAReaderIsNotWaitedFor) {
    TempDir dir;
    const std::string fifo = dir / "out.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const OutputResult result = writeWithoutHanging(fifo);
    EXPECT_EQ(result.outcome, OutputResult::Outcome::Failed);
    EXPECT_EQ(result.reason, "no program is reading " + fifo);
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// The names of an open descriptor write into it, at its own offset (appending when it was
// opened so), never into a new file put in place of the file behind it.
TEST(OutputFile, ADescriptorsNameIsWrittenIntoTheDescriptor) {
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        TempDir dir;
        const std::string log = dir / "log.csv";
        writeFile(log, "old\r\n");
        struct stat before {};
        ASSERT_EQ(::stat(log.c_str(), &before), 0);
        const int descriptor = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(descriptor, 0);
        const std::string name = prefix + std::to_string(descriptor);
        EXPECT_EQ(checkOutputTarget(name, {}), std::nullopt) << name;
        const OutputResult result = writeContent(name);
        ::close(descriptor);
        EXPECT_EQ(result.outcome, OutputResult::Outcome::Written) << name << ": " << result.reason;
        EXPECT_EQ(readFile(log), "old\r\n" + kOutputContent) << name;
        struct stat after {};
        ASSERT_EQ(::stat(log.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << name << ": the same file, not a new one";
        EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"log.csv"}) << name;
    }
}

TEST(OutputFile, StandardOutputsNameIsWrittenIntoStandardOutput) {
    TempDir dir;
    const std::string log = dir / "log.csv";
    writeFile(log, "old\r\n");
    const auto outcome = testing_support::inChild({}, [&log] {
        const int appending = ::open(log.c_str(), O_WRONLY | O_APPEND);
        if (appending < 0 || ::dup2(appending, 1) != 1) {
            return std::string("no standard output");
        }
        return writeContent("/dev/stdout").reason;
    });
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, "");
    EXPECT_EQ(readFile(log), "old\r\n" + kOutputContent);
}

// The bytes of a POSIX access ACL as the kernel keeps them in system.posix_acl_access: a
// version, then tag, permissions and id of each entry, little-endian, in the order of tags.
struct AclEntry {
    std::uint16_t tag;  // 1 owner, 2 a user, 4 owning group, 8 a group, 16 mask, 32 others
    std::uint16_t permissions;
    std::uint32_t id;
};
std::string aclBytes(std::initializer_list<AclEntry> entries) {
    std::string bytes;
    const auto put = [&bytes](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            bytes.push_back(static_cast<char>(value >> (8 * i)));
        }
    };
    put(2, 4);
    for (const AclEntry& e : entries) {
        put(e.tag, 2);
        put(e.permissions, 2);
        put(e.id, 4);
    }
    return bytes;
}
constexpr std::uint32_t kNoId = 0xFFFFFFFF;

std::optional<std::string> attribute(const std::string& path, const char* name) {
    char value[1024];
    const ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
    if (size < 0) {
        return std::nullopt;
    }
    return std::string(value, static_cast<std::size_t>(size));
}

bool setAttribute(const std::string& path, const char* name, const std::string& value) {
    return ::setxattr(path.c_str(), name, value.data(), value.size(), 0) == 0;
}

TEST(OutputFile, AReplacedFileKeepsItsAttributesAndAcl) {
    TempDir dir;
    const std::string target = dir / "out.csv";
    writeFile(target, "old\r\n");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    // nobody may read and write, through a mask that lets named entries only read.
    const std::string acl =
        aclBytes({{1, 6, kNoId}, {2, 6, 65534}, {4, 4, kNoId}, {16, 4, kNoId}, {32, 0, kNoId}});
    if (!setAttribute(target, "user.tarn.station", "DK0TU") ||
        !setAttribute(target, "system.posix_acl_access", acl)) {
        GTEST_SKIP() << "no extended attributes or ACLs here: " << std::strerror(errno);
    }
    const OutputResult result = writeContent(target);
    ASSERT_EQ(result.outcome, OutputResult::Outcome::Written) << result.reason;
    EXPECT_EQ(readFile(target), kOutputContent);
    EXPECT_EQ(attribute(target, "user.tarn.station"), "DK0TU");
    EXPECT_EQ(attribute(target, "system.posix_acl_access"), acl);
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

// A folder's default ACL is for new files: a file replaced there keeps its own rights, and
// the group entry of the default does not get the old file's group bits through the mask.
TEST(OutputFile, AFolderDefaultAclDoesNotWidenAReplacedFile) {
    TempDir dir;
    const std::string folder = dir / "shared";
    fs::create_directory(folder);
    const std::string target = folder + "/out.csv";
    writeFile(target, "old\r\n");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const std::string inherited =
        aclBytes({{1, 7, kNoId}, {4, 7, kNoId}, {8, 7, 65534}, {16, 7, kNoId}, {32, 5, kNoId}});
    if (!setAttribute(folder, "system.posix_acl_default", inherited)) {
        GTEST_SKIP() << "no ACLs here: " << std::strerror(errno);
    }
    const OutputResult result = writeContent(target);
    ASSERT_EQ(result.outcome, OutputResult::Outcome::Written) << result.reason;
    EXPECT_EQ(attribute(target, "system.posix_acl_access"), std::nullopt);
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST(OutputFile, AFileWithHardLinksKeepsThem) {
    TempDir dir;
    const std::string target = dir / "out.csv";
    const std::string second = dir / "copy/kept.csv";
    fs::create_directory(dir / "copy");
    writeFile(target, std::string(100000, 'x'));
    ASSERT_EQ(::link(target.c_str(), second.c_str()), 0);
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);
    const OutputResult result = writeContent(target);
    ASSERT_EQ(result.outcome, OutputResult::Outcome::Written) << result.reason;
    EXPECT_EQ(readFile(target), kOutputContent);
    EXPECT_EQ(readFile(second), kOutputContent);
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"copy", "out.csv"}));
}

// A name of `length` bytes in all, its last part `lastPart` bytes, in folders of at most 200
// bytes below `dir`.
std::string longName(const TempDir& dir, std::size_t length, std::size_t lastPart) {
    std::string path = dir.path().string();
    std::size_t rest = length - path.size() - 1 - lastPart;
    while (rest > 0) {
        std::size_t part = std::min<std::size_t>(200, rest - 1);
        if (rest - (part + 1) == 1) {
            --part;
        }
        path += "/" + std::string(part, 'd');
        fs::create_directory(path);
        rest -= part + 1;
    }
    return path + "/" + std::string(lastPart - 4, 'n') + ".csv";
}

TEST(OutputFile, LongNamesGetShorterTemporaryNames) {
    struct Case {
        std::size_t length;
        std::size_t lastPart;
    };
    for (const Case c : {Case{4088, 40}, Case{4095, 40}, Case{4095, 255}, Case{600, 255}}) {
        TempDir dir;
        const std::string target = longName(dir, c.length, c.lastPart);
        ASSERT_EQ(target.size(), c.length);
        for (const bool exists : {false, true}) {
            EXPECT_EQ(checkOutputTarget(target, {}), std::nullopt) << c.length;
            const OutputResult result = writeContent(target);
            EXPECT_EQ(result.outcome, OutputResult::Outcome::Written)
                << c.length << " bytes, " << c.lastPart << (exists ? ", replaced: " : ": ")
                << result.reason;
            std::ifstream in(target, std::ios::binary);
            EXPECT_TRUE(in.is_open()) << c.length;
        }
    }
}

struct RefusalCase {
    const char* name;
    // Prepares the test directory; returns the target.
    std::string (*prepare)(const TempDir& dir);
    // The reason, in which "DIR" stands for the test directory.
    std::string reason;
};

const RefusalCase kRefusals[] = {
    {"a folder that does not exist", [](const TempDir& dir) { return dir / "nodir/x.csv"; },
     "the folder DIR/nodir does not exist"},
    {"a link into a folder that does not exist",
     [](const TempDir& dir) {
         fs::create_symlink(dir / "nodir/real.csv", dir.path() / "x.csv");
         return dir / "x.csv";
     },
     "the folder DIR/nodir does not exist"},
    {"a name too long", [](const TempDir& dir) { return dir / std::string(256, 'n'); },
     std::strerror(ENAMETOOLONG)},
};

std::string withDir(std::string text, const TempDir& dir) {
    const auto at = text.find("DIR");
    return at == std::string::npos ? text : text.replace(at, 3, dir.path().string());
}

TEST(OutputFile, TheReasonPointsAtTheCause) {
    for (const RefusalCase& c : kRefusals) {
        TempDir dir;
        const std::string target = c.prepare(dir);
        const std::set<std::string> before = namesIn(dir.path());
        EXPECT_EQ(checkOutputTarget(target, {}), withDir(c.reason, dir)) << c.name;
        const OutputResult result = writeContent(target);
        EXPECT_EQ(result.outcome, OutputResult::Outcome::Failed) << c.name;
        EXPECT_EQ(result.reason, withDir(c.reason, dir)) << c.name;
        EXPECT_EQ(namesIn(dir.path()), before) << c.name;
    }
}

// A user other than root may not replace another user's file in a sticky folder, nor write
// in a folder that is not theirs: the check finds both before anything is produced.
TEST(OutputFile, WhatCannotBeReplacedIsFoundBeforehand) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to hand the folders to another user";
    }
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const std::string sticky = dir / "sticky";
    fs::create_directory(sticky);
    ::chmod(sticky.c_str(), 01777);
    writeFile(sticky + "/root.csv", "root's\n");
    ::chmod((sticky + "/root.csv").c_str(), 0666);
    const std::string readOnly = dir / "readonly";
    fs::create_directory(readOnly);
    ::chmod(readOnly.c_str(), 0755);
    const auto outcome = testing_support::inChild(
        testing_support::ChildLimits::withoutPrivileges(), [&sticky, &readOnly] {
            const auto first = checkOutputTarget(sticky + "/root.csv", {});
            const auto second = checkOutputTarget(readOnly + "/x.csv", {});
            return first.value_or("-") + "\n" + second.value_or("-");
        });
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, sticky +
                            "/root.csv belongs to another user, and its folder lets only "
                            "that user replace it\n" +
                            std::strerror(EACCES));
    EXPECT_EQ(readFile(sticky + "/root.csv"), "root's\n");
}

}  // namespace
}  // namespace tarn

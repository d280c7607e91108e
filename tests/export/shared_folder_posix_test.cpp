// What the output writer does in a shared folder, a sticky one that everyone may write such as
// /tmp: a link, FIFO or file that another user planted there at the target's name is refused
// before anything is written, as the kernel's protection of such folders would refuse it,
// whether that protection is switched on or not; links elsewhere are followed as before.
//
// The planted names belong to "nobody"; the tests need root to give them to it, and set
// fs.protected_symlinks for each variant where the machine lets them (it is restored after).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "export/output_file.h"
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

constexpr uid_t kNobody = 65534;
constexpr const char* kProtectedSymlinks = "/proc/sys/fs/protected_symlinks";

// Sets the kernel's protection of links in shared folders for the test's time, if it may.
class ProtectedSymlinks {
public:
    explicit ProtectedSymlinks(const std::string& value) : before_(readFile(kProtectedSymlinks)) {
        set_ = !before_.empty() && write(value) && readFile(kProtectedSymlinks) == value + "\n";
    }
    ~ProtectedSymlinks() {
        if (!before_.empty()) {
            write(before_);
        }
    }
    ProtectedSymlinks(const ProtectedSymlinks&) = delete;
    ProtectedSymlinks& operator=(const ProtectedSymlinks&) = delete;

    bool set() const { return set_; }

private:
    static bool write(const std::string& value) {
        std::ofstream out(kProtectedSymlinks);
        out << value;
        out.flush();
        return out.good();
    }

    std::string before_;
    bool set_ = false;
};

// The directory of a test: `shared` is sticky and world-writable, as /tmp is, owned by
// `sharedOwner`; `private` is root's alone and holds `private/secret.csv`; `own` is a folder
// of root's that others may only read.
struct Folders {
    TempDir base;
    std::string shared = base / "shared";
    std::string secret = base / "private/secret.csv";
    std::string own = base / "own";

    explicit Folders(uid_t sharedOwner = 0) {
        fs::create_directory(shared);
        ::chown(shared.c_str(), sharedOwner, sharedOwner);
        ::chmod(shared.c_str(), 01777);
        fs::create_directory(base / "private");
        writeFile(secret, "secret\n");
        ::chmod(secret.c_str(), 0600);
        fs::create_directory(own);
        ::chmod(own.c_str(), 0755);
    }
};

// A link at `link` to `to`, owned by `owner`.
void plantLink(const std::string& to, const std::string& link, uid_t owner) {
    fs::create_symlink(to, link);
    ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0);
}

class SharedFolder : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "only root can give the planted names to another user";
        }
        protection_.emplace(GetParam());
        if (std::string(GetParam()) == "0" && !protection_->set()) {
            GTEST_SKIP() << "fs.protected_symlinks cannot be switched off here";
        }
    }

    std::optional<ProtectedSymlinks> protection_;
};

struct RefusedCase {
    const char* name;
    // Plants the name `evil.csv` in the shared folder.
    void (*plant)(const Folders& f, const std::string& evil);
    const char* kind;  // "link", "FIFO" or "file"
};

const RefusedCase kRefused[] = {
    {"a link to root's file",
     [](const Folders& f, const std::string& evil) { plantLink(f.secret, evil, kNobody); }, "link"},
    {"a dangling link into root's folder",
     [](const Folders& f, const std::string& evil) {
         plantLink(f.base / "private/made.csv", evil, kNobody);
     },
     "link"},
    {"a FIFO",
     [](const Folders&, const std::string& evil) {
         ASSERT_EQ(::mkfifo(evil.c_str(), 0666), 0);
         ASSERT_EQ(::chown(evil.c_str(), kNobody, kNobody), 0);
     },
     "FIFO"},
    {"a file",
     [](const Folders&, const std::string& evil) {
         writeFile(evil, "planted\n");
         ::chmod(evil.c_str(), 0666);
         ASSERT_EQ(::chown(evil.c_str(), kNobody, kNobody), 0);
     },
     "file"},
};

TEST_P(SharedFolder, WhatAnotherUserPlantedIsRefusedAndNothingChanges) {
    for (const RefusedCase& c : kRefused) {
        Folders f;
        const std::string evil = f.shared + "/evil.csv";
        c.plant(f, evil);
        const std::set<std::string> privateBefore = namesIn(f.base / "private");
        const std::string plantedBefore =
            fs::is_regular_file(fs::symlink_status(evil)) ? readFile(evil) : "";

        EXPECT_EQ(checkOutputTarget(evil, {}),
                  evil + " is a " + c.kind + " owned by another user in a shared folder")
            << c.name;
        const OutputResult result = writeWithoutHanging(evil);
        EXPECT_EQ(result.outcome, OutputResult::Outcome::Failed) << c.name;
        EXPECT_EQ(result.reason,
                  evil + " is a " + c.kind + " owned by another user in a shared folder")
            << c.name;
        EXPECT_EQ(readFile(f.secret), "secret\n") << c.name;
        EXPECT_EQ(namesIn(f.base / "private"), privateBefore) << c.name;
        EXPECT_EQ(namesIn(f.shared), std::set<std::string>{"evil.csv"}) << c.name;
        if (!plantedBefore.empty()) {
            EXPECT_EQ(readFile(evil), plantedBefore) << c.name;
        }
    }
}

struct FollowedCase {
    const char* name;
    uid_t sharedOwner;
    // Makes the link `out.csv`; returns its path.
    std::string (*plant)(const Folders& f);
};

const FollowedCase kFollowed[] = {
    {"root's own link in the shared folder", 0,
     [](const Folders& f) {
         const std::string link = f.shared + "/out.csv";
         plantLink(f.secret, link, 0);
         return link;
     }},
    {"a link of the shared folder's owner", kNobody,
     [](const Folders& f) {
         const std::string link = f.shared + "/out.csv";
         plantLink(f.secret, link, kNobody);
         return link;
     }},
    {"another user's link in root's own folder", 0,
     [](const Folders& f) {
         const std::string link = f.own + "/out.csv";
         plantLink(f.secret, link, kNobody);
         return link;
     }},
};

TEST_P(SharedFolder, OtherLinksAreFollowedAndStayLinks) {
    for (const FollowedCase& c : kFollowed) {
        Folders f(c.sharedOwner);
        const std::string link = c.plant(f);
        EXPECT_EQ(checkOutputTarget(link, {}), std::nullopt) << c.name;
        const OutputResult result = writeContent(link);
        EXPECT_EQ(result.outcome, OutputResult::Outcome::Written)
            << c.name << ": " << result.reason;
        EXPECT_TRUE(fs::is_symlink(link)) << c.name;
        EXPECT_EQ(readFile(f.secret), kOutputContent) << c.name;
        EXPECT_EQ(namesIn(f.base / "private"), std::set<std::string>{"secret.csv"}) << c.name;
    }
}

// A file of root's own in the shared folder that has a second name elsewhere is replaced, not
// written over: anyone may have made that second name, and writing in place would change it.
TEST_P(SharedFolder, AHardLinkThereIsReplacedNotWrittenThrough) {
    Folders f;
    const std::string there = f.shared + "/out.csv";
    ASSERT_EQ(::link(f.secret.c_str(), there.c_str()), 0);
    const OutputResult result = writeContent(there);
    EXPECT_EQ(result.outcome, OutputResult::Outcome::Written) << result.reason;
    EXPECT_EQ(readFile(there), kOutputContent);
    EXPECT_EQ(readFile(f.secret), "secret\n");
}

INSTANTIATE_TEST_SUITE_P(ProtectedSymlinks, SharedFolder, testing::Values("1", "0"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "1" ? "On" : "Off";
                         });

}  // namespace
}  // namespace tarn

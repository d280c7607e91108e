// The settings file with what only POSIX systems have: names that tell case apart, a FIFO
// named conf.ini, and a program directory that a child process of the test, without the
// rights that ignore permissions, may not write to.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "settings/settings_file.h"
#include "tests/settings/settings_file_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace tarn {
namespace {

using testing_support::ChildLimits;
using testing_support::inChild;
using testing_support::SettingsFile;
using testing_support::writeFile;

// Windows file names do not tell case apart: CONF.INI is conf.ini there.
TEST_F(SettingsFile, OnlyTheExactNameCounts) {
    writeFile(dir_ / "CONF.INI", "SCREENSHOT=no");
    EXPECT_EQ(load(), defaults());
}

TEST_F(SettingsFile, ADirectoryOrFifoNamedConfIniGivesTheDefaultsWithoutWaiting) {
    std::filesystem::create_directory(conf());
    EXPECT_EQ(load(), defaults());
    std::filesystem::remove(conf());
    ASSERT_EQ(::mkfifo(conf().c_str(), 0600), 0);
    EXPECT_EQ(load(), defaults());
}

struct ReadOnlyCase {
    const char* name;
    const char* confIni;  // nullptr: no conf.ini
    ImagePath imagePath;
};

void PrintTo(const ReadOnlyCase& c, std::ostream* out) {
    *out << c.name;
}

class ReadOnlyProgramDirectory : public SettingsFile,
                                 public testing::WithParamInterface<ReadOnlyCase> {};

// In a child without the rights that ignore permissions: as root, the directory would be
// writable, and rightly so.
TEST_P(ReadOnlyProgramDirectory, PicturesGoToTheUsersPicturesUnlessConfIniSaysWhere) {
    const ReadOnlyCase& c = GetParam();
    if (c.confIni != nullptr) {
        writeFile(conf(), c.confIni);
    }
    namespace fs = std::filesystem;
    fs::permissions(dir_.path(), fs::perms::owner_read | fs::perms::owner_exec |
                                     fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    const auto prefix = inChild(ChildLimits::withoutPrivileges(), [&] {
        if (::access(dir_.path().c_str(), W_OK) == 0) {
            return std::string("still writable");
        }
        const ImagePath imagePath = load().imagePath;
        return imagePath.prefix + (imagePath.createFolder ? " (created by the first picture)" : "");
    });
    if (!prefix || *prefix == "still writable") {
        GTEST_SKIP() << "no process without the rights that ignore permissions could be made";
    }
    EXPECT_EQ(*prefix, c.imagePath.prefix +
                           (c.imagePath.createFolder ? " (created by the first picture)" : ""));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ReadOnlyProgramDirectory,
    testing::Values(ReadOnlyCase{"NoFile", nullptr, {"/home/u/Pictures/TARN-6/", true}},
                    ReadOnlyCase{
                        "NoImagePath", "SCREENSHOT=yes\n", {"/home/u/Pictures/TARN-6/", true}},
                    ReadOnlyCase{"ImagePathWins", "IMAGE_PATH=/x/\n", {"/x/", false}},
                    ReadOnlyCase{"ImagePathOfTheDefaultFolderIsNotCreated",
                                 "IMAGE_PATH=/home/u/Pictures/TARN-6/\n",
                                 {"/home/u/Pictures/TARN-6/", false}}),
    [](const testing::TestParamInfo<ReadOnlyCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarn

/*
 * Checks how the text of a settings file becomes the settings the program uses, in two stages. A
 * table of texts goes through parseSettings, which reports only what the text sets and leaves the
 * rest absent. The tests on a real directory go through loadSettings, where whatever conf.ini does
 * not set keeps its default. The default picture directory, built from the program directory, is
 * checked on its own.
 */
#include "files/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/files/temp_dir.h"

namespace tarn {
namespace {

using testing_support::TempDir;
using testing_support::writeFile;

// An empty `found` means that no line of the text set anything, which differs from a key set to an
// empty value.
struct LineCase {
    const char* name;
    std::string text;
    SettingsFound found;
};

// Names the case in test names and messages; the bytes of the struct say nothing.
void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.name;
}

// The screenshot answer has three states. A line with the key gives true for "yes" in any case and
// false for every other value tried here, such as "y", "yes" with a tab after it, or nothing; {}
// means no such line was read.
const std::optional<bool> kShown = true;
const std::optional<bool> kHidden = false;

class SettingsLines : public testing::TestWithParam<LineCase> {};

TEST_P(SettingsLines, Parse) {
    EXPECT_EQ(parseSettings(GetParam().text), GetParam().found);
}

// Later lines win and only spaces are trimmed. In MixedLineEnds, /a/ gives way to /b/, then the LF
// CR pair ends the "no" line and an empty one, and the last line turns no into yes. Names must be
// unique and hold only letters, digits or underscores, as GoogleTest builds test names from them.
// A hex escape swallows any hex digits after it, so text starting with one needs a new literal
// after \xBF.
INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsLines,
    testing::Values(
        LineCase{"EmptyText", "", {}},
        LineCase{"LowerCaseKeyAndSpacesAroundEquals", "screenshot = yes", {{}, kShown}},
        LineCase{"No", "screenshot=no", {{}, kHidden}},
        LineCase{"EmptyValue", "screenshot=", {{}, kHidden}},
        LineCase{"Y", "screenshot=y", {{}, kHidden}},
        LineCase{"YesInMixedCase", "SCREENSHOT=YeS\r\n", {{}, kShown}},
        LineCase{"TabIsNotTrimmed", "SCREENSHOT=yes\t", {{}, kHidden}},
        LineCase{"TabBeforeKey", "\tSCREENSHOT=no", {}},
        LineCase{"ImagePathKeepsItsCaseLosesTrailingSpaces",
                 "image_path = /home/User/Shots/   ",
                 {"/home/User/Shots/", {}}},
        LineCase{"ImagePathWithoutFinalSlashIsUsedAsItIs", "IMAGE_PATH=/shots", {"/shots", {}}},
        LineCase{"EmptyImagePath", "IMAGE_PATH=", {"", {}}},
        LineCase{"FirstEqualsSplits", "IMAGE_PATH=/a=b/", {"/a=b/", {}}},
        LineCase{"Comment", "# IMAGE_PATH=/x/", {}},
        LineCase{"SpaceBeforeHashIsNoComment", " # IMAGE_PATH=/x/", {}},
        LineCase{"EmptyKey", "=yes\r\nSCREENSHOT=no", {{}, kHidden}},
        LineCase{"LineWithoutEqualsIsSkipped", "SCREENSHOT\r\nIMAGE_PATH=/x/", {"/x/", {}}},
        LineCase{"UnknownKey", "PICTURES=/x/\r\nSCREEN SHOT=no", {}},
        LineCase{"LaterImagePathWins", "IMAGE_PATH=/a/\r\nIMAGE_PATH=/b/\r\n", {"/b/", {}}},
        LineCase{"LaterScreenshotWins", "SCREENSHOT = yes\r\nscreenshot=no", {{}, kHidden}},
        LineCase{
            "CarriageReturnAloneEndsALine", "IMAGE_PATH=/a/\rSCREENSHOT=no\r", {"/a/", kHidden}},
        LineCase{"EmptyLinesAreSkipped",
                 "\r\n\r\nIMAGE_PATH=/a/\r\n\r\n\rSCREENSHOT=YES",
                 {"/a/", kShown}},
        LineCase{"LineFeedAloneEndsALine", "IMAGE_PATH=/a/\nSCREENSHOT=no\n", {"/a/", kHidden}},
        LineCase{"LineFeedsAloneAfterAComment",
                 "# settings\nIMAGE_PATH=/a/\nSCREENSHOT=no",
                 {"/a/", kHidden}},
        LineCase{"CarriageReturnLineFeedThenLineFeed",
                 "IMAGE_PATH=/a/\r\n\nSCREENSHOT=no",
                 {"/a/", kHidden}},
        LineCase{"MixedLineEnds",
                 "# mixed\r\nIMAGE_PATH=/a/\nimage_path=/b/\rSCREENSHOT=no\n\rscreenshot=yes",
                 {"/b/", kShown}},
        LineCase{"LineFeedThenCarriageReturnIsTwoLineEnds",
                 "IMAGE_PATH=/a/\n\rSCREENSHOT=no",
                 {"/a/", kHidden}},
        LineCase{"ValueEndsAtALineFeed", "IMAGE_PATH=/a b/  \n", {"/a b/", {}}},
        LineCase{"ByteOrderMarkIsSkipped", "\xEF\xBB\xBFSCREENSHOT=no\n", {{}, kHidden}},
        LineCase{"ByteOrderMarkAloneIsAnEmptyText", "\xEF\xBB\xBF", {}},
        LineCase{"ByteOrderMarkThenAComment",
                 "\xEF\xBB\xBF# IMAGE_PATH=/x/\r\nSCREENSHOT=no",
                 {{}, kHidden}},
        LineCase{"OnlyTheFirstByteOrderMarkIsSkipped", "\xEF\xBB\xBF\xEF\xBB\xBFSCREENSHOT=no", {}},
        LineCase{"ByteOrderMarkAfterTheStartBelongsToTheLine",
                 "SCREENSHOT=no\n\xEF\xBB\xBFSCREENSHOT=yes\n"
                 "\xEF\xBB\xBF#\nIMAGE_PATH=\xEF\xBB\xBF/a/",
                 {"\xEF\xBB\xBF/a/", kHidden}}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// A slash is added only where none ends the path, and an empty directory stays empty, as "/" would
// mean the root.
TEST(SettingsDefaults, ProgramDirectoryAndOneSlash) {
    EXPECT_EQ(defaultImagePath("/opt/tarn6"), "/opt/tarn6/");
    EXPECT_EQ(defaultImagePath("/opt/tarn6/"), "/opt/tarn6/");
    EXPECT_EQ(defaultImagePath("/"), "/");
    EXPECT_EQ(defaultImagePath(""), "");
}

class SettingsFile : public testing::Test {
protected:
    TempDir dir_;
    std::string conf() const { return dir_ / "conf.ini"; }
    // Spelled out without defaultImagePath, so that a mistake there shows up in the comparison.
    Settings defaults() const { return {dir_.path().string() + "/", true}; }
};

TEST_F(SettingsFile, NoFileGivesTheDefaults) {
    EXPECT_EQ(loadSettings(dir_.path().string()), defaults());
}

TEST_F(SettingsFile, TheFileOverridesTheDefaults) {
    writeFile(conf(), "# pictures\r\nIMAGE_PATH=/home/user/Shots/\r\nSCREENSHOT=no\r\n");
    EXPECT_EQ(loadSettings(dir_.path().string()), (Settings{"/home/user/Shots/", false}));
}

TEST_F(SettingsFile, AFileWithoutScreenshotLeavesTheButton) {
    writeFile(conf(), "IMAGE_PATH=/x/");
    EXPECT_EQ(loadSettings(dir_.path().string()), (Settings{"/x/", true}));
}

// Needs a file system that tells upper from lower case.
TEST_F(SettingsFile, OnlyTheExactNameCounts) {
    writeFile(dir_ / "CONF.INI", "SCREENSHOT=no");
    EXPECT_EQ(loadSettings(dir_.path().string()), defaults());
}

TEST_F(SettingsFile, ADirectoryOrFifoNamedConfIniGivesTheDefaultsWithoutWaiting) {
    std::filesystem::create_directory(conf());
    EXPECT_EQ(loadSettings(dir_.path().string()), defaults());
    // The name must be free again, or mkfifo fails with EEXIST.
    std::filesystem::remove(conf());
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here. The
    // assertion stops the test if no FIFO was made, since the defaults would then come back merely
    // because the file is absent.
    ASSERT_EQ(::mkfifo(conf().c_str(), 0600), 0);
    EXPECT_EQ(loadSettings(dir_.path().string()), defaults());
}

TEST_F(SettingsFile, AnEmptyProgramDirectoryReadsNoFile) {
    const auto previous = std::filesystem::current_path();
    // With conf.ini in the working directory, a lookup by bare name would find it and turn the
    // button off.
    std::filesystem::current_path(dir_.path());
    writeFile(conf(), "SCREENSHOT=no");
    const Settings settings = loadSettings("");
    // The working directory belongs to the whole process, so it is put back before the result is
    // checked.
    std::filesystem::current_path(previous);
    EXPECT_EQ(settings, (Settings{"", true}));
}

}  // namespace
}  // namespace tarn

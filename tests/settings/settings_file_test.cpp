/*
 * Tests the settings at three levels: parsing of conf.ini text, the default picture path, and
 * loading from a real file. The parser tests compare what the text alone sets, where an absent key
 * stays distinct from an empty value. The SettingsFile tests write conf.ini into a temporary
 * program directory and call load(), which lays the file's values over the defaults. Tests that
 * change the working directory or an environment variable put it back, since both belong to the
 * whole process.
 */
#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <filesystem>

#include "settings/data_directory.h"
#include "tests/settings/settings_file_fixture.h"
#include "tests/support/temp_dir.h"

namespace tarn {
namespace {

using testing_support::kPictures;
using testing_support::SettingsFile;
using testing_support::TempDir;
using testing_support::writeFile;

struct LineCase {
    // Also becomes the last part of the test's name, so it must be unique among the cases and hold
    // only letters, digits or underscores.
    const char* name;
    // A std::string and not a char pointer, because some cases hold NUL bytes. Those are built
    // with an explicit length, which has to be recounted when the text changes.
    std::string text;
    // In order: image path, screenshot, server, record path and the refusal message. {} or nullopt
    // means that the text did not set the value, while "" means that its key was there with an
    // empty value.
    SettingsFound found;
};

// Names the case in test names and messages; the bytes of the struct say nothing.
void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.name;
}

const std::optional<bool> kShown = true;
// In the cases below a SCREENSHOT line that says anything but yes, in whatever case, gives this
// and not an unset value: "screenshot=", "screenshot=y" and "yes" followed by a tab all hide.
const std::optional<bool> kHidden = false;

class SettingsLines : public testing::TestWithParam<LineCase> {};

// Compares the whole result, so a case also fails when its text sets something that it should not.
TEST_P(SettingsLines, Parse) {
    EXPECT_EQ(parseSettings(GetParam().text), GetParam().found);
}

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
                 {"\xEF\xBB\xBF/a/", kHidden}},
        LineCase{"KissServer",
                 "kiss_server = tnc.local:8001 ",
                 {{}, {}, ServerAddress{"tnc.local", 8001}}},
        LineCase{"KissServerIPv6", "KISS_SERVER=[::1]:8002", {{}, {}, ServerAddress{"::1", 8002}}},
        LineCase{"KissServerWithoutPortIsSkipped",
                 "KISS_SERVER=tnc:8001\nKISS_SERVER=tnc\nKISS_SERVER=tnc:0",
                 {{}, {}, ServerAddress{"tnc", 8001}}},
        LineCase{"RecordPathKeepsItsCase",
                 "record_path = /home/User/Passes ",
                 {{}, {}, std::nullopt, "/home/User/Passes"}},
        LineCase{"EmptyRecordPath", "RECORD_PATH=", {{}, {}, std::nullopt, ""}},
        // A path cut at a NUL byte would put the pictures somewhere else: the line is refused
        // with its number, and an earlier IMAGE_PATH does not take its place.
        LineCase{
            "NulInImagePathIsRefused",
            std::string("SCREENSHOT=yes\r\n\nIMAGE_PATH=/a/\r\nIMAGE_PATH=/shots\0/x/\r\n", 56),
            {std::nullopt, kShown, std::nullopt, std::nullopt,
             "conf.ini line 4: IMAGE_PATH holds a NUL byte"}},
        LineCase{"LaterImagePathAfterANulWins",
                 std::string("IMAGE_PATH=\0\rIMAGE_PATH=/b/", 27),
                 {"/b/", {}}}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

struct DefaultCase {
    const char* programDirectory;
    bool programDirectoryWritable;
    const char* picturesLocation;
    // The flag after the prefix is createFolder. It is true just for the folder inside the user's
    // pictures, which the first picture has to create.
    ImagePath imagePath;
};

TEST(SettingsDefaults, ProgramDirectoryWhenWritableElseTheUsersPictures) {
    // The prefix gets a final slash only where one is lacking, so "/opt/tarn6" and "/opt/tarn6/"
    // give the same result. An empty program directory stays empty: adding a slash would turn it
    // into the root directory.
    const DefaultCase cases[] = {
        {"/opt/tarn6", true, "/home/u/Pictures", {"/opt/tarn6/", false}},
        {"/opt/tarn6/", true, "/home/u/Pictures", {"/opt/tarn6/", false}},
        {"/", true, "/home/u/Pictures", {"/", false}},
        {"", true, "/home/u/Pictures", {"", false}},
        {"/usr/lib/tarn6-decoder", false, "/home/u/Pictures", {"/home/u/Pictures/TARN-6/", true}},
        {"/usr/lib/tarn6-decoder", false, "/home/u/Bilder/", {"/home/u/Bilder/TARN-6/", true}},
        {"/usr/lib/tarn6-decoder", false, "/", {"/TARN-6/", true}},
        {"/", false, "/home/u/Pictures", {"/home/u/Pictures/TARN-6/", true}},
        {"", false, "/home/u/Pictures", {"/home/u/Pictures/TARN-6/", true}},
        // No pictures folder known: the program's directory, as before.
        {"/usr/lib/tarn6-decoder", false, "", {"/usr/lib/tarn6-decoder/", false}},
        {"", false, "", {"", false}},
    };
    for (const auto& c : cases) {
        // All cases share one test, so the message has to tell which inputs failed.
        EXPECT_EQ(
            defaultImagePath(c.programDirectory, c.programDirectoryWritable, c.picturesLocation),
            c.imagePath)
            << c.programDirectory << (c.programDirectoryWritable ? " writable, " : " read-only, ")
            << c.picturesLocation;
    }
}

TEST_F(SettingsFile, NoFileGivesTheDefaults) {
    EXPECT_EQ(load(), defaults());
}

TEST_F(SettingsFile, TheFileOverridesTheDefaults) {
    writeFile(conf(), "# pictures\r\nIMAGE_PATH=/home/user/Shots/\r\nSCREENSHOT=no\r\n");
    // The parentheses around Settings{...} are needed: the preprocessor would otherwise take the
    // commas inside the braces for further macro arguments.
    EXPECT_EQ(load(), (Settings{{"/home/user/Shots/", false}, false}));
}

TEST_F(SettingsFile, TheServerAndTheRecordingDirectory) {
    struct Case {
        const char* text;
        ServerAddress server;
        const char* recordPath;
    };
    // An address without a port leaves the default server in place. An empty RECORD_PATH after a
    // filled one wins as the later line and clears the directory again.
    const Case cases[] = {
        {"", kDefaultKissServer, ""},
        {"KISS_SERVER=192.168.1.20:8100\r\nRECORD_PATH=/data/passes\r\n",
         {"192.168.1.20", 8100},
         "/data/passes"},
        {"KISS_SERVER=192.168.1.20\r\n", kDefaultKissServer, ""},
        {"RECORD_PATH=/data/passes\r\nRECORD_PATH=\r\n", kDefaultKissServer, ""},
    };
    for (const Case& c : cases) {
        // Each round replaces the same conf.ini, so no case sees the lines of the one before.
        writeFile(conf(), c.text);
        const Settings settings = load();
        EXPECT_EQ(settings.kissServer, c.server) << c.text;
        EXPECT_EQ(settings.recordPath, c.recordPath) << c.text;
    }
}

TEST_F(SettingsFile, TheArchiveTheStationAndTheUploads) {
    writeFile(conf(),
              "ARCHIVE_PATH=/data/tarn.sqlite\nSTATION_CALLSIGN=DL0ABC\n"
              "STATION_LATITUDE=49.73145\nSTATION_LONGITUDE=-8.95564\nNORAD_ID_A=99901\n"
              "NORAD_ID_B=99902\nINFLUX_URL=http://h/write?db=t\nINFLUX_TOKEN=s3cret\n"
              "LIVE_SILENCE_MINUTES=3\nSIDS_URL=http://127.0.0.1:9/api/telemetry/\n");
    Settings settings = load();
    EXPECT_EQ(settings.archivePath, "/data/tarn.sqlite");
    EXPECT_TRUE(settings.archiveOn);
    EXPECT_EQ(archiveFile(settings), "/data/tarn.sqlite");
    EXPECT_EQ(settings.stationCallsign, "DL0ABC");
    // An exact comparison: the text must parse to the very double that the compiler makes of the
    // same digits.
    EXPECT_EQ(settings.stationLatitude, 49.73145);
    EXPECT_EQ(settings.stationLongitude, -8.95564);
    EXPECT_EQ(settings.noradIdA, 99901);
    EXPECT_EQ(settings.noradIdB, 99902);
    EXPECT_EQ(settings.influxUrl, "http://h/write?db=t");
    EXPECT_EQ(settings.influxToken, "s3cret");
    EXPECT_EQ(settings.liveSilenceMinutes, 3);
    EXPECT_EQ(settings.sidsUrl, "http://127.0.0.1:9/api/telemetry/");

    // Values out of range or of another shape are skipped.
    writeFile(conf(),
              "ARCHIVE=no\nSTATION_LATITUDE=91\nSTATION_LONGITUDE=8,9\nNORAD_ID_A=0\n"
              "NORAD_ID_B=12x\nLIVE_SILENCE_MINUTES=1441\n");
    // Loads afresh from the defaults: the values read above must not survive where a line is now
    // skipped or missing, as the unset coordinates and the default sidsUrl show.
    settings = load();
    EXPECT_FALSE(settings.archiveOn);
    // With the archive off the name is empty, and the file in the data directory does not take its
    // place.
    EXPECT_EQ(archiveFile(settings), "");
    EXPECT_EQ(settings.stationLatitude, std::nullopt);
    EXPECT_EQ(settings.stationLongitude, std::nullopt);
    EXPECT_EQ(settings.noradIdA, std::nullopt);
    EXPECT_EQ(settings.noradIdB, std::nullopt);
    // 1441 is just past the upper limit, so the default of 10 stays; 1440 is still accepted below.
    EXPECT_EQ(settings.liveSilenceMinutes, 10);
    EXPECT_EQ(settings.sidsUrl, "https://db.satnogs.org/api/telemetry/");

    // The silence warning: 0 turns it off, a negative count is none.
    for (const auto& [text, minutes] :
         {std::pair{"LIVE_SILENCE_MINUTES=0\n", 0}, std::pair{"LIVE_SILENCE_MINUTES=-1\n", 10},
          std::pair{"LIVE_SILENCE_MINUTES=1440\n", 1440}}) {
        writeFile(conf(), text);
        EXPECT_EQ(load().liveSilenceMinutes, minutes) << text;
    }
}

TEST(DataDirectory, FollowsXdgDataHomeElseTheHomeDirectory) {
#ifndef _WIN32
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // Copied before the first setenv, which may invalidate the pointer from getenv. After that xdg
    // is only compared with null.
    const std::string saved = xdg == nullptr ? "" : xdg;
    ::setenv("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ(dataDirectory(), "/srv/data/tarn-decoder");
    ::setenv("XDG_DATA_HOME", "relative/data", 1);  // ignored, as the XDG rules ask
    // Takes HOME from the environment of the test run, so it must be set there.
    EXPECT_EQ(dataDirectory(), std::string(std::getenv("HOME")) + "/.local/share/tarn-decoder");
    Settings settings;
    // Without an ARCHIVE_PATH the archive goes into the data directory. XDG_DATA_HOME is still the
    // relative path here, so both sides resolve through HOME.
    EXPECT_EQ(archiveFile(settings), dataDirectory() + "/archive.sqlite");
    // A variable that was not set is removed again and not set to "", so later tests see the
    // environment as it was.
    if (xdg == nullptr) {
        ::unsetenv("XDG_DATA_HOME");
    } else {
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    }
#endif
}

TEST_F(SettingsFile, ARefusedImagePathLeavesNoPicturePrefix) {
    // The length of 17 counts the NUL and the final line feed; without it the string would end
    // after "/x" and hold no NUL at all.
    writeFile(conf(), std::string("IMAGE_PATH=/x\0y/\n", 17));
    const ImagePath imagePath = load().imagePath;
    EXPECT_EQ(imagePath.refusal, "conf.ini line 1: IMAGE_PATH holds a NUL byte");
    // Neither the part before the NUL, "/x", nor the default directory may stand in for the
    // refused path.
    EXPECT_EQ(imagePath.prefix, "");
}

TEST_F(SettingsFile, AFileWithoutScreenshotLeavesTheButton) {
    writeFile(conf(), "IMAGE_PATH=/x/");
    // The path comes from the file, so its folder is not marked for creation; the true is the
    // button's default.
    EXPECT_EQ(load(), (Settings{{"/x/", false}, true}));
}

TEST_F(SettingsFile, AFileOfLineFeedsAloneIsRead) {
    writeFile(conf(), "\xEF\xBB\xBF# pictures\nIMAGE_PATH=/x/\nSCREENSHOT=no\n");
    EXPECT_EQ(load(), (Settings{{"/x/", false}, false}));
}

TEST_F(SettingsFile, OnlyTheStartOfAHugeFileIsRead) {
    // 100 MB, most of it a hole that reads as NUL bytes: one line without an end, from the
    // second key on. The first line applies; the cut-off second line is not applied half.
    writeFile(conf(), "SCREENSHOT=no\r\nIMAGE_PATH=/late/");
    // Growing the file after the write puts the NUL bytes directly behind "/late/", with no line
    // end between them.
    std::filesystem::resize_file(conf(), 100u << 20);
    // The default image path also means no refusal: the NUL bytes of the cut-off line are not
    // reported.
    EXPECT_EQ(load(), (Settings{defaults().imagePath, false}));

    // A key that lies beyond the part read does not count either.
    std::string text = "SCREENSHOT=no\r\n";
    // Runs until the text is longer than the limit, so the SCREENSHOT=yes added after it starts
    // beyond the part read. If it were read, it would win as the later line and show the button.
    while (text.size() <= kSettingsReadLimit) {
        text += "# a comment line of the shipped file, many times over\r\n";
    }
    writeFile(conf(), text + "SCREENSHOT=yes\r\n");
    EXPECT_FALSE(load().pictureButtonVisible);
}

TEST_F(SettingsFile, AnEmptyProgramDirectoryReadsNoFile) {
    const auto previous = std::filesystem::current_path();
    // With conf.ini in the working directory, an empty program directory that was taken to mean
    // the current one would find the file and hide the button.
    std::filesystem::current_path(dir_.path());
    writeFile(conf(), "SCREENSHOT=no");
    const Settings settings = loadSettings("", "");
    // Restored before the check, and before the temporary directory that it points to goes away.
    std::filesystem::current_path(previous);
    EXPECT_EQ(settings, (Settings{{"", false}, true}));
}

}  // namespace
}  // namespace tarn

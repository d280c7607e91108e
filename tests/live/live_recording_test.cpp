// The recording of a live session as a file: its name, a new file that never replaces one,
// the directory made when missing (a write that fails: live_recording_posix_test.cpp).

#include "live/live_recording.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "tests/support/temp_dir.h"

namespace tarn {
namespace {

using testing_support::readFile;
using testing_support::TempDir;

TEST(LiveRecording, NamedAfterTheMomentInUtc) {
    struct Case {
        std::uint64_t millis;
        const char* name;
    };
    const Case cases[] = {
        {0, "tarn6-live-1970-01-01-000000.kss"},
        {1773479525999ULL, "tarn6-live-2026-03-14-091205.kss"},
        {951868799000ULL, "tarn6-live-2000-02-29-235959.kss"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(liveRecordingName(c.millis), c.name);
    }
}

TEST(LiveRecording, CreatesTheDirectoryAndNeverReplacesAFile) {
    TempDir dir;
    const std::string directory = dir / "data/tarn-decoder";
    auto first = RecordingFile::createIn(directory, 0);
    ASSERT_TRUE(std::holds_alternative<RecordingFile>(first));
    auto& recording = std::get<RecordingFile>(first);
    EXPECT_EQ(recording.path(), directory + "/tarn6-live-1970-01-01-000000.kss");
    const std::uint8_t frame[] = {0xC0, 0x00, 0x41, 0xC0};
    recording.write(frame);
    recording.write(frame);
    EXPECT_FALSE(recording.close());
    EXPECT_EQ(readFile(recording.path()), std::string("\xC0\x00\x41\xC0\xC0\x00\x41\xC0", 8));

    // A second session in the same second finds the name taken: the first is kept.
    const auto second = RecordingFile::createIn(directory + "/", 999);
    ASSERT_TRUE(std::holds_alternative<platform::FileError>(second));
    EXPECT_EQ(std::get<platform::FileError>(second).number, EEXIST);
    EXPECT_EQ(readFile(recording.path()).size(), 8u);
}

TEST(LiveRecording, ADirectoryThatCannotBeMadeIsReported) {
    TempDir dir;
    testing_support::writeFile(dir / "file", "x");
    const auto made = RecordingFile::createIn(dir / "file/passes", 0);
    ASSERT_TRUE(std::holds_alternative<platform::FileError>(made));
    EXPECT_EQ(std::get<platform::FileError>(made).number, ENOTDIR);
}

}  // namespace
}  // namespace tarn

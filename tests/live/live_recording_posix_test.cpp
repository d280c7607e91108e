// The recording of a live session when a write fails, as a file size limit that a child
// process of the test sets (only POSIX systems have one) makes it fail.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "live/live_recording.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace tarn {
namespace {

using testing_support::ChildLimits;
using testing_support::inChild;
using testing_support::readFile;
using testing_support::TempDir;

TEST(LiveRecording, AFailedWriteIsKeptAndNothingIsWrittenAfterIt) {
    TempDir dir;
    const std::string path = dir / "pass.kss";
    // Writes beyond 10 bytes fail: the second frame does not fit.
    const auto outcome = inChild(ChildLimits::fileSize(10), [&] {
        auto created = RecordingFile::create(path);
        auto& recording = std::get<RecordingFile>(created);
        const std::uint8_t frame[] = {0xC0, 0x00, 0x41, 0x42, 0x43, 0x44, 0xC0};
        recording.write(frame);
        recording.write(frame);
        const bool failedAtOnce = recording.error().has_value();
        recording.write(frame);
        const auto closed = recording.close();
        return std::string(failedAtOnce ? "failed " : "written ") +
               (closed ? std::to_string(closed->number) : "none");
    });
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, "failed " + std::to_string(EFBIG));
    EXPECT_EQ(readFile(path).substr(0, 7), std::string("\xC0\x00\x41\x42\x43\x44\xC0", 7));
}

}  // namespace
}  // namespace tarn

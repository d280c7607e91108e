// The live session's way into the archive: records wait at most a second, a busy archive keeps
// them waiting without losing or doubling one, and the failure is told once.

#include <gtest/gtest.h>

#include <sstream>

#include "archive/live_archive.h"
#include "tests/archive/archive_fixtures.h"
#include "tests/support/temp_dir.h"

namespace tarn::archive {
namespace {

using testing_support::TempDir;

constexpr std::int64_t kStart = 1'773'479'525'000;  // 2026-03-14 09:12:05 UTC

class LiveArchiveTest : public ::testing::Test {
protected:
    LiveArchiveTest()
        : path_((dir_.path() / "archive.sqlite").string()),
          archive_(path_, ArchiveOptions{50}),
          live_(archive_, SourceInfo{SourceKind::Live, "localhost:8001", 0, kStart},
                [this] { return now_; }) {}

    // Cycles `first` .. `first + count - 1`, as the TNC's bytes arrive.
    void receive(int first, int count) {
        const auto bytes = testing::stampedCycles("QZ7RA", kStart, 20'000, first, count);
        decoder_.feed(bytes, live_);
    }

    // The records another connection sees.
    std::uint64_t stored() {
        Archive other(path_);
        return other.recordCount({}, std::nullopt);
    }

    TempDir dir_;
    std::string path_;
    Archive archive_;
    std::int64_t now_ = 0;
    LiveArchive live_;
    CaptureDecoder decoder_;
};

TEST_F(LiveArchiveTest, RecordsWaitAtMostASecondAndAreWrittenOnce) {
    struct Step {
        std::int64_t at;
        int first;
        int count;
        std::uint64_t storedAfter;
    };
    // The first waiting record's age decides, whether more come or not.
    const Step steps[] = {
        {0, 0, 2, 0},    {600, 2, 1, 0},  {999, 3, 1, 0},  {1000, 4, 1, 5},
        {1500, 5, 1, 5}, {2499, 6, 1, 5}, {2500, 7, 1, 8},
    };
    for (const Step& step : steps) {
        now_ = step.at;
        receive(step.first, step.count);
        EXPECT_EQ(stored(), step.storedAfter) << step.at;
    }
    // The last cycle of a pass: written by the timer's look or at the end.
    receive(8, 1);
    now_ = 3600;
    live_.flushIfDue();
    EXPECT_EQ(stored(), 9u);
    EXPECT_TRUE(live_.flush());

    EXPECT_EQ(live_.totals().stored, 9u);
    const auto sources = archive_.sources();
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0].info.kind, SourceKind::Live);
    EXPECT_EQ(sources[0].info.startedMillis, kStart);
    EXPECT_EQ(sources[0].records, 9u);

    std::ostringstream csv;
    CsvStreamWriter writer(csv, '.');
    writer.writeHeader();
    CaptureDecoder decoder;
    decoder.feed(testing::stampedCycles("QZ7RA", kStart, 20'000, 0, 9), writer);
    writer.finish();
    EXPECT_EQ(testing::exported(archive_), csv.str());
}

TEST_F(LiveArchiveTest, ABusyArchiveKeepsTheRecordsWaitingAndIsToldOnce) {
    Archive other(path_);
    other.beginBatch();
    receive(0, 3);
    EXPECT_FALSE(live_.flush());
    EXPECT_TRUE(live_.takeNewFailure());
    now_ = 1000;
    receive(3, 1);  // due: tried again, busy again
    EXPECT_TRUE(live_.failure().has_value());
    EXPECT_FALSE(live_.takeNewFailure()) << "told once";
    EXPECT_EQ(live_.waiting(), 4u);

    other.rollbackBatch();
    EXPECT_TRUE(live_.flush());
    EXPECT_FALSE(live_.failure().has_value());
    EXPECT_EQ(live_.waiting(), 0u);
    EXPECT_EQ(stored(), 4u);

    // Another session that heard the same cycles adds nothing twice.
    LiveArchive second(archive_, SourceInfo{SourceKind::Live, "otherhost:8001", 0, kStart},
                       [this] { return now_; });
    CaptureDecoder decoder;
    decoder.feed(testing::stampedCycles("QZ7RA", kStart, 20'000, 0, 4), second);
    EXPECT_TRUE(second.flush());
    EXPECT_EQ(second.totals().alreadyThere, 4u);
    EXPECT_EQ(stored(), 4u);
}

}  // namespace
}  // namespace tarn::archive

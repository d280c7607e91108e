// The history window's queries: one channel over a time range, and its columns of minimum and
// maximum, against a plain scan of the records the test added.

#include <gtest/gtest.h>

#include "archive/archive.h"
#include "decoding/channel_table.h"
#include "tests/archive/archive_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tools/capture_builder.h"

namespace tarn::archive {
namespace {

using testing_support::TempDir;

// Fills an archive with known records, asks it for one channel's points and columns, and compares
// the answers with those of plain loops. The fixture makes the points first; SetUp turns each into
// a record of four frames and adds them all in one batch, committed before the first query. scan
// picks one satellite's points from a range that includes its start and leaves out its end, and
// scanColumns sorts scan's result into columns, so both read the same list the archive was filled
// from. The last test covers arguments that must throw.
struct Point {
    Satellite satellite;
    std::int64_t millis;
    SubframeGroups groups;
};

// Passes of 40 cycles 10 s apart, every 1000 s, for both satellites; B's cycles 5 s after A's.
// Values vary with a slow and a fast period, so the columns differ.
std::vector<Point> passes() {
    std::vector<Point> points;
    for (int pass = 0; pass < 6; ++pass) {
        for (int n = 0; n < 40; ++n) {
            // Pass 2, cycle 3 of A falls at 1'000'000 + 2'000'000 + 30'000 = 3'030'000 ms. A pass
            // spans 390 s of its 1000, which leaves long stretches with no record.
            const std::int64_t at = 1'000'000 + pass * 1'000'000 + n * 10'000;
            points.push_back({Satellite::A, at, testing::groupsOf(pass * 40 + n)});
            points.push_back({Satellite::B, at + 5000, testing::groupsOf(pass * 13 + n * 3)});
        }
    }
    return points;
}

class ChannelHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        archive = std::make_unique<Archive>(dir / "archive.sqlite");
        BatchGuard batch(*archive);
        const std::int64_t source = archive->addSource({SourceKind::Capture, "passes", 1, 0});
        for (const Point& point : points) {
            // Declared beside the record, so that the frame bytes last until add has returned.
            std::array<capture::Bytes, 4> frames;
            ArchiveRecord record;
            record.satellite = point.satellite;
            record.time = ReceptionTime{point.millis, 0};
            for (std::size_t s = 0; s < 4; ++s) {
                frames[s] =
                    capture::telemetryFrame(point.satellite == Satellite::A ? "QZ7RA" : "QZ7RB",
                                            "CQ", static_cast<std::uint8_t>(s), point.groups[s]);
                record.frames[s] = frames[s];
            }
            archive->add(source, record);
        }
        batch.commit();
    }

    // The plain scan: every point of `satellite` in the range, by the decoder's conversions.
    std::vector<ChannelPoint> scan(Satellite satellite, int channel, const TimeRange& range) {
        std::vector<ChannelPoint> result;
        for (const Point& point : points) {
            if (point.satellite == satellite && point.millis >= range.from &&
                point.millis < range.to) {
                // The channel number is the index as it stands: channel 1 reads element 1.
                result.push_back(
                    {point.millis,
                     convertChannels(point.groups)[static_cast<std::size_t>(channel)]});
            }
        }
        return result;
    }

    // A column without points stays in the result, with a count of 0 and its default minimum and
    // maximum.
    std::vector<ChannelColumn> scanColumns(Satellite satellite, int channel, const TimeRange& range,
                                           int columns) {
        std::vector<ChannelColumn> result;
        const std::int64_t span = range.to - range.from;
        for (int i = 0; i < columns; ++i) {
            ChannelColumn column;
            // Multiplying before dividing makes the last edge exactly range.to and spreads the
            // remainder. From 1'000'001 to 3'333'337 in 7 columns the span is 2'333'336: the first
            // column is 333'333 ms wide, the second 333'334. One column's end is computed just as
            // the next one's start, so no point falls between two columns or into both.
            column.fromMillis = range.from + span * i / columns;
            column.toMillis = range.from + span * (i + 1) / columns;
            for (const ChannelPoint& point : scan(satellite, channel, range)) {
                if (point.millis < column.fromMillis || point.millis >= column.toMillis) {
                    continue;
                }
                // The first point sets both extremes, since comparing it with the defaults could
                // keep a value that no point has. The count must therefore rise only after both
                // lines.
                column.min = column.count == 0 ? point.value : std::min(column.min, point.value);
                column.max = column.count == 0 ? point.value : std::max(column.max, point.value);
                ++column.count;
            }
            result.push_back(column);
        }
        return result;
    }

    // Declared before the archive, so the archive is destroyed first, while the directory object
    // still exists.
    TempDir dir;
    std::vector<Point> points = passes();
    std::unique_ptr<Archive> archive;
};

struct RangeCase {
    const char* name;
    TimeRange range;
    int columns;
};

TEST_F(ChannelHistoryTest, PointsAndColumnsAreThoseOfAPlainScan) {
    // In the case with a point on each edge, the nine columns are 10'000 ms wide and A has a point
    // at the start of each, 1'010'000 to 1'090'000; its point at 1'100'000 must stay out. With 977
    // columns for 40 points, at least 937 are empty.
    const RangeCase cases[] = {
        {"all, passes and the gaps between", {0, 7'000'000}, 50},
        {"one column", {0, 7'000'000}, 1},
        {"more columns than points", {1'000'000, 1'400'000}, 977},
        {"a point on each edge: from counts, to does not", {1'010'000, 1'100'000}, 9},
        {"columns that do not divide the range", {1'000'001, 3'333'337}, 7},
        {"nothing in range", {8'000'000, 9'000'000}, 4},
    };
    for (const RangeCase& c : cases) {
        for (const Satellite satellite : {Satellite::A, Satellite::B}) {
            for (const int channel : {1, 7, 14, 25}) {
                SCOPED_TRACE(std::string(c.name) + ", satellite " + std::string(satelliteName(satellite)) +
                             ", channel " + std::to_string(channel));
                // Hides the fixture's member of the same name; scan still reads the member.
                const auto points = archive->channelPoints(satellite, channel, c.range);
                const auto expected = scan(satellite, channel, c.range);
                // Ends the test on a difference in size, as the loop indexes both lists by the
                // same i.
                ASSERT_EQ(points.size(), expected.size());
                for (std::size_t i = 0; i < points.size(); ++i) {
                    EXPECT_EQ(points[i].millis, expected[i].millis);
                    EXPECT_EQ(points[i].value, expected[i].value);
                }
                EXPECT_EQ(archive->channelColumns(satellite, channel, c.range, c.columns),
                          scanColumns(satellite, channel, c.range, c.columns));
            }
        }
    }
}

TEST_F(ChannelHistoryTest, HistoryHasColumnsOnlyBeyondTheLimit) {
    const TimeRange range{0, 7'000'000};
    // A has 6 * 40 = 240 points in this range, so a limit of 240 still gives the points themselves
    // and 239 gives the 100 columns.
    const ChannelHistory few = archive->channelHistory(Satellite::A, 3, range, 100, 240);
    EXPECT_FALSE(few.reduced);
    EXPECT_EQ(few.points.size(), 240u);
    const ChannelHistory many = archive->channelHistory(Satellite::A, 3, range, 100, 239);
    EXPECT_TRUE(many.reduced);
    EXPECT_EQ(many.columns, scanColumns(Satellite::A, 3, range, 100));
}

TEST_F(ChannelHistoryTest, RefusesWhatIsNoChannel) {
    // The two numbers just outside 1 to 25, and a negative one.
    for (const int channel : {0, 26, -1}) {
        EXPECT_THROW(archive->channelPoints(Satellite::A, channel, {}), std::invalid_argument);
    }
    // Columns need a range of some length and at least one column to divide it into.
    EXPECT_THROW(archive->channelColumns(Satellite::A, 1, {5, 5}, 10), std::invalid_argument);
    EXPECT_THROW(archive->channelColumns(Satellite::A, 1, {0, 5}, 0), std::invalid_argument);
}

}  // namespace
}  // namespace tarn::archive

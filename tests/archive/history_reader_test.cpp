// The history window's reading of the archive (statistics, the span, the last pass, changes
// by other connections) and its drawing points, against a plain scan of the records the test
// added.

#include <gtest/gtest.h>

#include <cmath>

#include "archive/history_reader.h"
#include "archive/history_series.h"
#include "decoding/channel_table.h"
#include "tests/archive/archive_fixtures.h"
#include "tests/archive/history_points.h"
#include "tests/support/temp_dir.h"

namespace tarn::archive {
namespace {

using testing::HistoryPoint;
using testing_support::TempDir;

// Checks what a reader reports about an archive on disk, then how points and columns become a line
// to draw. The fixture writes its records through an Archive that is closed before a test opens
// its HistoryReader on the same path, so the results come from the file. Statistics are compared
// with a plain scan of the same records, spans and passes with times worked out by hand. The
// drawing tests need no archive: they pass lists to drawPoints and compare the result as text made
// by shape.
constexpr std::int64_t kMinute = 60'000;

// Passes of A of 30 cycles 20 s apart, two hours apart; B's passes an hour after A's, with 12
// cycles. Some cycles share a reception time, as after a text stamp.
std::vector<HistoryPoint> passes() {
    std::vector<HistoryPoint> points;
    for (int pass = 0; pass < 5; ++pass) {
        const std::int64_t start = 1'000'000'000 + pass * 120 * kMinute;
        for (int n = 0; n < 30; ++n) {
            // n / 2 gives cycles 2k and 2k + 1 the same time, so 30 cycles fill 15 different times
            // and the last is 14 * 20 = 280 s after the start. The values still differ by n, which
            // lets a test tell which time an extreme belongs to.
            points.push_back(
                {Satellite::A, start + (n / 2) * 20'000, testing::groupsOf(pass * 31 + n)});
        }
        for (int n = 0; n < 12; ++n) {
            points.push_back({Satellite::B, start + 60 * kMinute + n * 20'000,
                              testing::groupsOf(pass * 7 + n * 5)});
        }
    }
    return points;
}

class HistoryReaderTest : public ::testing::Test {
protected:
    // The archive is local, so its connection is closed again before the test body runs.
    void SetUp() override {
        Archive archive(path);
        testing::addPoints(archive, points);
    }

    // Works out in one pass what the reader should report. Strict comparisons keep the earliest
    // time of an extreme that occurs more than once, so the reader has to name the earliest too.
    ChannelStatistics scan(Satellite satellite, int channel, const TimeRange& range) const {
        ChannelStatistics result;
        double sum = 0;
        for (const HistoryPoint& point : points) {
            if (point.satellite != satellite || point.millis < range.from ||
                point.millis >= range.to) {
                continue;
            }
            const double value = convertChannels(point.groups)[static_cast<std::size_t>(channel)];
            // The points are in time order: the first of a value is kept.
            if (result.count == 0 || value < result.min) {
                result.min = value;
                result.minMillis = point.millis;
            }
            if (result.count == 0 || value > result.max) {
                result.max = value;
                result.maxMillis = point.millis;
            }
            ++result.count;
            sum += value;
        }
        // With no value in range the mean keeps its default instead of being divided by zero.
        if (result.count > 0) {
            result.mean = sum / static_cast<double>(result.count);
        }
        return result;
    }

    TempDir dir;
    // Built from dir, which must therefore be declared above it.
    std::string path = testing_support::nameOf(dir / "archive.sqlite");
    std::vector<HistoryPoint> points = passes();
};

TEST_F(HistoryReaderTest, StatisticsAreThoseOfAPlainScan) {
    // The range of one pass of each ends exactly where A's second pass starts, and that record
    // must not count. The edge case takes A's times at 20, 40, 60 and 80 s, two records each, so 8
    // in all; the pair at 100 s is left out and B has none.
    struct Case {
        const char* name;
        TimeRange range;
    } const cases[] = {
        {"everything", {}},
        {"one pass of each", {1'000'000'000, 1'000'000'000 + 120 * kMinute}},
        {"edges: from counts, to does not", {1'000'000'000 + 20'000, 1'000'000'000 + 100'000}},
        {"nothing in range", {0, 1'000}},
    };
    HistoryReader reader(path);
    for (const Case& c : cases) {
        for (const Satellite satellite : {Satellite::A, Satellite::B}) {
            for (const int channel : {1, 5, 12, 14, 16, 25}) {
                SCOPED_TRACE(std::string(c.name) + ", " + std::string(satelliteName(satellite)) +
                             ", channel " + std::to_string(channel));
                const ChannelStatistics got = reader.statistics(satellite, channel, c.range);
                const ChannelStatistics expected = scan(satellite, channel, c.range);
                ASSERT_EQ(got.count, expected.count);
                // For an empty range only the count is compared; the other fields are left open.
                if (expected.count == 0) {
                    continue;
                }
                EXPECT_EQ(got.min, expected.min);
                EXPECT_EQ(got.max, expected.max);
                EXPECT_EQ(got.minMillis, expected.minMillis);
                EXPECT_EQ(got.maxMillis, expected.maxMillis);
                // The minimum and maximum are values of single records and must match exactly. The
                // mean may be summed in another order, so it gets a tolerance: 1e-9 for means up
                // to 1 in size, relative beyond that, such as 5e-8 for a mean of 50.
                EXPECT_NEAR(got.mean, expected.mean, 1e-9 * std::max(1.0, std::abs(expected.mean)));
            }
        }
    }
    EXPECT_THROW(reader.statistics(Satellite::A, 0, {}), std::invalid_argument);
}

TEST_F(HistoryReaderTest, SpanAndLastPass) {
    HistoryReader reader(path);
    // Passes count from 0, so the fifth starts 4 * 120 minutes after the first.
    const std::int64_t lastA = 1'000'000'000 + 4 * 120 * kMinute;
    const std::int64_t lastB = lastA + 60 * kMinute;
    // Both ranges end one millisecond after the last record, because the end is not included. For
    // both satellites together the span runs from A's first record to B's last, but the last pass
    // is B's alone: A's last record is 3320 s before it, long enough to divide the two.
    struct Case {
        std::optional<Satellite> satellite;
        TimeRange span;
        TimeRange pass;
    } const cases[] = {
        {Satellite::A, {1'000'000'000, lastA + 14 * 20'000 + 1}, {lastA, lastA + 14 * 20'000 + 1}},
        {Satellite::B,
         {1'000'000'000 + 60 * kMinute, lastB + 11 * 20'000 + 1},
         {lastB, lastB + 11 * 20'000 + 1}},
        {std::nullopt, {1'000'000'000, lastB + 11 * 20'000 + 1}, {lastB, lastB + 11 * 20'000 + 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.satellite ? std::string(satelliteName(*c.satellite)) : "both");
        const auto span = reader.span(c.satellite);
        ASSERT_TRUE(span);
        EXPECT_EQ(span->from, c.span.from);
        EXPECT_EQ(span->to, c.span.to);
        const auto pass = reader.lastPass(c.satellite);
        ASSERT_TRUE(pass);
        EXPECT_EQ(pass->from, c.pass.from);
        EXPECT_EQ(pass->to, c.pass.to);
    }
    // A gap shorter than the cycles' spacing makes the last record a pass of its own.
    const auto alone = reader.lastPass(Satellite::A, 19'999);
    ASSERT_TRUE(alone);
    // Two records share this last time, 0 ms apart, so the pass begins there and reaches no
    // further back.
    EXPECT_EQ(alone->from, lastA + 14 * 20'000);
}

TEST_F(HistoryReaderTest, SeesWhatAnotherConnectionAdds) {
    // The reader stays open while the other connection writes, so this covers a change seen
    // without reopening.
    HistoryReader reader(path);
    const std::int64_t before = reader.dataVersion();
    // Without a write in between the version must stay the same, or a caller comparing versions
    // would read everything again for nothing.
    EXPECT_EQ(reader.dataVersion(), before);
    {
        Archive archive(path);
        // Later than every record of the fixture, so it alone decides where B's span ends.
        const HistoryPoint later[] = {{Satellite::B, 2'000'000'000, testing::groupsOf(3)}};
        testing::addPoints(archive, later, "later");
    }
    // Only a difference is expected; the test makes no claim that the number grows.
    EXPECT_NE(reader.dataVersion(), before);
    EXPECT_EQ(reader.span(Satellite::B)->to, 2'000'000'001);
}

TEST(HistoryReaderFiles, RefusesAMissingFileAndMakesNone) {
    TempDir dir;
    const auto path = dir / "none.sqlite";
    EXPECT_THROW(HistoryReader(testing_support::nameOf(path)), ArchiveError);
    // A reader that made the file and then failed on it would pass the first check, but not this
    // one.
    EXPECT_FALSE(std::filesystem::exists(path));
}

// An archive opened and closed without records is a valid file: the reader opens it and answers
// with no value or a count of 0, and does not throw.
TEST(HistoryReaderEmpty, AnEmptyArchiveHasNoSpanAndNoPass) {
    TempDir dir;
    const std::string path = testing_support::nameOf(dir / "empty.sqlite");
    { Archive made(path); }
    HistoryReader reader(path);
    EXPECT_FALSE(reader.span(std::nullopt));
    EXPECT_FALSE(reader.lastPass(std::nullopt));
    EXPECT_EQ(reader.statistics(Satellite::A, 1, {}).count, 0u);
}

// Writes each point as time=value and each NaN, which stands for a break in the line, as a bar.
// The NaN test must come first, as converting NaN to int is undefined. Values lose their fraction,
// so the cases use whole numbers.
std::string shape(const std::vector<DrawPoint>& points) {
    std::string text;
    for (const DrawPoint& point : points) {
        text += std::isnan(point.value)
                    ? std::string("| ")
                    : std::to_string(static_cast<long long>(point.millis)) + "=" +
                          std::to_string(static_cast<int>(point.value)) + " ";
    }
    return text;
}

TEST(DrawPoints, BreakOnlyWhereTheGapIsLongerThanTenMinutes) {
    // The expected texts spell this out as 600000 and 600001, so they have to change along with
    // the constant.
    const std::int64_t gap = kHistoryGapMillis;
    struct Case {
        const char* name;
        std::vector<ChannelPoint> points;
        std::string expected;
    } const cases[] = {
        {"none", {}, ""},
        {"one", {{5, 1}}, "5=1 "},
        {"exactly the gap joins", {{0, 1}, {gap, 2}}, "0=1 600000=2 "},
        {"a millisecond more breaks",
         {{0, 1}, {gap + 1, 2}, {gap + 2, 3}},
         "0=1 | 600001=2 600002=3 "},
        {"the same time twice", {{7, 1}, {7, 2}}, "7=1 7=2 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shape(drawPoints(c.points)), c.expected);
    }
}

TEST(DrawPoints, ColumnsGiveMinimumAndMaximumAndBreakAtLongEmptyStretches) {
    // Columns of 240'000 ms; points are drawn at the middle of their column, so column 0 gives
    // 120000 and column 3 gives 720'000 + 120'000 = 840000.
    const std::int64_t w = 4 * kMinute;
    auto column = [w](std::int64_t i, double min, double max, std::uint64_t count) {
        return ChannelColumn{i * w, (i + 1) * w, min, max, count};
    };
    // The gap is the empty stretch, not the distance between drawn points. With two empty columns
    // the points are 720'000 ms apart, yet the stretch is 480'000 and they join; with three it is
    // 720'000, over the limit of 600'000, and the line breaks. Empty columns with no point on
    // either side give no break at all.
    struct Case {
        const char* name;
        std::vector<ChannelColumn> columns;
        std::string expected;
    } const cases[] = {
        {"one value once", {column(0, 3, 3, 1)}, "120000=3 "},
        {"minimum then maximum", {column(0, 1, 4, 9)}, "120000=1 120000=4 "},
        {"two empty columns: 8 minutes join",
         {column(0, 1, 1, 1), column(1, 0, 0, 0), column(2, 0, 0, 0), column(3, 2, 2, 1)},
         "120000=1 840000=2 "},
        {"three empty columns: 12 minutes break",
         {column(0, 1, 1, 1), column(1, 0, 0, 0), column(2, 0, 0, 0), column(3, 0, 0, 0),
          column(4, 2, 2, 1)},
         "120000=1 | 1080000=2 "},
        {"only empty columns", {column(0, 0, 0, 0), column(1, 0, 0, 0)}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shape(drawPoints(c.columns)), c.expected);
    }
}

}  // namespace
}  // namespace tarn::archive

/*
 * Turns points or columns into points to draw, with a NaN point where a gap is too long. Both
 * overloads need their input in time order, since each gap is measured from the entry with records
 * before it.
 */
#include "archive/history_series.h"

#include <limits>

namespace tarn::archive {

namespace {

constexpr double kBreak = std::numeric_limits<double>::quiet_NaN();

}  // namespace

std::vector<DrawPoint> drawPoints(std::span<const ChannelPoint> points, std::int64_t gapMillis) {
    std::vector<DrawPoint> result;
    result.reserve(points.size() + points.size() / 64);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double at = static_cast<double>(points[i].millis);
        if (i > 0 && points[i].millis - points[i - 1].millis > gapMillis) {
            // The break takes the time of the point after the gap, so times never run backwards.
            result.push_back({at, kBreak});
        }
        result.push_back({at, points[i].value});
    }
    return result;
}

std::vector<DrawPoint> drawPoints(std::span<const ChannelColumn> columns, std::int64_t gapMillis) {
    std::vector<DrawPoint> result;
    result.reserve(2 * columns.size());
    // Empty columns leave this alone: with one column ending at 1000 and the next filled one
    // starting at 701000, the gap is 700000, a break at the default limit.
    std::optional<std::int64_t> lastEnd;
    for (const ChannelColumn& column : columns) {
        if (column.count == 0) {
            continue;
        }
        const double middle = static_cast<double>(column.fromMillis) +
                              static_cast<double>(column.toMillis - column.fromMillis) / 2;
        // Between two columns with records there is no record for at least the width of the
        // empty columns between them.
        if (lastEnd && column.fromMillis - *lastEnd > gapMillis) {
            result.push_back({middle, kBreak});
        }
        result.push_back({middle, column.min});
        // A column with a single value needs only one point.
        if (column.max != column.min) {
            result.push_back({middle, column.max});
        }
        lastEnd = column.toMillis;
    }
    return result;
}

}  // namespace tarn::archive

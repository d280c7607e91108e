#pragma once

// What the history window draws of one channel: its points in time order, broken where the
// satellite was out of sight, so that no line joins one pass to the next. No Qt.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "archive/archive.h"

namespace tarn::archive {

// A gap longer than this between two records ends a line: passes are minutes long and hours
// apart, while a pass's cycles come seconds apart.
inline constexpr std::int64_t kHistoryGapMillis = 10 * 60 * 1000;

// A point to draw; a NaN value ends the line before it.
struct DrawPoint {
    double millis = 0;
    double value = 0;
};

// The points in time order, with a NaN point between two that lie more than `gapMillis`
// apart.
std::vector<DrawPoint> drawPoints(std::span<const ChannelPoint> points,
                                  std::int64_t gapMillis = kHistoryGapMillis);

// The columns of a reduced series as points: the minimum and the maximum of each column that
// holds records, at its middle, so that the shape stays true at one point per pixel; a NaN
// point where more than `gapMillis` passes between two columns with records.
std::vector<DrawPoint> drawPoints(std::span<const ChannelColumn> columns,
                                  std::int64_t gapMillis = kHistoryGapMillis);

}  // namespace tarn::archive

#pragma once

// What the user chose in the history window: the channels, the satellites, the drawing style
// and the time range, kept in the user's settings (QSettings, group "HistoryWindow") from one
// opening of the window to the next.

#include <QtGlobal>

#include <optional>
#include <vector>

#include "decoding/satellite.h"

class QSettings;

namespace tarn {

enum class HistorySatellites { A, B, Both };
enum class HistoryStyle { Points, Lines, PointsAndLines };
// The time range: one of the presets, which end now (or at the newest record), or the user's
// own From and To.
enum class HistoryPreset { LastPass, Day, Week, Month, Everything, Custom };

struct HistoryChoice {
    // At most four; channels 1..25 in the order they were switched on.
    static constexpr std::size_t kMostChannels = 4;

    std::vector<int> channels{1};
    HistorySatellites satellites = HistorySatellites::Both;
    HistoryStyle style = HistoryStyle::Lines;
    HistoryPreset preset = HistoryPreset::Month;
    // The user's own range, ms since 1970 UTC; used with HistoryPreset::Custom.
    qint64 fromMillis = 0;
    qint64 toMillis = 0;

    bool operator==(const HistoryChoice&) const = default;
};

// The satellites of a choice, in the order their series are drawn.
std::vector<Satellite> satellitesOf(HistorySatellites satellites);
// The satellite to ask the archive for: nothing for both.
std::optional<Satellite> satelliteFilter(HistorySatellites satellites);

// The choice kept in `settings`, or the defaults for what is missing or makes no sense (a
// channel outside 1..25, more than four, an unknown name).
HistoryChoice loadHistoryChoice(QSettings& settings);
void saveHistoryChoice(QSettings& settings, const HistoryChoice& choice);

}  // namespace tarn

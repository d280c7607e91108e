#pragma once

// What the history window asks of the archive besides the channel series of archive.h: the
// time span of the records, the last pass, the statistics of a channel over a time range, and
// whether another connection has added records. It reads the archive's file through a
// read-only connection of its own, so it never makes or changes the file. No Qt.

#include <cstdint>
#include <optional>
#include <string>

#include "archive/archive.h"
#include "archive/history_series.h"
#include "archive/sqlite_db.h"

namespace tarn::archive {

// A channel over a time range: exact, whatever the number of records.
struct ChannelStatistics {
    std::uint64_t count = 0;
    // The rest means nothing when count is 0.
    double min = 0;
    double max = 0;
    double mean = 0;
    // The first reception time of the minimum and of the maximum.
    std::int64_t minMillis = 0;
    std::int64_t maxMillis = 0;
};

class HistoryReader {
public:
    // Opens the archive at `path` for reading. Throws ArchiveError when there is no file or
    // SQLite cannot open it; a file that is no archive fails at the first query.
    explicit HistoryReader(const std::string& path);

    // A number that changes when another connection has committed records (SQLite's
    // data_version). Throws ArchiveError when the file cannot be read.
    std::int64_t dataVersion();

    // The first and last reception time of the records of `satellite` (or of all) as a range
    // [first, last + 1); nothing when there are none. Throws ArchiveError.
    std::optional<TimeRange> span(std::optional<Satellite> satellite);

    // The newest pass of `satellite` (or of either): from its first record to just after its
    // last, records no more than `gapMillis` apart; nothing when there are no records.
    // Throws ArchiveError.
    std::optional<TimeRange> lastPass(std::optional<Satellite> satellite,
                                      std::int64_t gapMillis = kHistoryGapMillis);

    // The statistics of channel `channel` (1..25) of `satellite` over `range`, in one pass over
    // its records that keeps at most one entry for each of the 256 values a channel's byte
    // has. Throws std::invalid_argument for another channel, ArchiveError when the file
    // cannot be read.
    ChannelStatistics statistics(Satellite satellite, int channel, const TimeRange& range);

private:
    [[noreturn]] void fail(const sql::Error& error) const;

    std::string path_;
    sql::Database db_;
};

}  // namespace tarn::archive

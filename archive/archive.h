#pragma once

// The station's telemetry archive: every record decoded, each stored once, by satellite and
// reception time, in one SQLite file. Several processes may add to one file at once (WAL
// mode, a busy timeout, each batch one write transaction); each batch is in the file whole or
// not at all.
//
// Schema (PRAGMA application_id 0x54524E36 "TRN6", PRAGMA user_version 1):
//
//   source(id INTEGER PRIMARY KEY, kind, name, size, started_ms, added_ms, first_ms, last_ms,
//          records, without_time, UNIQUE(name, size, started_ms))
//       Where records came from: a capture or frame list (name its path, size its bytes) or a
//       live session (name the server, started_ms its start). `records` counts the stored
//       records the source gave, first or again; `without_time` the records it gave before
//       any reception time, which are not stored.
//   shape(id INTEGER PRIMARY KEY, bytes BLOB UNIQUE)
//       What the four frames of a cycle hold besides their payload: the layout of the time
//       text, then for each sub-frame its length (2 bytes, big-endian) and its bytes without
//       the 4 payload bytes at elements 19..22. Call signs, SSIDs, control, sync bytes and
//       the sub-frame counters repeat from cycle to cycle (a station hears a handful of
//       satellites with a counter of 256 values), so a few hundred shapes serve millions of
//       records: a record row keeps only its 16 payload bytes and its shape's id, and its
//       frames are rebuilt exactly from both. Four whole frames a row would not fit in the
//       budget of 120 bytes a record.
//   record(satellite, time_ms, ord, payload BLOB(16), shape, source,
//          PRIMARY KEY(satellite, time_ms, ord)) WITHOUT ROWID
//       One row a cycle, clustered by satellite and reception time (ms since 1970, UTC), so
//       a time range of one satellite is one range of the table. `ord` orders records of the
//       same reception time (many cycles share one time stamp) in the order they were first
//       stored, numbered across both satellites. `source` is the source that stored it first.
//   seen(source, satellite, time_ms, ord, PRIMARY KEY(source, satellite, time_ms, ord))
//       WITHOUT ROWID, with an index on (satellite, time_ms, ord)
//       Every further source through which a stored record came again.
//
// A record is the same as a stored one when its satellite, reception time, payload bytes and
// shape are the same.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/archive_record.h"
#include "archive/sqlite_db.h"

namespace tarn::archive {

// What made the archive unusable or a write fail, in a sentence for the user that names the
// file.
class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class SourceKind : std::uint8_t { Capture = 0, FrameList = 1, Live = 2 };

// The name of a kind as the source list writes it: "capture", "frame list", "live".
const char* sourceKindName(SourceKind kind);

struct SourceInfo {
    SourceKind kind = SourceKind::Capture;
    // The capture's path, or the live session's server.
    std::string name;
    // The capture's size in bytes; 0 for a live session.
    std::uint64_t size = 0;
    // The live session's start (ms since 1970, UTC); 0 for a capture.
    std::int64_t startedMillis = 0;
};

struct SourceSummary {
    std::int64_t id = 0;
    SourceInfo info;
    std::int64_t addedMillis = 0;
    std::optional<std::int64_t> firstMillis;
    std::optional<std::int64_t> lastMillis;
    std::uint64_t records = 0;
    std::uint64_t withoutTime = 0;
};

enum class AddOutcome { Stored, AlreadyThere, WithoutTime };

// What the batch in progress (or the last one committed) added.
struct BatchCounts {
    std::uint64_t stored = 0;
    std::uint64_t alreadyThere = 0;
    std::uint64_t withoutTime = 0;
};

// Reception times from `from` (inclusive) to `to` (exclusive), ms since 1970, UTC.
struct TimeRange {
    std::int64_t from = INT64_MIN;
    std::int64_t to = INT64_MAX;
};

struct ChannelPoint {
    std::int64_t millis = 0;
    double value = 0;
};

// The points of one pixel column: those with times in [fromMillis, toMillis). `count` 0 is a
// gap, where min and max mean nothing.
struct ChannelColumn {
    std::int64_t fromMillis = 0;
    std::int64_t toMillis = 0;
    double min = 0;
    double max = 0;
    std::uint64_t count = 0;

    bool operator==(const ChannelColumn&) const = default;
};

// A channel over a time range as the history window draws it: every point, or, where there are
// more than the window can draw, the columns.
struct ChannelHistory {
    bool reduced = false;
    std::vector<ChannelPoint> points;
    std::vector<ChannelColumn> columns;
};

struct RemoveResult {
    // Records that only this source had given, now gone.
    std::uint64_t removed = 0;
    // Records that other sources had given too, kept.
    std::uint64_t kept = 0;
};

struct CheckResult {
    // Each problem found, as a sentence; empty when the archive is sound.
    std::vector<std::string> problems;
    std::uint64_t records = 0;
    std::uint64_t sources = 0;
};

struct ArchiveOptions {
    // How long a write waits for another process's batch before failing. Batches of the window
    // and of live sessions last at most about a second, one of `tarn-tlm archive add` as long
    // as its captures take to decode.
    int busyTimeoutMillis = 10 * 60 * 1000;
};

// The archive in one file. One object is used by one thread at a time; other threads and
// processes use their own.
class Archive {
public:
    static constexpr std::int64_t kApplicationId = 0x54524E36;  // "TRN6"
    static constexpr std::int64_t kSchemaVersion = 1;
    // The points above which the history window gets columns instead.
    static constexpr std::size_t kMaxHistoryPoints = 20'000;

    // Opens the archive at `path`, making it when there is no file there or an empty one.
    // Throws ArchiveError, and leaves the file as it was, when the path is a directory or
    // anything else but a regular file, when the file is no SQLite database, a database of
    // another program, of a newer version of this program, or cut short.
    explicit Archive(const std::string& path, const ArchiveOptions& options = {});
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    const std::string& path() const { return path_; }

    // --- Adding, in batches ---

    // Begins a batch: waits for another writer's batch to end (up to the busy timeout).
    // Throws ArchiveError when the archive cannot be written.
    void beginBatch();
    // The source `info` stands for, made when new. A capture added again keeps its source,
    // and its records without time are counted afresh. Only within a batch.
    std::int64_t addSource(const SourceInfo& info);
    // Changes a source's kind (a capture turns out to be a frame list once read).
    void setSourceKind(std::int64_t source, SourceKind kind);
    // Adds `record` that came through `source`: stores it, links it to the stored one when it
    // is already there, or counts it when it has no reception time. Throws ArchiveError when
    // the write fails (the batch must then be rolled back) and std::invalid_argument when a
    // frame is shorter than the elements a record is made of.
    AddOutcome add(std::int64_t source, const ArchiveRecord& record);
    // Counts `count` records without reception time for `source`, as add does for each.
    void countWithoutTime(std::int64_t source, std::uint64_t count);
    // Makes the batch part of the file. Throws ArchiveError when it cannot be written (a full
    // disk): the batch is rolled back and the file is as it was before it.
    void commitBatch();
    // Forgets the batch. Never throws.
    void rollbackBatch() noexcept;
    bool inBatch() const { return inBatch_; }
    // The counts of the batch in progress or, after commitBatch, of the batch committed.
    const BatchCounts& batchCounts() const { return counts_; }

    // --- Reading ---

    // Every source, in the order they were first added.
    std::vector<SourceSummary> sources();
    // Calls `visit` for each stored record with a time in `range`, of `satellite` or of all,
    // in time order (records of one time in the order they were stored). Memory stays flat.
    void forEachRecord(const TimeRange& range, std::optional<Satellite> satellite,
                       const std::function<void(const StoredRecord&)>& visit);
    // The values of channel `channel` (1..25) of `satellite` at each record in `range`, in
    // time order. Throws std::invalid_argument for another channel.
    std::vector<ChannelPoint> channelPoints(Satellite satellite, int channel,
                                            const TimeRange& range);
    // The same reduced to `columns` (>= 1) columns of equal time: minimum, maximum and count of
    // each. `range` must be finite.
    std::vector<ChannelColumn> channelColumns(Satellite satellite, int channel,
                                              const TimeRange& range, int columns);
    // The points when there are at most `maxPoints`, the columns otherwise.
    ChannelHistory channelHistory(Satellite satellite, int channel, const TimeRange& range,
                                  int columns, std::size_t maxPoints = kMaxHistoryPoints);
    // The number of records of `satellite` (or of all) in `range`.
    std::uint64_t recordCount(const TimeRange& range, std::optional<Satellite> satellite);

    // --- Upkeep ---

    // Removes source `source` and the records only it had given. Throws ArchiveError when
    // there is no such source or the file cannot be written (then nothing changed).
    RemoveResult removeSource(std::int64_t source);
    // SQLite's integrity check and the counts of every source against the records.
    CheckResult check();

private:
    struct GroupRow {
        std::uint8_t satellite = 0;
        std::int64_t ord = 0;
        std::array<std::uint8_t, 16> payload{};
        std::int64_t shape = 0;
        std::int64_t source = 0;
    };
    struct SourceDelta {
        std::uint64_t records = 0;
        std::uint64_t withoutTime = 0;
        bool restartWithoutTime = false;
        std::optional<std::int64_t> first;
        std::optional<std::int64_t> last;
    };
    struct Shape {
        TimeLayout layout = 0;
        // The frames with zeros where the payload bytes go.
        std::array<std::vector<std::uint8_t>, 4> frames;
    };

    void openChecked(const ArchiveOptions& options);
    // True for a file to make an archive of; throws ArchiveError for one to refuse.
    bool judgeHeader(std::uint64_t fileSize) const;
    void createSchema();
    void prepare();
    [[noreturn]] void fail(const char* doing, const sql::Error& error) const;
    std::int64_t shapeId(const std::vector<std::uint8_t>& bytes);
    const Shape& shapeOf(std::int64_t id);
    void loadGroup(std::int64_t millis);
    void noteLink(std::int64_t source, std::int64_t millis);
    template <typename Visit>
    void scanChannel(Satellite satellite, int channel, const TimeRange& range, Visit visit);

    std::string path_;
    sql::Database db_;
    bool inBatch_ = false;
    BatchCounts counts_;

    sql::Statement insertRecord_;
    sql::Statement insertSeen_;
    sql::Statement selectGroup_;
    sql::Statement selectShape_;
    sql::Statement insertShape_;
    sql::Statement readShape_;
    sql::Statement latest_;

    // The records stored at one reception time, as the archive holds them within this batch.
    std::int64_t groupMillis_ = 0;
    bool groupValid_ = false;
    std::vector<GroupRow> group_;
    // The latest reception time in the archive: a later one has no records yet.
    std::optional<std::int64_t> latestMillis_;
    std::unordered_map<std::string, std::int64_t> shapeIds_;
    std::unordered_map<std::int64_t, Shape> shapes_;
    std::map<std::int64_t, SourceDelta> deltas_;
    std::vector<std::uint8_t> shapeBytes_;
};

// Rolls back the archive's batch unless it was committed, when leaving a scope by an exception.
class BatchGuard {
public:
    explicit BatchGuard(Archive& archive) : archive_(archive) { archive_.beginBatch(); }
    ~BatchGuard() {
        if (archive_.inBatch()) {
            archive_.rollbackBatch();
        }
    }
    BatchGuard(const BatchGuard&) = delete;
    BatchGuard& operator=(const BatchGuard&) = delete;
    void commit() { archive_.commitBatch(); }

private:
    Archive& archive_;
};

}  // namespace tarn::archive

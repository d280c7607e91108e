/*
 * Keeps received records in one SQLite file and stores a record once even when several sources
 * deliver it. The constructor judges and opens the file, makes the tables if it is new and
 * prepares the statements; records are then added between beginBatch and commitBatch, under the id
 * that addSource returns. A record is split into its 16 payload bytes, kept in its own row, and
 * the bytes around them, kept as a shape that many records can share; reading joins the two again.
 * Counts and time ranges of the sources gather in memory during a batch and are written at its
 * commit, and removal and checking rely on them.
 */
#include "archive/archive.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

#include "decoding/channel_table.h"
#include "platform/save_file.h"

namespace tarn::archive {

namespace {

// The values of the satellite column. Queries run once for each of them, because the key of record
// begins with the satellite; the group query in prepare() lists the same values and has to change
// together with this array.
constexpr std::uint8_t kSatellites[] = {0, 1, 2};
// The payload's place in a sub-frame, as a half-open range. The bytes before and after it belong
// to the shape.
constexpr std::size_t kPayloadFirst = beacon::kPayloadElement;
constexpr std::size_t kPayloadEnd = beacon::kPayloadElement + beacon::kPayloadLength;
// The greatest length that fits the two length bytes a shape has for each sub-frame.
constexpr std::size_t kLongestFrame = 65535;

// A source is known by name, size and start time together. Each record names one source as its
// holder; every further source that delivered it has a row in seen, so a holder has no row there
// for its own record. The index on seen finds the links of a record, which removal needs, since
// the table's own key begins with the source. WITHOUT ROWID keeps the rows sorted by their key, so
// a satellite's time range is one contiguous stretch.
constexpr const char* kSchema = R"sql(
CREATE TABLE source(
    id INTEGER PRIMARY KEY,
    kind INTEGER NOT NULL,
    name TEXT NOT NULL,
    size INTEGER NOT NULL DEFAULT 0,
    started_ms INTEGER NOT NULL DEFAULT 0,
    added_ms INTEGER NOT NULL,
    first_ms INTEGER,
    last_ms INTEGER,
    records INTEGER NOT NULL DEFAULT 0,
    without_time INTEGER NOT NULL DEFAULT 0,
    UNIQUE(name, size, started_ms));
CREATE TABLE shape(
    id INTEGER PRIMARY KEY,
    bytes BLOB NOT NULL UNIQUE);
CREATE TABLE record(
    satellite INTEGER NOT NULL,
    time_ms INTEGER NOT NULL,
    ord INTEGER NOT NULL,
    payload BLOB NOT NULL,
    shape INTEGER NOT NULL,
    source INTEGER NOT NULL,
    PRIMARY KEY(satellite, time_ms, ord)) WITHOUT ROWID;
CREATE TABLE seen(
    source INTEGER NOT NULL,
    satellite INTEGER NOT NULL,
    time_ms INTEGER NOT NULL,
    ord INTEGER NOT NULL,
    PRIMARY KEY(source, satellite, time_ms, ord)) WITHOUT ROWID;
CREATE INDEX seen_record ON seen(satellite, time_ms, ord);
)sql";

// Milliseconds since the Unix epoch by the system clock, so the value can jump when that clock is
// set.
std::int64_t nowMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// All three must be zero: a database with tables but without an application id belongs to someone
// else and must not be given this schema.
bool isFresh(std::int64_t applicationId, std::int64_t version, std::int64_t tables) {
    return applicationId == 0 && version == 0 && tables == 0;
}

// The value of channel `channel` for each value of the one payload byte it is read from.
std::array<double, 256> channelValues(int channel) {
    // Channels count from 1, and the table is indexed by the number itself. The test stands before
    // the access because operator[] would not catch a wrong number.
    if (channel < 1 || channel > kChannelCount) {
        throw std::invalid_argument("no channel " + std::to_string(channel));
    }
    return channelValuesByByte()[static_cast<std::size_t>(channel)];
}

// Position of the channel's byte in the 16 stored payload bytes, where each slot takes four: slot
// 2, byte 3 is at 2 * 4 + 3 = 11. It has to agree with the order in which add() packs them.
std::size_t payloadIndex(int channel) {
    const PayloadByte source = channelAt(channel).source;
    return static_cast<std::size_t>(source.slot * 4 + source.byte);
}

}  // namespace

// Capture leaves the switch and shares the last return with values outside the enumeration, so
// every input yields a name.
const char* sourceKindName(SourceKind kind) {
    switch (kind) {
    case SourceKind::FrameList:
        return "frame list";
    case SourceKind::Live:
        return "live";
    case SourceKind::Capture:
        break;
    }
    return "capture";
}

// The order matters: prepare() compiles statements that name the tables, so the schema must exist
// by then.
Archive::Archive(const std::string& path, const ArchiveOptions& options) : path_(path) {
    openChecked(options);
    prepare();
}

// A batch that was not committed is dropped, not saved.
Archive::~Archive() {
    rollbackBatch();
}

// Always throws, so callers with a result need no return after it. The message has the form "path:
// doing: SQLite's text".
void Archive::fail(const char* doing, const sql::Error& error) const {
    throw ArchiveError(path_ + ": " + doing + ": " + error.what());
}

// The database header (the first 100 bytes of a SQLite file): the magic text, the page size
// (2 bytes at 16; 1 stands for 65536), the change counter (4 at 24), the page count (4 at 28,
// valid when the counter at 92 equals the one at 24), the user version (4 at 60) and the
// application id (4 at 68), all big-endian. Page 1's b-tree header follows at 100; its
// cell count (2 bytes at 103) is 0 when the database holds no table.
bool Archive::judgeHeader(std::uint64_t fileSize) const {
    namespace fs = std::filesystem;
    // 105 bytes reach just past the cell count at 103 and 104. A shorter file fails the read and
    // is refused as no database.
    std::array<std::uint8_t, 105> header{};
    std::ifstream in(fs::path(path_), std::ios::binary);
    in.read(reinterpret_cast<char*>(header.data()), header.size());
    if (!in) {
        throw ArchiveError(path_ + ": is not an archive (not a SQLite database)");
    }
    const auto word = [&header](std::size_t at) {
        return std::uint32_t{header[at]} << 24 | std::uint32_t{header[at + 1]} << 16 |
               std::uint32_t{header[at + 2]} << 8 | header[at + 3];
    };
    constexpr char kMagic[] = "SQLite format 3";
    // sizeof counts the closing zero too, so 16 bytes are compared, as the format has them.
    if (!std::equal(kMagic, kMagic + sizeof kMagic, header.begin())) {
        throw ArchiveError(path_ + ": is not an archive (not a SQLite database)");
    }
    const std::uint32_t pageSizeField = std::uint32_t{header[16]} << 8 | header[17];
    // 65536 does not fit into the two-byte field, hence the special value. For example 0x10 0x00
    // gives 4096.
    const std::uint64_t pageSize = pageSizeField == 1 ? 65536 : pageSizeField;
    const std::uint32_t pages = word(28);
    // A writer that does not maintain the page count leaves the two counters different; the count
    // is then not used to judge the length.
    const bool pagesValid = word(92) == word(24) && pages != 0;
    // Both numbers are signed 32-bit values in SQLite, so they are compared as such; a version
    // with the top bit set comes out negative and is refused below.
    const auto version = static_cast<std::int32_t>(word(60));
    const auto applicationId = static_cast<std::int32_t>(word(68));
    if (applicationId == 0 && version == 0 && pagesValid && pages == 1 &&
        (std::uint32_t{header[103]} << 8 | header[104]) == 0) {
        return true;  // a database without tables, as another tool may have made it
    }
    // Tested before the version, because the user version of another program's file says nothing
    // about this schema.
    if (applicationId != kApplicationId) {
        throw ArchiveError(path_ +
                           ": is a SQLite database of another program, not an archive of this one");
    }
    if (version > kSchemaVersion) {
        throw ArchiveError(path_ +
                           ": was written by a newer version of this program (archive "
                           "version " +
                           std::to_string(version) + "; this one reads version " +
                           std::to_string(kSchemaVersion) + ")");
    }
    if (version < 1) {
        throw ArchiveError(path_ + ": is a damaged archive (no version)");
    }
    // Unless a write-ahead log holds newer pages, the file holds every page the header counts.
    std::error_code ec;
    // With a log in use, the header may count pages that are still in the log, so the file may
    // rightly be shorter. An empty log holds nothing and does not excuse a short file.
    const fs::path wal(path_ + "-wal");
    const bool walHolds = fs::exists(wal, ec) && fs::file_size(wal, ec) > 0;
    // With 10 pages of 4096 bytes, 40960 are expected: 36864 fails the first test and 40000 both.
    // When the page count is not valid, a length that is no multiple of the page size is still
    // refused. The lower bound of 512, SQLite's smallest page, also keeps a page size of 0 out of
    // the division.
    if (!walHolds && pageSize >= 512 &&
        ((pagesValid && fileSize < pages * pageSize) || fileSize % pageSize != 0)) {
        throw ArchiveError(path_ + ": is cut short (" + std::to_string(fileSize) + " bytes of " +
                           std::to_string(pages * pageSize) + ")");
    }
    return false;
}

// Refuses whatever is not an archive before SQLite touches it, then opens it, trying again while
// it is busy. Returns with db_ open in WAL mode and the tables made if the file was new; otherwise
// it throws.
void Archive::openChecked(const ArchiveOptions& options) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(path_, ec);
    const bool exists = fs::exists(status);
    if (exists && fs::is_directory(status)) {
        throw ArchiveError(path_ + ": is a directory, not an archive");
    }
    if (exists && !fs::is_regular_file(status)) {
        throw ArchiveError(path_ + ": is not a regular file, not an archive");
    }
    // The archive is written where the output files are, by the same rules: in a shared folder
    // a link, FIFO or file that someone else put there is not followed or written.
    if (auto refused = platform::SaveFile::check(path_)) {
        // The description may begin with the path already; it is put in front only when it does
        // not, so that the message names it once.
        const bool named = refused->description.starts_with(path_);
        throw ArchiveError(named ? refused->description : path_ + ": " + refused->description);
    }
    const std::uintmax_t fileSize = exists ? fs::file_size(path_, ec) : 0;
    // SQLite takes a file of no bytes for an empty database, so it is treated like one that does
    // not exist yet.
    bool fresh = !exists || fileSize == 0;
    if (!fresh) {
        // Judged from the file's header before SQLite opens it, so that nothing (not even a
        // log file beside it) is made for a file that is refused.
        fresh = judgeHeader(static_cast<std::uint64_t>(fileSize));
    }
    // Switching a new file to WAL, and reading a log that another process is recovering,
    // fail busy at once without the busy handler's wait: tried again until the busy timeout.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(options.busyTimeoutMillis);
    for (;;) {
        try {
            db_ = sql::Database(path_, false, true);
            db_.setBusyTimeout(options.busyTimeoutMillis);
            // The log mode is kept in the file; switching needs no other connection in the way,
            // which the busy timeout waits for.
            sql::Statement mode(db_, "PRAGMA journal_mode=WAL");
            if (!mode.step() || mode.text(0) != "wal") {
                throw ArchiveError(path_ + ": cannot use a write-ahead log here");
            }
            mode = sql::Statement();
            // In WAL mode NORMAL keeps the file consistent at a crash; only the last batches may
            // be lost at a power cut.
            db_.execute(
                "PRAGMA synchronous=NORMAL; PRAGMA cache_size=-8192; "
                "PRAGMA journal_size_limit=67108864");
            // Still true on a later attempt; createSchema() looks again under the write lock, so a
            // schema made in between is not made twice.
            if (fresh) {
                createSchema();
            }
            return;
        } catch (const sql::Error& error) {
            // The low byte of an extended result code is the primary one: SQLITE_BUSY_RECOVERY is
            // 261, and 261 & 0xFF is 5, SQLITE_BUSY. Without the mask such variants would not be
            // tried again.
            if ((error.code() & 0xFF) == SQLITE_BUSY &&
                std::chrono::steady_clock::now() < deadline) {
                // The half set up connection is dropped first, and the next attempt starts from
                // the beginning with a new one.
                db_ = sql::Database();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            if (error.code() == SQLITE_NOTADB) {
                throw ArchiveError(path_ + ": is not an archive (not a SQLite database)");
            }
            if ((error.code() & 0xFF) == SQLITE_CORRUPT) {
                throw ArchiveError(path_ + ": is a damaged archive: " + error.what());
            }
            fail("cannot open the archive", error);
        }
    }
}

// Makes the tables and marks the file in one transaction, so that other processes see either an
// empty database or a complete archive. BEGIN stands outside the try block: when it fails there is
// no transaction to roll back.
void Archive::createSchema() {
    db_.execute("BEGIN IMMEDIATE");
    try {
        // Another process may have made it meanwhile.
        const std::int64_t applicationId = db_.queryInteger("PRAGMA application_id");
        const std::int64_t version = db_.queryInteger("PRAGMA user_version");
        const std::int64_t tables = db_.queryInteger("SELECT count(*) FROM sqlite_schema");
        if (isFresh(applicationId, version, tables)) {
            db_.execute(kSchema);
            // Both numbers live in the database header and are part of the transaction like the
            // tables. judgeHeader() reads them from there at the next opening.
            db_.execute("PRAGMA application_id=" + std::to_string(kApplicationId) +
                        "; PRAGMA user_version=" + std::to_string(kSchemaVersion));
        } else if (applicationId != kApplicationId || version != kSchemaVersion) {
            db_.execute("ROLLBACK");
            throw ArchiveError(path_ + ": became a file of another program while opened");
        }
        db_.execute("COMMIT");
    } catch (const sql::Error&) {
        db_.execute("ROLLBACK");
        // Passed on as sql::Error, so that openChecked() can still tell a busy database from other
        // failures and try again.
        throw;
    }
}

// Compiles the statements that run for each record once for the life of the archive, instead of at
// every call. Compiling checks the table and column names too, so a file without the expected
// tables fails here and not in the middle of a batch.
void Archive::prepare() {
    try {
        insertRecord_ =
            sql::Statement(db_,
                           "INSERT INTO record(satellite, time_ms, ord, payload, shape, source) "
                           "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
        insertSeen_ = sql::Statement(
            db_,
            "INSERT OR IGNORE INTO seen(source, satellite, time_ms, ord) VALUES(?1, ?2, ?3, ?4)");
        // Naming the satellites lets SQLite seek in the primary key, which begins with satellite
        // and time_ms; a condition on time_ms alone would not give the key its first column.
        selectGroup_ = sql::Statement(db_,
                                      "SELECT satellite, ord, payload, shape, source FROM record "
                                      "WHERE satellite IN (0, 1, 2) AND time_ms = ?1");
        selectShape_ = sql::Statement(db_, "SELECT id FROM shape WHERE bytes = ?1");
        insertShape_ = sql::Statement(db_, "INSERT INTO shape(bytes) VALUES(?1) RETURNING id");
        readShape_ = sql::Statement(db_, "SELECT bytes FROM shape WHERE id = ?1");
        // With the satellite fixed this is a seek to the end of its key range. The aggregate
        // returns one row even without records, holding NULL, which is why beginBatch() tests for
        // it.
        latest_ = sql::Statement(db_, "SELECT max(time_ms) FROM record WHERE satellite = ?1");
    } catch (const sql::Error& error) {
        fail("cannot read the archive", error);
    }
}

// Starts the transaction that add() needs and clears what is kept per batch. Batches do not nest:
// a second call throws std::logic_error and leaves the running one alone.
void Archive::beginBatch() {
    if (inBatch_) {
        throw std::logic_error("a batch is in progress");
    }
    try {
        // IMMEDIATE takes the write lock now, waiting for another writer, rather than failing
        // busy at the first write when a reader's snapshot is stale.
        db_.execute("BEGIN IMMEDIATE");
        // Set only after BEGIN succeeded; if that fails, rollbackBatch() finds no batch and sends
        // no ROLLBACK.
        inBatch_ = true;
        counts_ = {};
        deltas_.clear();
        groupValid_ = false;
        latestMillis_.reset();
        // Finds the latest time stored for any satellite. It stays unset for an empty archive.
        // Another process may have added records since the last batch, so it is read anew under
        // the write lock.
        for (const std::uint8_t satellite : kSatellites) {
            latest_.bind(1, satellite);
            if (latest_.step() && !latest_.isNull(0)) {
                latestMillis_ = std::max(latestMillis_.value_or(INT64_MIN), latest_.integer(0));
            }
            latest_.reset();
        }
    } catch (const sql::Error& error) {
        rollbackBatch();
        fail("cannot write to the archive", error);
    }
}

// Returns the id of the source with this name, size and start time, and makes a row when there is
// none, so reading the same file twice does not give two sources. Call it inside the batch: the
// note it may leave in deltas_ is cleared by beginBatch() and written by commitBatch().
std::int64_t Archive::addSource(const SourceInfo& info) {
    try {
        sql::Statement find(db_,
                            "SELECT id, kind FROM source WHERE name = ?1 AND size = ?2 AND "
                            "started_ms = ?3");
        find.bind(1, info.name)
            .bind(2, static_cast<std::int64_t>(info.size))
            .bind(3, info.startedMillis);
        if (find.step()) {
            const std::int64_t id = find.integer(0);
            // A file given again is read from its start, so its records without time are counted
            // anew and replace the old number: a capture with 3 of them still shows 3 after a
            // second reading, not 6. A live source goes on where it was, and its count keeps
            // growing.
            if (info.kind != SourceKind::Live) {
                SourceDelta& delta = deltas_[id];
                delta.restartWithoutTime = true;
                delta.withoutTime = 0;
            }
            return id;
        }
        sql::Statement insert(db_,
                              "INSERT INTO source(kind, name, size, started_ms, added_ms) "
                              "VALUES(?1, ?2, ?3, ?4, ?5) RETURNING id");
        insert.bind(1, static_cast<std::int64_t>(info.kind))
            .bind(2, info.name)
            .bind(3, static_cast<std::int64_t>(info.size))
            .bind(4, info.startedMillis)
            .bind(5, nowMillis());
        // SQLite makes the whole change during the first step of a statement with RETURNING, and
        // that step delivers the row with the new id.
        insert.step();
        const std::int64_t id = insert.integer(0);
        insert.reset();
        return id;
    } catch (const sql::Error& error) {
        fail("cannot write to the archive", error);
    }
}

// Takes effect at once instead of waiting in deltas_. Inside a batch it is undone with the batch;
// outside one SQLite commits it by itself.
void Archive::setSourceKind(std::int64_t source, SourceKind kind) {
    try {
        sql::Statement update(db_, "UPDATE source SET kind = ?1 WHERE id = ?2");
        update.bind(1, static_cast<std::int64_t>(kind)).bind(2, source).run();
    } catch (const sql::Error& error) {
        fail("cannot write to the archive", error);
    }
}

// Looks in memory first, then in the table, and inserts the shape if it is in neither. Equal bytes
// therefore have one id, and add() can compare ids instead of whole frames.
std::int64_t Archive::shapeId(const std::vector<std::uint8_t>& bytes) {
    std::string key(bytes.begin(), bytes.end());
    if (const auto known = shapeIds_.find(key); known != shapeIds_.end()) {
        return known->second;
    }
    std::int64_t id = 0;
    selectShape_.bindBlob(1, bytes);
    if (selectShape_.step()) {
        id = selectShape_.integer(0);
        selectShape_.reset();
    } else {
        // The lookup is reset before the insert, so that no read of the shape table is still open
        // while it is written.
        selectShape_.reset();
        insertShape_.bindBlob(1, bytes);
        insertShape_.step();
        id = insertShape_.integer(0);
        insertShape_.reset();
    }
    // Kept beyond the commit, since a committed shape keeps its id; rollbackBatch() empties the
    // map.
    shapeIds_.emplace(std::move(key), id);
    return id;
}

// Rebuilds the four frames from the stored bytes, the reverse of the packing in add(): one layout
// byte, then for each sub-frame two length bytes and the frame without its payload. The result is
// kept in shapes_, so each shape is unpacked once for as long as it stays there.
const Archive::Shape& Archive::shapeOf(std::int64_t id) {
    if (const auto known = shapes_.find(id); known != shapes_.end()) {
        return known->second;
    }
    Shape shape;
    readShape_.bind(1, id);
    if (!readShape_.step()) {
        readShape_.reset();
        throw ArchiveError(path_ + ": is a damaged archive (a record without its shape)");
    }
    const std::span<const std::uint8_t> bytes = readShape_.blob(0);
    bool sound = !bytes.empty();
    std::size_t at = 1;
    if (sound) {
        shape.layout = bytes[0];
    }
    for (std::size_t s = 0; s < 4 && sound; ++s) {
        // Each read is checked against the end of the blob first, because the bytes come from the
        // file and can be damaged.
        if (at + 2 > bytes.size()) {
            sound = false;
            break;
        }
        const std::size_t length = std::size_t{bytes[at]} << 8 | bytes[at + 1];
        at += 2;
        // The length is that of the whole frame, payload included, while the blob leaves those
        // bytes out: a frame of 256 bytes with 4 of payload has 252 stored.
        const std::size_t stored = length - beacon::kPayloadLength;
        if (length < beacon::kBytesRead || at + stored > bytes.size()) {
            sound = false;
            break;
        }
        std::vector<std::uint8_t>& frame = shape.frames[s];
        // The payload's place is left at zero; forEachRecord() fills it for each record in its own
        // copy, so the shared shape stays as it is.
        frame.assign(length, 0);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), kPayloadFirst, frame.begin());
        std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(at + kPayloadFirst),
                  bytes.begin() + static_cast<std::ptrdiff_t>(at + stored),
                  frame.begin() + kPayloadEnd);
        at += stored;
    }
    // The span points into the statement's row, so the reset waits until all bytes are copied.
    readShape_.reset();
    // Bytes left over after the fourth frame are damage as well, not something to pass over.
    if (!sound || at != bytes.size()) {
        throw ArchiveError(path_ + ": is a damaged archive (a frame shape of the wrong size)");
    }
    return shapes_.emplace(id, std::move(shape)).first->second;
}

// Fills group_ with the rows of all satellites at this millisecond, since ord is counted over all
// of them together. add() compares new records with this copy instead of querying for each one.
void Archive::loadGroup(std::int64_t millis) {
    group_.clear();
    selectGroup_.bind(1, millis);
    while (selectGroup_.step()) {
        GroupRow row;
        row.satellite = static_cast<std::uint8_t>(selectGroup_.integer(0));
        row.ord = selectGroup_.integer(1);
        const auto payload = selectGroup_.blob(2);
        // Copies no more than either side holds, whatever the size of the stored blob.
        std::copy_n(payload.begin(), std::min(payload.size(), row.payload.size()),
                    row.payload.begin());
        row.shape = selectGroup_.integer(3);
        row.source = selectGroup_.integer(4);
        group_.push_back(row);
    }
    selectGroup_.reset();
}

// Counts one more record for the source and widens its time range to include millis. Called once
// for each new tie between a source and a record, whether as holder or through seen, which is the
// sum check() expects. For the first record value_or(millis) makes both ends equal to it.
void Archive::noteLink(std::int64_t source, std::int64_t millis) {
    SourceDelta& delta = deltas_[source];
    ++delta.records;
    delta.first = std::min(delta.first.value_or(millis), millis);
    delta.last = std::max(delta.last.value_or(millis), millis);
}

// Such records are not stored; they show up only in the count of the source, written at commit,
// and in the counts of the batch.
void Archive::countWithoutTime(std::int64_t source, std::uint64_t count) {
    deltas_[source].withoutTime += count;
    counts_.withoutTime += count;
}

// Stores the record, or ties the source to an equal one already there. Two records are equal when
// time, satellite, shape and payload all agree. Different records of the same millisecond are all
// kept and told apart by ord.
AddOutcome Archive::add(std::int64_t source, const ArchiveRecord& record) {
    if (!inBatch_) {
        throw std::logic_error("no batch in progress");
    }
    if (!record.time) {
        countWithoutTime(source, 1);
        return AddOutcome::WithoutTime;
    }
    shapeBytes_.clear();
    shapeBytes_.push_back(record.time->layout);
    std::array<std::uint8_t, 16> payload{};
    for (std::size_t s = 0; s < 4; ++s) {
        const std::span<const std::uint8_t> frame = record.frames[s];
        // Refused before anything of this record is written. Beyond 65535 the length would not fit
        // its two bytes, and shapeOf() could not find the next frame.
        if (frame.size() < beacon::kBytesRead || frame.size() > kLongestFrame) {
            throw std::invalid_argument("a sub-frame of " + std::to_string(frame.size()) +
                                        " bytes");
        }
        // High byte first: a length of 1000, 0x03E8, is stored as 3 and 232. shapeOf() reads it in
        // the same order.
        shapeBytes_.push_back(static_cast<std::uint8_t>(frame.size() >> 8));
        shapeBytes_.push_back(static_cast<std::uint8_t>(frame.size()));
        shapeBytes_.insert(shapeBytes_.end(), frame.begin(), frame.begin() + kPayloadFirst);
        shapeBytes_.insert(shapeBytes_.end(), frame.begin() + kPayloadEnd, frame.end());
        // The payload changes from record to record while the rest can repeat; keeping it out of
        // the shape is what lets records share one. Sub-frame s fills the bytes from 4 * s.
        std::copy(frame.begin() + kPayloadFirst, frame.begin() + kPayloadEnd,
                  payload.begin() + static_cast<std::ptrdiff_t>(4 * s));
    }
    const auto satellite = static_cast<std::uint8_t>(record.satellite);
    const std::int64_t millis = record.time->millis;
    try {
        const std::int64_t shape = shapeId(shapeBytes_);
        if (!groupValid_ || groupMillis_ != millis) {
            // Records that follow each other in time need no query. With 5000 as the latest time,
            // a record at 5001 cannot have company yet, but one at 5000 can, so the equal case
            // loads too.
            if (latestMillis_ && millis <= *latestMillis_) {
                loadGroup(millis);
            } else {
                group_.clear();  // later than anything stored
            }
            groupMillis_ = millis;
            groupValid_ = true;
        }
        std::int64_t nextOrd = 0;
        for (const GroupRow& row : group_) {
            // One more than the highest ord of any satellite at this time, and 0 for the first
            // record. Taking it over all satellites lets forEachRecord() return records of the
            // same millisecond in the order they were stored.
            nextOrd = std::max(nextOrd, row.ord + 1);
            if (row.satellite != satellite || row.shape != shape || row.payload != payload) {
                continue;
            }
            ++counts_.alreadyThere;
            // The holder giving its own record again needs no link: its row in record already ties
            // it.
            if (row.source != source) {
                insertSeen_.bind(1, source).bind(2, satellite).bind(3, millis).bind(4, row.ord);
                insertSeen_.run();
                // The insert ignores a link that exists and then changes 0 rows. Only a new link
                // counts, so reading a file twice leaves its record count as it was.
                if (db_.changes() > 0) {
                    noteLink(source, millis);
                }
            }
            return AddOutcome::AlreadyThere;
        }
        insertRecord_.bind(1, satellite)
            .bind(2, millis)
            .bind(3, nextOrd)
            .bindBlob(4, payload)
            .bind(5, shape)
            .bind(6, source);
        insertRecord_.run();
        // Kept in step with the table, so that the next record of this millisecond is compared
        // with this one too.
        group_.push_back(GroupRow{satellite, nextOrd, payload, shape, source});
        // Raised at once: after the batch moves on to another time and comes back, this record has
        // to be loaded from the table.
        latestMillis_ = std::max(latestMillis_.value_or(millis), millis);
        noteLink(source, millis);
        ++counts_.stored;
        return AddOutcome::Stored;
    } catch (const sql::Error& error) {
        fail("cannot write to the archive", error);
    }
}

// Writes the gathered counts to the source rows and ends the transaction, so records and counts
// become visible together. On a SQLite error the batch is rolled back and the call throws; nothing
// of it remains half added.
void Archive::commitBatch() {
    if (!inBatch_) {
        throw std::logic_error("no batch in progress");
    }
    try {
        // The two-argument min and max of SQLite give NULL when either side is NULL, hence the
        // coalesce: without a stored first time, 1000 gives 1000; with 2000 stored it gives 1000
        // as well. A source that got no new record binds NULL and keeps its range. After a file is
        // given again, the count without time is replaced, otherwise increased.
        sql::Statement update(
            db_,
            "UPDATE source SET records = records + ?2, "
            "without_time = CASE WHEN ?3 THEN ?4 ELSE without_time + ?4 END, "
            "first_ms = CASE WHEN ?5 IS NULL THEN first_ms ELSE min(coalesce(first_ms, ?5), ?5) "
            "END, "
            "last_ms = CASE WHEN ?6 IS NULL THEN last_ms ELSE max(coalesce(last_ms, ?6), ?6) END "
            "WHERE id = ?1");
        for (const auto& [id, delta] : deltas_) {
            update.bind(1, id)
                .bind(2, static_cast<std::int64_t>(delta.records))
                .bind(3, std::int64_t{delta.restartWithoutTime})
                .bind(4, static_cast<std::int64_t>(delta.withoutTime));
            // noteLink() sets both ends together, so testing the first is enough for both.
            if (delta.first) {
                update.bind(5, *delta.first).bind(6, *delta.last);
            } else {
                update.bindNull(5).bindNull(6);
            }
            update.run();
        }
        // The statement is ended before the commit, so that nothing is active on the connection
        // any more.
        update = sql::Statement();
        db_.execute("COMMIT");
        inBatch_ = false;
        groupValid_ = false;
        deltas_.clear();
    } catch (const sql::Error& error) {
        rollbackBatch();
        fail("cannot write to the archive; the batch was not added", error);
    }
}

// Does nothing without a batch, so the destructor and error paths can call it at any time. It
// throws nothing, as an error is already on its way in most of the callers.
void Archive::rollbackBatch() noexcept {
    if (!inBatch_) {
        return;
    }
    // Cleared before SQLite is asked, so that the state in memory is that of no batch even when
    // ROLLBACK fails.
    inBatch_ = false;
    groupValid_ = false;
    deltas_.clear();
    // Shapes made in the batch are gone, and their ids may be given to others.
    shapeIds_.clear();
    shapes_.clear();
    try {
        // Ends inserts that a failure may have left active before the transaction is undone.
        insertRecord_.reset();
        insertSeen_.reset();
        db_.execute("ROLLBACK");
    } catch (const sql::Error&) {
        // SQLite has rolled back already when a write failed this way (SQLITE_FULL, I/O).
    }
}

// Lists the sources in the order of their ids. The counts are those of the last commit; what a
// running batch has gathered in deltas_ is not in them yet.
std::vector<SourceSummary> Archive::sources() {
    std::vector<SourceSummary> list;
    try {
        sql::Statement select(db_,
                              "SELECT id, kind, name, size, started_ms, added_ms, first_ms, "
                              "last_ms, records, without_time FROM source ORDER BY id");
        while (select.step()) {
            SourceSummary summary;
            summary.id = select.integer(0);
            // A number outside the known kinds is brought to the nearest one, so the enumeration
            // does not get a value it has no name for.
            summary.info.kind = static_cast<SourceKind>(std::clamp<std::int64_t>(
                select.integer(1), 0, static_cast<std::int64_t>(SourceKind::Live)));
            summary.info.name = select.text(2);
            summary.info.size = static_cast<std::uint64_t>(select.integer(3));
            summary.info.startedMillis = select.integer(4);
            summary.addedMillis = select.integer(5);
            // Both times are written together, so one test serves for both. They stay unset for a
            // source without stored records.
            if (!select.isNull(6)) {
                summary.firstMillis = select.integer(6);
                summary.lastMillis = select.integer(7);
            }
            summary.records = static_cast<std::uint64_t>(select.integer(8));
            summary.withoutTime = static_cast<std::uint64_t>(select.integer(9));
            list.push_back(std::move(summary));
        }
    } catch (const sql::Error& error) {
        fail("cannot read the archive", error);
    }
    return list;
}

// Visits the records from range.from up to but not including range.to, by time and then ord. One
// ordered query runs for each wanted satellite, and the earliest current row of them is taken each
// time, so nothing has to be sorted or held in memory as a whole.
void Archive::forEachRecord(const TimeRange& range, std::optional<Satellite> satellite,
                            const std::function<void(const StoredRecord&)>& visit) {
    struct Cursor {
        sql::Statement statement;
        bool has = false;
        std::uint8_t satellite = 0;
    };
    std::vector<Cursor> cursors;
    StoredRecord record;
    try {
        for (const std::uint8_t s : kSatellites) {
            if (satellite && static_cast<std::uint8_t>(*satellite) != s) {
                continue;
            }
            Cursor cursor{sql::Statement(db_,
                                         "SELECT time_ms, ord, payload, shape FROM record "
                                         "WHERE satellite = ?1 AND time_ms >= ?2 AND "
                                         "time_ms < ?3 ORDER BY time_ms, ord"),
                          false, s};
            cursor.statement.bind(1, s).bind(2, range.from).bind(3, range.to);
            // Each cursor stands on its first row before the merge begins; has is false for a
            // satellite with nothing in the range.
            cursor.has = cursor.statement.step();
            cursors.push_back(std::move(cursor));
        }
        // The satellites' ranges merged by time and order of storing.
        for (;;) {
            Cursor* next = nullptr;
            for (Cursor& cursor : cursors) {
                if (!cursor.has) {
                    continue;
                }
                // Example: with one cursor at (5000, 1) and another at (5000, 0), the second goes
                // first. Cursors without rows left are passed over, and when none has any the loop
                // ends.
                if (next == nullptr ||
                    std::pair(cursor.statement.integer(0), cursor.statement.integer(1)) <
                        std::pair(next->statement.integer(0), next->statement.integer(1))) {
                    next = &cursor;
                }
            }
            if (next == nullptr) {
                break;
            }
            sql::Statement& row = next->statement;
            const Shape& shape = shapeOf(row.integer(3));
            const std::span<const std::uint8_t> payload = row.blob(2);
            if (payload.size() != 16) {
                throw ArchiveError(path_ + ": is a damaged archive (a record of " +
                                   std::to_string(payload.size()) + " payload bytes)");
            }
            record.satellite = static_cast<Satellite>(next->satellite);
            record.time = ReceptionTime{row.integer(0), shape.layout};
            for (std::size_t s = 0; s < 4; ++s) {
                std::copy_n(payload.begin() + static_cast<std::ptrdiff_t>(4 * s), 4,
                            record.groups[s].begin());
                // assign reuses the memory of the record before. The frame gets the zeroed payload
                // of the shape first and the real bytes in the next step.
                record.frames[s].assign(shape.frames[s].begin(), shape.frames[s].end());
                std::copy_n(record.groups[s].begin(), 4, record.frames[s].begin() + kPayloadFirst);
            }
            // The same StoredRecord object is filled again for the next row, so a visitor that
            // wants to keep it has to copy it.
            visit(record);
            // Only the cursor just used moves on; the others keep their rows for the next
            // comparison.
            next->has = row.step();
        }
    } catch (const sql::Error& error) {
        fail("cannot read the archive", error);
    }
}

template <typename Visit>
void Archive::scanChannel(Satellite satellite, int channel, const TimeRange& range, Visit visit) {
    // Checks the channel number as well, so it stands before payloadIndex(). The table holds the
    // value for each of the 256 possible bytes, and a row then costs one lookup instead of a
    // conversion.
    const std::array<double, 256> values = channelValues(channel);
    const std::size_t index = payloadIndex(channel);
    try {
        sql::Statement select(db_,
                              "SELECT time_ms, payload FROM record WHERE satellite = ?1 AND "
                              "time_ms >= ?2 AND time_ms < ?3 ORDER BY time_ms, ord");
        select.bind(1, static_cast<std::int64_t>(satellite)).bind(2, range.from).bind(3, range.to);
        while (select.step()) {
            const std::span<const std::uint8_t> payload = select.blob(1);
            // Only the byte that is needed has to be there. The check protects the index below
            // against a stored blob that is too short.
            if (payload.size() <= index) {
                throw ArchiveError(path_ + ": is a damaged archive (a record of " +
                                   std::to_string(payload.size()) + " payload bytes)");
            }
            visit(select.integer(0), values[payload[index]]);
        }
    } catch (const sql::Error& error) {
        fail("cannot read the archive", error);
    }
}

// One point for each record, in order of time; records of the same millisecond each give their
// own. The list grows with the range, so channelHistory() asks for the count first.
std::vector<ChannelPoint> Archive::channelPoints(Satellite satellite, int channel,
                                                 const TimeRange& range) {
    std::vector<ChannelPoint> points;
    scanChannel(satellite, channel, range, [&points](std::int64_t millis, double value) {
        points.push_back(ChannelPoint{millis, value});
    });
    return points;
}

// Divides the range into equal columns and gives each the least and greatest value and the number
// of its records. The result has the same size however many records there are. A count of 0 marks
// a column without records, whose min and max were not set from any.
std::vector<ChannelColumn> Archive::channelColumns(Satellite satellite, int channel,
                                                   const TimeRange& range, int columns) {
    constexpr int kMostColumns = 1 << 20;
    // The halved limits keep the span within 64 bits: the widest one allowed is exactly INT64_MAX.
    // With at most 2^20 columns, the product part * i in bound stays within 2^40.
    if (columns < 1 || columns > kMostColumns || range.to <= range.from ||
        range.from < INT64_MIN / 2 || range.to > INT64_MAX / 2) {
        throw std::invalid_argument("no columns");
    }
    const auto count = static_cast<std::size_t>(columns);
    const std::int64_t span = range.to - range.from;
    const std::int64_t whole = span / columns;
    const std::int64_t part = span % columns;
    // from + span * i / columns, exactly, without overflow.
    const auto bound = [&](std::int64_t i) { return range.from + whole * i + part * i / columns; };
    std::vector<ChannelColumn> result(count);
    for (std::size_t i = 0; i < count; ++i) {
        result[i].fromMillis = bound(static_cast<std::int64_t>(i));
        result[i].toMillis = bound(static_cast<std::int64_t>(i) + 1);
    }
    const double perMilli = static_cast<double>(columns) / static_cast<double>(span);
    scanChannel(satellite, channel, range, [&](std::int64_t millis, double value) {
        const double estimate = static_cast<double>(millis - range.from) * perMilli;
        // Brought into 0 to count - 1 before use, so that rounding cannot lead outside the vector.
        auto i = std::min(count - 1, static_cast<std::size_t>(std::max(0.0, estimate)));
        // The estimate in double precision may be a column off.
        while (i + 1 < count && millis >= result[i].toMillis) {
            ++i;
        }
        while (i > 0 && millis < result[i].fromMillis) {
            --i;
        }
        ChannelColumn& column = result[i];
        // The first value sets both ends; comparing it with the initial ones could leave a bound
        // that no record has.
        if (column.count == 0) {
            column.min = value;
            column.max = value;
        } else {
            column.min = std::min(column.min, value);
            column.max = std::max(column.max, value);
        }
        ++column.count;
    });
    return result;
}

// Counts from range.from up to but not including range.to, the same half-open range as the reading
// queries. Without a satellite the counts of all of them are added up.
std::uint64_t Archive::recordCount(const TimeRange& range, std::optional<Satellite> satellite) {
    std::uint64_t total = 0;
    try {
        sql::Statement count(db_,
                             "SELECT count(*) FROM record WHERE satellite = ?1 AND "
                             "time_ms >= ?2 AND time_ms < ?3");
        for (const std::uint8_t s : kSatellites) {
            if (satellite && static_cast<std::uint8_t>(*satellite) != s) {
                continue;
            }
            count.bind(1, s).bind(2, range.from).bind(3, range.to);
            count.step();
            total += static_cast<std::uint64_t>(count.integer(0));
            count.reset();
        }
    } catch (const sql::Error& error) {
        fail("cannot read the archive", error);
    }
    return total;
}

// Returns single points while there are at most maxPoints, and columns from the first record above
// that. reduced tells the caller which of the two lists is filled.
ChannelHistory Archive::channelHistory(Satellite satellite, int channel, const TimeRange& range,
                                       int columns, std::size_t maxPoints) {
    ChannelHistory history;
    if (recordCount(range, satellite) <= maxPoints) {
        history.points = channelPoints(satellite, channel, range);
    } else {
        history.reduced = true;
        history.columns = channelColumns(satellite, channel, range, columns);
    }
    return history;
}

// Takes a source out together with the records that no other source delivered. In the result,
// removed counts those, and kept counts the records that stay because another source has them too.
// An unknown id throws before anything is changed.
RemoveResult Archive::removeSource(std::int64_t source) {
    RemoveResult result;
    BatchGuard batch(*this);
    try {
        sql::Statement find(db_, "SELECT first_ms, last_ms FROM source WHERE id = ?1");
        find.bind(1, source);
        if (!find.step()) {
            throw ArchiveError(path_ + ": has no source " + std::to_string(source));
        }
        // Without a time range the source holds no record, and the steps over the tables are left
        // out.
        const bool hasRecords = !find.isNull(0);
        const std::int64_t first = find.integer(0);
        const std::int64_t last = find.integer(1);
        find = sql::Statement();
        if (hasRecords) {
            // The source's records all lie in its time range, so each step is a range of
            // the tables. A record that another source gave too passes to one of them.
            sql::Statement promote(
                db_,
                "UPDATE record SET source = (SELECT min(s.source) FROM seen s WHERE "
                "s.satellite = record.satellite AND s.time_ms = record.time_ms AND "
                "s.ord = record.ord) "
                "WHERE satellite = ?1 AND time_ms BETWEEN ?2 AND ?3 AND source = ?4 AND "
                "EXISTS (SELECT 1 FROM seen s WHERE s.satellite = record.satellite AND "
                "s.time_ms = record.time_ms AND s.ord = record.ord)");
            sql::Statement dropPromoted(
                db_,
                "DELETE FROM seen WHERE satellite = ?1 AND time_ms BETWEEN ?2 AND ?3 AND "
                "source = (SELECT r.source FROM record r WHERE r.satellite = seen.satellite "
                "AND r.time_ms = seen.time_ms AND r.ord = seen.ord)");
            sql::Statement remove(db_,
                                  "DELETE FROM record WHERE satellite = ?1 AND time_ms BETWEEN "
                                  "?2 AND ?3 AND source = ?4");
            // The order is needed. Say source 1 holds a record that 2 and 3 gave too: promote
            // makes 2, the lowest id, its holder; dropPromoted deletes the link of 2, as a holder
            // has none; the link of 3 stays. What still names source 1 after that has no other
            // source and is deleted. Removing first would lose the shared records. The record
            // counts of 2 and 3 stay right, since a link turned into a holder.
            for (const std::uint8_t s : kSatellites) {
                promote.bind(1, s).bind(2, first).bind(3, last).bind(4, source).run();
                result.kept += static_cast<std::uint64_t>(db_.changes());
                dropPromoted.bind(1, s).bind(2, first).bind(3, last).run();
                remove.bind(1, s).bind(2, first).bind(3, last).bind(4, source).run();
                result.removed += static_cast<std::uint64_t>(db_.changes());
            }
        }
        // These are records that another source holds and this one gave again. The records stay,
        // and only the tie to this source goes.
        sql::Statement links(db_, "DELETE FROM seen WHERE source = ?1");
        links.bind(1, source).run();
        result.kept += static_cast<std::uint64_t>(db_.changes());
        sql::Statement drop(db_, "DELETE FROM source WHERE id = ?1");
        drop.bind(1, source).run();
    } catch (const sql::Error& error) {
        fail("cannot remove the source", error);
    }
    // Reached only when every step succeeded, so a failed removal is not committed in part.
    batch.commit();
    counts_ = {};
    return result;
}

// Tests SQLite's own structures first and then the rules between the tables, collecting each
// breach as a line of text. An empty list of problems means that nothing was found. It reads only
// and repairs nothing.
CheckResult Archive::check() {
    CheckResult result;
    try {
        sql::Statement integrity(db_, "PRAGMA integrity_check");
        while (integrity.step()) {
            const std::string line = integrity.text(0);
            // integrity_check answers with the single row "ok" or with one row for each problem.
            if (line != "ok") {
                result.problems.push_back("SQLite: " + line);
            }
        }
        integrity = sql::Statement();
        sql::Statement primaries(db_,
                                 "SELECT count(*) FROM record WHERE satellite = ?1 AND "
                                 "time_ms BETWEEN ?2 AND ?3 AND source = ?4");
        sql::Statement again(db_, "SELECT count(*) FROM seen WHERE source = ?1");
        std::uint64_t primaryTotal = 0;
        for (const SourceSummary& source : sources()) {
            ++result.sources;
            std::uint64_t linked = 0;
            // Only records within the source's stored times are counted, as removeSource() looks
            // there and nowhere else; a record outside them would be left behind by a removal.
            if (source.firstMillis) {
                for (const std::uint8_t s : kSatellites) {
                    primaries.bind(1, s)
                        .bind(2, *source.firstMillis)
                        .bind(3, *source.lastMillis)
                        .bind(4, source.id);
                    primaries.step();
                    linked += static_cast<std::uint64_t>(primaries.integer(0));
                    primaries.reset();
                }
            }
            primaryTotal += linked;
            again.bind(1, source.id);
            again.step();
            linked += static_cast<std::uint64_t>(again.integer(0));
            again.reset();
            // Holder rows and links together have to give the count that noteLink() built up: 90
            // records held and 10 linked need a count of 100.
            if (linked != source.records) {
                result.problems.push_back("source " + std::to_string(source.id) + " counts " +
                                          std::to_string(source.records) + " records, " +
                                          std::to_string(linked) + " are linked to it");
            }
        }
        result.records =
            static_cast<std::uint64_t>(db_.queryInteger("SELECT count(*) FROM record"));
        // Each record has one holder, so the sum over all sources equals the whole table. A
        // difference means records whose source has no row or whose time is outside its range.
        if (primaryTotal != result.records) {
            result.problems.push_back(std::to_string(result.records - primaryTotal) +
                                      " records lie outside their source's times or have no "
                                      "source");
        }
        // A link must name a stored record that another source holds. A link of the holder itself
        // would count the record twice for that source.
        const std::int64_t strayLinks = db_.queryInteger(
            "SELECT count(*) FROM seen WHERE NOT EXISTS (SELECT 1 FROM record r WHERE "
            "r.satellite = seen.satellite AND r.time_ms = seen.time_ms AND r.ord = seen.ord "
            "AND r.source <> seen.source)");
        if (strayLinks != 0) {
            result.problems.push_back(std::to_string(strayLinks) +
                                      " links name no record or the record's own source");
        }
        // Reading such a record would fail in shapeOf(), so it is reported here beforehand.
        const std::int64_t shapeless = db_.queryInteger(
            "SELECT count(*) FROM record WHERE shape NOT IN (SELECT id FROM shape)");
        if (shapeless != 0) {
            result.problems.push_back(std::to_string(shapeless) + " records have no frame shape");
        }
    } catch (const sql::Error& error) {
        // The error becomes one more problem, so that what was found before it is still returned.
        result.problems.push_back(std::string("SQLite: ") + error.what());
    }
    return result;
}

}  // namespace tarn::archive

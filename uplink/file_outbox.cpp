/*
 * Keeps items in an SQLite table until they are explicitly taken out. push() adds a row, oldest()
 * reads rows without deleting them, and remove() deletes one by id, so an item read but not yet
 * removed when the program stops is handed out again. The constructor throws on database errors;
 * the other methods catch them and leave the message in lastError_, which a later success does not
 * clear.
 */
#include "uplink/file_outbox.h"

#include "archive/sqlite_db.h"

namespace tarn::uplink {

namespace {

// "TOUT", so that the file is told from an archive or another program's database.
constexpr std::int64_t kApplicationId = 0x544F5554;
constexpr std::int64_t kVersion = 1;

}  // namespace

FileOutbox::FileOutbox(const std::string& path) : path_(path) {
    try {
        db_ = std::make_unique<sql::Database>(path, false, true);
        db_->setBusyTimeout(60'000);
        const std::int64_t id = db_->queryInteger("PRAGMA application_id");
        const std::int64_t tables =
            db_->queryInteger("SELECT count(*) FROM sqlite_master WHERE type = 'table'");
        // A new file has id 0 and no tables. Two programs may both get here: BEGIN IMMEDIATE makes
        // the second wait, and IF NOT EXISTS lets it pass. WAL comes first because SQLite cannot
        // enter it inside a transaction. AUTOINCREMENT never reuses an id, so a late remove()
        // cannot hit a newer item. The decimal application_id must equal kApplicationId, or the
        // next opening is refused.
        if (id == 0 && tables == 0) {
            db_->execute("PRAGMA journal_mode = WAL");
            db_->execute(
                "BEGIN IMMEDIATE;"
                "CREATE TABLE IF NOT EXISTS item (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                " destination TEXT NOT NULL, payload BLOB NOT NULL);"
                "CREATE INDEX IF NOT EXISTS item_destination ON item (destination, id);"
                "PRAGMA application_id = 1414485332; PRAGMA user_version = 1; COMMIT;");
        } else if (id != kApplicationId || db_->queryInteger("PRAGMA user_version") != kVersion) {
            throw std::runtime_error(path + ": not an outbox of this program; it is left alone");
        }
        // Unlike WAL mode, this setting belongs to the connection and is not stored in the file,
        // so it is made at every opening.
        db_->execute("PRAGMA synchronous = FULL");
    } catch (const sql::Error& error) {
        throw std::runtime_error(path + ": " + error.what());
    }
}

FileOutbox::~FileOutbox() = default;

bool FileOutbox::push(std::string_view destination, std::string_view payload) {
    try {
        sql::Statement insert(*db_, "INSERT INTO item (destination, payload) VALUES (?, ?)");
        insert.bind(1, destination)
            .bindBlob(
                2, std::span(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()))
            .run();
        return true;
    } catch (const sql::Error& error) {
        lastError_ = path_ + ": " + error.what();
        return false;
    }
}

std::vector<OutboxItem> FileOutbox::oldest(std::string_view destination, std::size_t limit) {
    std::vector<OutboxItem> items;
    try {
        sql::Statement select(
            *db_, "SELECT id, payload FROM item WHERE destination = ? ORDER BY id LIMIT ?");
        select.bind(1, destination).bind(2, static_cast<std::int64_t>(limit));
        while (select.step()) {
            const auto bytes = select.blob(1);
            items.push_back(
                {static_cast<std::uint64_t>(select.integer(0)), std::string(destination),
                 std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size())});
        }
    } catch (const sql::Error& error) {
        // Rows read before the failure are still returned, so a short or empty result does not
        // prove that nothing more waits.
        lastError_ = path_ + ": " + error.what();
    }
    return items;
}

void FileOutbox::remove(std::uint64_t id) {
    try {
        sql::Statement erase(*db_, "DELETE FROM item WHERE id = ?");
        erase.bind(1, static_cast<std::int64_t>(id)).run();
    } catch (const sql::Error& error) {
        lastError_ = path_ + ": " + error.what();
    }
}

std::uint64_t FileOutbox::waiting(std::string_view destination) {
    try {
        sql::Statement count(*db_, "SELECT count(*) FROM item WHERE destination = ?");
        count.bind(1, destination);
        return count.step() ? static_cast<std::uint64_t>(count.integer(0)) : 0;
    } catch (const sql::Error& error) {
        lastError_ = path_ + ": " + error.what();
        // A failed count looks like an empty outbox; only lastError_ records the difference.
        return 0;
    }
}

}  // namespace tarn::uplink

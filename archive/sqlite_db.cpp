/*
 * Wraps an SQLite connection and its prepared statements in move-only owners that release their
 * handles on destruction and throw Error when opening, preparing, binding, stepping or executing
 * fails. A Statement copies the raw connection handle from its Database when it is built, so the
 * connection has to stay open for as long as the statement is used. The usual cycle is bind, step,
 * read the columns of the current row, then reset before binding again.
 */
#include "archive/sqlite_db.h"

#include <sqlite3.h>

#include <utility>

namespace tarn::sql {

namespace {

// With a connection, the text is that of its most recent failure, so this has to run before
// another call on the connection replaces it. `rc` serves only when there is no handle to ask.
std::string failure(sqlite3* db, const char* what, int rc) {
    std::string text = what;
    text += ": ";
    text += db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return text;
}

}  // namespace

// The length is passed along, so `sql` needs no terminating NUL. On failure SQLite leaves `stmt_`
// null, so throwing here leaks nothing although the destructor won't run.
Statement::Statement(Database& db, std::string_view sql) : db_(db.handle()) {
    const int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    if (rc != SQLITE_OK) {
        throw Error(failure(db_, "preparing a statement", rc), sqlite3_extended_errcode(db_));
    }
}

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(stmt_);
        db_ = std::exchange(other.db_, nullptr);
        stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

void Statement::check(int rc, const char* what) const {
    if (rc != SQLITE_OK) {
        throw Error(failure(db_, what, rc), sqlite3_extended_errcode(db_));
    }
}

// SQLite refuses to bind to a statement that has been stepped and not reset, even one that is
// done; that arrives here as an Error.
Statement& Statement::bind(int index, std::int64_t value) {
    check(sqlite3_bind_int64(stmt_, index, value), "binding a value");
    return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so the caller's buffer may go before
    // step().
    check(
        sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8),
        "binding a text");
    return *this;
}

Statement& Statement::bindBlob(int index, std::span<const std::uint8_t> bytes) {
    // A zero-length blob still binds as a blob, not as NULL.
    static constexpr std::uint8_t kNothing = 0;
    // An empty span may have a null pointer, which SQLite would bind as NULL.
    check(sqlite3_bind_blob64(stmt_, index, bytes.empty() ? &kNothing : bytes.data(), bytes.size(),
                              SQLITE_TRANSIENT),
          "binding bytes");
    return *this;
}

Statement& Statement::bindNull(int index) {
    check(sqlite3_bind_null(stmt_, index), "binding NULL");
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    // Code and message are taken before the reset, which can itself change the connection's error
    // state.
    const int code = sqlite3_extended_errcode(db_);
    const std::string text = failure(db_, "running a statement", rc);
    sqlite3_reset(stmt_);
    throw Error(text, code);
}

void Statement::run() {
    while (step()) {
    }
    // Ends the execution, so it holds no locks and new values can be bound; when step() throws, it
    // has already reset.
    sqlite3_reset(stmt_);
}

void Statement::reset() {
    sqlite3_reset(stmt_);
}

std::int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

bool Statement::isNull(int column) const {
    // Ask before text() reads the same column: SQLite leaves the type undefined after a
    // conversion.
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::string Statement::text(int column) const {
    const auto* chars = sqlite3_column_text(stmt_, column);
    // The size is asked after the text, since converting to UTF-8 can change it. NULL comes back
    // as an empty string.
    const int size = sqlite3_column_bytes(stmt_, column);
    return chars != nullptr
               ? std::string(reinterpret_cast<const char*>(chars), static_cast<std::size_t>(size))
               : std::string();
}

std::span<const std::uint8_t> Statement::blob(int column) const {
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
    const int size = sqlite3_column_bytes(stmt_, column);
    // SQLite returns a null pointer for a zero-length blob as well as for NULL; isNull() tells
    // them apart.
    if (bytes == nullptr) {
        return {};
    }
    return {bytes, static_cast<std::size_t>(size)};
}

Database::Database(const std::string& path, bool readOnly, bool create) {
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (create && !readOnly) {
        flags |= SQLITE_OPEN_CREATE;
    }
    // Each connection is used by one thread at a time; SQLite's own mutexes are not needed.
    flags |= SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the message and must be closed
        // here, because the destructor doesn't run after a throwing constructor.
        const std::string text = failure(db_, "opening", rc);
        close();
        throw Error(text, rc);
    }
}

Database::Database(Database&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        close();
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

Database::~Database() {
    close();
}

void Database::close() {
    // Every statement is finalized by its owner first; close_v2 waits for any left over.
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

void Database::execute(std::string_view sql) {
    // sqlite3_exec needs a terminating NUL, which a view doesn't promise.
    const std::string text(sql);
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        // SQLite allocated the message, so it is copied and freed before the throw.
        std::string what = message != nullptr ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        throw Error(what, sqlite3_extended_errcode(db_));
    }
}

std::int64_t Database::queryInteger(std::string_view sql) {
    Statement statement(*this, sql);
    // A NULL also reads as 0: max() over an empty table gives one row holding NULL.
    return statement.step() ? statement.integer(0) : 0;
}

void Database::setBusyTimeout(int milliseconds) {
    sqlite3_busy_timeout(db_, milliseconds);
}

std::int64_t Database::changes() const {
    return sqlite3_changes64(db_);
}

std::string Database::message() const {
    return sqlite3_errmsg(db_);
}

}  // namespace tarn::sql

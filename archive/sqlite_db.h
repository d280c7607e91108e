#pragma once

// A small owner of SQLite's C API: one connection, its prepared statements, and errors as
// exceptions that carry SQLite's own message. Nothing here knows the archive's tables.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace tarn::sql {

// A failed SQLite call: what was being done and SQLite's message. `code` is SQLite's extended
// result code (SQLITE_BUSY, SQLITE_FULL, ...).
class Error : public std::runtime_error {
public:
    Error(const std::string& what, int code) : std::runtime_error(what), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

class Database;

// A prepared statement. Parameters are bound by position from 1, columns read from 0.
class Statement {
public:
    Statement() = default;
    Statement(Database& db, std::string_view sql);
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, std::string_view text);
    Statement& bindBlob(int index, std::span<const std::uint8_t> bytes);
    Statement& bindNull(int index);

    // Runs the statement one step: true when it produced a row, false when it is done.
    // Throws Error on failure.
    bool step();
    // Runs a statement that returns no rows, then resets it for the next use.
    void run();
    // Makes the statement ready to run again; the bound values stay.
    void reset();

    std::int64_t integer(int column) const;
    bool isNull(int column) const;
    std::string text(int column) const;
    // The bytes of a BLOB column, valid until the next step or reset.
    std::span<const std::uint8_t> blob(int column) const;

private:
    void check(int rc, const char* what) const;

    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

// One connection to a database file.
class Database {
public:
    // No connection yet.
    Database() = default;
    // Opens the file at `path`, creating it when `create` and it does not exist. Throws Error
    // when SQLite cannot open it (the file's contents are first read by the first statement).
    Database(const std::string& path, bool readOnly, bool create);
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    // Runs one or more statements that return no rows. Throws Error on failure.
    void execute(std::string_view sql);
    // The first column of the first row of `sql`, an integer (0 when there is no row).
    std::int64_t queryInteger(std::string_view sql);
    // Waits up to `milliseconds` for a lock held by another connection before failing busy.
    void setBusyTimeout(int milliseconds);
    // Rows changed by the last INSERT, UPDATE or DELETE.
    std::int64_t changes() const;
    // SQLite's message for the last failure on this connection.
    std::string message() const;

    sqlite3* handle() { return db_; }

private:
    void close();

    sqlite3* db_ = nullptr;
};

}  // namespace tarn::sql

#pragma once

#include <QString>

#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

namespace store {

// Every failure of the store: the message names the file or the query and
// carries SQLite's own reason.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromUtf8(what()); }
};

class Database;

// One prepared statement; move-only, finalized when destroyed.
class Statement {
public:
    Statement() = default;
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Advances to the next row: true while there is one. Throws Error.
    bool step();
    // Index of the result column called name (case-insensitive, as SQL
    // names are), or -1 when the result has no such column.
    int columnIndex(const char* name) const;
    int columnCount() const;
    // The value of column in the current row as an integer, as SQLite
    // converts it (0 for NULL).
    qint64 int64(int column) const;
    sqlite3_stmt* handle() const { return stmt_; }
    const QString& sql() const { return sql_; }
    const QString& path() const { return path_; }

private:
    friend class Database;
    Statement(sqlite3_stmt* stmt, QString sql, QString path);
    sqlite3_stmt* stmt_ = nullptr;
    QString sql_;
    QString path_;
};

// A track file opened read-only. Nothing is ever written to it: no missing
// file is created, no journal mode is changed and no exclusive lock is taken,
// so the phone's sync tool or a copy program may go on writing beside us.
class Database {
public:
    Database() = default;
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    // Throws Error naming the path and the reason (missing, a folder,
    // unreadable). A file that is no SQLite database fails at its first query.
    static Database open(const QString& path);

    bool isOpen() const { return db_ != nullptr; }
    const QString& path() const { return path_; }
    void close();

    Statement prepare(const QString& sql) const;
    // Runs sql and gives the first column of its first row as an integer.
    qint64 getSQLCount(const QString& sql) const;

private:
    sqlite3* db_ = nullptr;
    QString path_;
};

// Reads through db without the memory map while it lives, then gives the
// connection its setting back. For a single front-to-back pass that builds a
// large result in memory: a memory-mapped track file would add its own size
// (hundreds of MB for a year) to the resident memory for no gain in speed,
// since every page is read once either way. Both are connection settings
// only: the file itself is never written.
class WithoutMemoryMap {
public:
    explicit WithoutMemoryMap(const Database& db);
    ~WithoutMemoryMap();
    WithoutMemoryMap(const WithoutMemoryMap&) = delete;
    WithoutMemoryMap& operator=(const WithoutMemoryMap&) = delete;

private:
    void run(const QString& sql) const;

    const Database& db_;
    qint64 previous_ = 0;
};

} // namespace store

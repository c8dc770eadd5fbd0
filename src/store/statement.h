#pragma once

#include "store/errors.h"

#include <QString>
#include <QtGlobal>

struct sqlite3_stmt;

namespace store {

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

    // Advances to the next row: true while there is one. Throws Error, or
    // Interrupted.
    bool step();
    // Index of the result column called name (case-insensitive, as SQL
    // names are), or -1 when the result has no such column.
    int columnIndex(const char* name) const;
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

} // namespace store

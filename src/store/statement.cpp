/*
 * Ties one SQLite statement handle to one object: moving hands the handle over, and whichever
 * object holds it last finalizes it. Column reads refer to the row the latest step() stopped at.
 */
#include "store/statement.h"

#include <sqlite3.h>

#include <utility>

namespace store {

Statement::Statement(sqlite3_stmt* stmt, QString sql, QString path)
    : stmt_(stmt)
    , sql_(std::move(sql))
    , path_(std::move(path))
{
}

Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr))
    , sql_(std::move(other.sql_))
    , path_(std::move(other.path_))
{
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        // The handle held so far goes first, or it would leak; finalizing a null handle does
        // nothing, so an empty target needs no check.
        sqlite3_finalize(stmt_);
        stmt_ = std::exchange(other.stmt_, nullptr);
        sql_ = std::move(other.sql_);
        path_ = std::move(other.path_);
    }
    return *this;
}

Statement::~Statement()
{
    sqlite3_finalize(stmt_);
}

bool Statement::step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // failQuery() has to leave by an exception, since no return value follows it.
    failQuery(sqlite3_db_handle(stmt_), path_, sql_);
}

int Statement::columnIndex(const char* name) const
{
    const int count = sqlite3_column_count(stmt_);
    for (int i = 0; i < count; ++i) {
        if (sqlite3_stricmp(sqlite3_column_name(stmt_, i), name) == 0)
            return i;
    }
    return -1;
}

qint64 Statement::int64(int column) const
{
    return sqlite3_column_int64(stmt_, column);
}

} // namespace store

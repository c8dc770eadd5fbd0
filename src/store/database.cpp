#include "store/database.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <utility>

namespace store {

namespace {

QString sqliteMessage(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// Whether the file's header says write-ahead logging (read and write versions 2).
bool isWalMode(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(20);
    return header.size() == 20 && header.startsWith(QByteArrayLiteral("SQLite format 3\0"))
           && header[18] == 2 && header[19] == 2;
}

[[noreturn]] void failQuery(sqlite3* db, const QString& path, const QString& sql)
{
    throw Error(QStringLiteral("Cannot read track file \"%1\": %2 (query: %3)")
                    .arg(path, sqliteMessage(db), sql));
}

} // namespace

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

int Statement::columnCount() const
{
    return sqlite3_column_count(stmt_);
}

qint64 Statement::int64(int column) const
{
    return sqlite3_column_int64(stmt_, column);
}

Database::Database(Database&& other) noexcept
    : db_(std::exchange(other.db_, nullptr))
    , path_(std::move(other.path_))
{
}

Database& Database::operator=(Database&& other) noexcept
{
    if (this != &other) {
        close();
        db_ = std::exchange(other.db_, nullptr);
        path_ = std::move(other.path_);
    }
    return *this;
}

Database::~Database()
{
    close();
}

void Database::close()
{
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

Database Database::open(const QString& path)
{
    const QFileInfo info(path);
    auto fail = [&](const QString& reason) -> Database {
        throw Error(QStringLiteral("Cannot open track file \"%1\": %2").arg(path, reason));
    };
    if (!info.exists())
        return fail(QStringLiteral("no such file"));
    if (info.isDir())
        return fail(QStringLiteral("it is a folder, not a file"));
    if (!info.isReadable())
        return fail(QStringLiteral("permission denied"));

    // A file: URI so that mode=ro holds even if the flags were ever changed;
    // QUrl escapes '?', '#' and '%' in the path, which would otherwise be read
    // as URI syntax.
    QByteArray uri = QUrl::fromLocalFile(info.absoluteFilePath()).toEncoded() + "?mode=ro";
    // A WAL-mode file with nothing pending (no -wal beside it): SQLite would
    // create an empty -wal and a -shm beside it just to read it, and cannot
    // read it at all in a folder the user cannot write. Everything is in the
    // file itself, so it is read as it stands, creating nothing.
    const bool walPending = QFileInfo::exists(path + QStringLiteral("-wal"));
    const bool wal = isWalMode(path);
    if (wal && !walPending)
        uri += "&immutable=1";
    // With rows pending, SQLite needs its index file (-shm) beside the file;
    // reading without it would silently drop the newest rows.
    if (wal && walPending && !QFileInfo::exists(path + QStringLiteral("-shm"))
        && !QFileInfo(info.absolutePath()).isWritable())
        return fail(QStringLiteral("its newest rows are in \"%1-wal\", which SQLite can only read "
                                   "where it may create its index file \"%1-shm\"; copy the track "
                                   "file and its -wal file to a folder you can write")
                        .arg(path));
    Database db;
    db.path_ = path;
    const int rc =
        sqlite3_open_v2(uri.constData(), &db.db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) {
        const QString reason =
            db.db_ ? sqliteMessage(db.db_) : QString::fromUtf8(sqlite3_errstr(rc));
        return fail(reason);
    }
    sqlite3_extended_result_codes(db.db_, 1);
    // Connection settings only: neither touches the file. Memory-mapped reads
    // make the full scans of a year file markedly faster; the map is capped so
    // that a large file does not count against the process's memory beyond
    // it (the rest is read as usual). The busy timeout lets a read wait out
    // another program's short write.
    sqlite3_busy_timeout(db.db_, 2000);
    sqlite3_exec(db.db_, "PRAGMA mmap_size=201326592", nullptr, nullptr, nullptr);
    return db;
}

Statement Database::prepare(const QString& sql) const
{
    if (!db_)
        throw Error(QStringLiteral("No track file is open (query: %1)").arg(sql));
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db_, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
        failQuery(db_, path_, sql);
    return Statement(stmt, sql, path_);
}

qint64 Database::getSQLCount(const QString& sql) const
{
    Statement stmt = prepare(sql);
    if (!stmt.step())
        throw Error(QStringLiteral("Cannot read track file \"%1\": no result row (query: %2)")
                        .arg(path_, sql));
    return stmt.int64(0);
}

WithoutMemoryMap::WithoutMemoryMap(const Database& db)
    : db_(db)
{
    try {
        Statement current = db_.prepare(QStringLiteral("PRAGMA mmap_size"));
        if (!current.step())
            return;
        previous_ = current.int64(0);
        if (previous_ > 0)
            run(QStringLiteral("PRAGMA mmap_size=0"));
    } catch (const Error&) {
        // Not readable as a database: the query that follows says so.
        previous_ = 0;
    }
}

WithoutMemoryMap::~WithoutMemoryMap()
{
    if (previous_ <= 0)
        return;
    try {
        run(QStringLiteral("PRAGMA mmap_size=%1").arg(previous_));
    } catch (const Error&) {
        // Only a loss of speed for later reads, never of data.
    }
}

void WithoutMemoryMap::run(const QString& sql) const
{
    Statement statement = db_.prepare(sql);
    while (statement.step()) {
    }
}

} // namespace store

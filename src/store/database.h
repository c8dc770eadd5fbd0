#pragma once

#include "store/stamp.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace store {

// Every failure of the store: the message names the file or the query and
// carries SQLite's own reason. code() is SQLite's extended result code, or 0
// for a failure found before SQLite was asked.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message, int code = 0);
    QString message() const;
    int code() const { return code_; }

private:
    int code_ = 0;
};

// A read stopped because the connection's observer asked for it
// (ReadObserver::stopRequested()): nothing is wrong with the file, and there
// is nothing to tell the user. Neither an Error nor a std::exception, so
// that the handlers that turn a failure into a message let a stop pass on
// to the one place that ends a stopped job. The message says which read
// stopped.
class Interrupted {
public:
    explicit Interrupted(const QString& message);
    // The message with its file names' bytes, as Error::what() has it.
    const char* what() const noexcept { return what_.c_str(); }
    QString message() const;

private:
    std::string what_;
};

// Follows the long reads of one connection: how far they got, and whether
// they should stop. Both are called on the thread that reads.
class ReadObserver {
public:
    virtual ~ReadObserver() = default;
    // Every few thousand rows of a read that walks many: the rows read so far
    // in that read.
    virtual void rowsRead(qint64 /*rows*/) {}
    // About how many rows a read that walks the whole table will walk.
    virtual void rowsExpected(qint64 /*rows*/) {}
    // Asked now and then while SQLite works; true stops the running statement,
    // which then throws Interrupted. The one way to stop a read.
    virtual bool stopRequested() const { return false; }
};

class Database;
class DayIndex;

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

// A track file opened read-only. Nothing is ever written to it: no missing
// file is created, no journal mode is changed and no lock outlives a read,
// so the phone's sync tool or a copy program may go on writing beside us.
class Database {
public:
    // Whether SQLite may add its companion files beside a write-ahead-log
    // file that has nothing pending (an empty -wal and its -shm), so that
    // another program's writes during a read are seen whole. A folder read
    // as a history keeps exactly what it holds: such a file is read as it
    // stands, and a changed file is opened again.
    enum class Companions { MayAdd, AddNone };

    Database();
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    // Opens the file path names, links resolved: SQLite finds the files it
    // keeps beside it (-wal, -shm, -journal) beside the real file. A real
    // path longer than SQLite takes is opened through its folder, held open
    // by the connection. Throws Error naming the path and the reason
    // (missing, a folder, not a regular file, unreadable, a path too long, a
    // -wal or -shm that may not be read, a points that is no table). A file
    // that is no SQLite database fails here or at its first query.
    static Database open(const QString& path, Companions companions = Companions::MayAdd);

    bool isOpen() const;
    // The path as given to open().
    const QString& path() const { return path_; }
    // The real path of the file it reads, links resolved at opening, as the
    // system's bytes: SQLite's -wal and -journal lie beside it.
    QByteArray realFile() const;
    // What the text of this file's queries depends on, read from its schema
    // at opening (the phone app's layout when points is not a table).
    const TableLayout& layout() const { return layout_; }
    // Whether points' id is its rowid (id INTEGER PRIMARY KEY), so that the
    // rows in id order are those in rowid order.
    bool idsAreRowids() const { return idsAreRowids_; }
    // The columns of fixColumns() that points has, for the bounded rows
    // query; "*" when it has none of them.
    const QString& fixColumns() const { return fixColumns_; }
    void close();
    // A second connection to the same file, opened as this one was and with
    // its observer, for a reader on another thread. Throws Error as open().
    Database openAgain() const;

    Statement prepare(const QString& sql) const;
    // Runs sql and gives the first column of its first row as an integer.
    qint64 getSQLCount(const QString& sql) const;

    // Runs body, which reads this file, and gives its result. Another
    // program may write the file meanwhile: when body fails as SQLite does
    // over a file that changes under it (corrupt, busy, not a database...)
    // and the file or its -wal or -journal did change during the read, the
    // file is opened again and body runs again, three times at most; only a
    // failure that stays is thrown. A read inside a read runs once; the
    // outermost one repeats. A stopped read (Interrupted) is not made again.
    template <typename Body> auto read(Body&& body) const -> std::invoke_result_t<Body&>
    {
        using Result = std::invoke_result_t<Body&>;
        if constexpr (std::is_void_v<Result>) {
            readSteadily(body);
        } else {
            std::optional<Result> result;
            readSteadily([&] { result.emplace(body()); });
            return std::move(*result);
        }
    }

    // The observer of this connection's reads, or none; it stays with the
    // connection when it is opened again. Not owned: it must outlive the
    // connection or be taken off first.
    void setObserver(ReadObserver* observer);
    ReadObserver* observer() const;

    // The day index of the file as this connection reads it: queries of a
    // range read only the rows it points to. None for one-shot readers.
    void setDayIndex(std::shared_ptr<const DayIndex> index) { dayIndex_ = std::move(index); }
    const DayIndex* dayIndex() const { return dayIndex_.get(); }
    // The generation of the day index as the cache keeps it
    // (IndexCache::Opening::generation()); 0 when the cache keeps none.
    void setCacheGeneration(quint64 generation) { cacheGeneration_ = generation; }
    quint64 cacheGeneration() const { return cacheGeneration_; }

    // SQLite's connection, for the store's own use; it changes when read()
    // opens the file again.
    sqlite3* handle() const;

private:
    struct Connection;
    void readSteadily(const std::function<void()>& body) const;
    void connect() const;
    TableLayout readLayout() const;
    // Sets idsAreRowids_ and fixColumns_ from the table's columns.
    void readColumns();

    std::unique_ptr<Connection> connection_;
    QString path_;
    std::shared_ptr<const DayIndex> dayIndex_;
    quint64 cacheGeneration_ = 0;
    TableLayout layout_;
    bool idsAreRowids_ = false;
    QString fixColumns_ = QStringLiteral("*");
};

// The version of the SQLite library in use, such as "3.40.1".
QString sqliteVersion();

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

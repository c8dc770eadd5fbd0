#pragma once

#include "store/errors.h"
#include "store/schema.h"
#include "store/stamp.h"
#include "store/statement.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

struct sqlite3;

namespace store {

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

class DayIndex;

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
    // What points is, read at opening (see TableSchema): what the text of
    // this file's queries depends on, whether its ids are its rowids, and the
    // columns the bounded rows query names.
    const TableLayout& layout() const { return schema_.layout; }
    bool idsAreRowids() const { return schema_.idsAreRowids; }
    const QString& fixColumns() const { return schema_.fixColumns; }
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

    std::unique_ptr<Connection> connection_;
    QString path_;
    std::shared_ptr<const DayIndex> dayIndex_;
    quint64 cacheGeneration_ = 0;
    TableSchema schema_;
};

// The version of the SQLite library in use, such as "3.40.1".
QString sqliteVersion();

} // namespace store

#include "store/changewatch.h"

#include <QFile>

#include <sqlite3.h>
#include <sys/stat.h>

namespace store {

ChangeWatch::FileState ChangeWatch::stateOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    FileState state;
    state.exists = true;
    state.size = qint64(info.st_size);
#if defined(__APPLE__)
    state.modifiedNs = qint64(info.st_mtimespec.tv_sec) * 1000000000 + info.st_mtimespec.tv_nsec;
    state.changedNs = qint64(info.st_ctimespec.tv_sec) * 1000000000 + info.st_ctimespec.tv_nsec;
#elif defined(_WIN32)
    state.modifiedNs = qint64(info.st_mtime) * 1000000000;
    state.changedNs = qint64(info.st_ctime) * 1000000000;
#else
    state.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    state.changedNs = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
#endif
    state.inode = quint64(info.st_ino);
    state.device = quint64(info.st_dev);
    return state;
}

// -1 when the connection cannot tell (a lock held too long by a writer).
qint64 ChangeWatch::dataVersion(const Database& db)
{
    try {
        Statement stmt = db.prepare(QStringLiteral("PRAGMA data_version"));
        return stmt.step() ? sqlite3_column_int64(stmt.handle(), 0) : -1;
    } catch (const Interrupted&) {
        throw;
    } catch (const Error&) {
        return -1;
    }
}

ChangeWatch ChangeWatch::take(const Database& db)
{
    ChangeWatch watch;
    // The first read opens the -wal, which can touch its status time: read
    // first, then look at the files.
    watch.dataVersion_ = dataVersion(db);
    watch.file_ = stateOf(db.path());
    watch.wal_ = stateOf(db.path() + QStringLiteral("-wal"));
    return watch;
}

bool ChangeWatch::changed(const Database& db) const
{
    if (!file_.exists)
        return true;
    if (stateOf(db.path()) != file_ || stateOf(db.path() + QStringLiteral("-wal")) != wal_)
        return true;
    const qint64 version = dataVersion(db);
    return version < 0 || version != dataVersion_;
}

} // namespace store

#include "store/changewatch.h"

#include <sqlite3.h>

namespace store {

// The file the path names now, through a link that may have been pointed
// elsewhere since, and the -wal that SQLite reads for this connection:
// beside the real file, not beside a link to it.
FileSnapshot ChangeWatch::filesOf(const Database& db)
{
    return FileSnapshot::of(db.path(), db.realFile());
}

// -1 when the connection cannot tell (a lock held too long by a writer).
qint64 ChangeWatch::dataVersion(const Database& db)
{
    try {
        Statement stmt = db.prepare(QStringLiteral("PRAGMA data_version"));
        return stmt.step() ? sqlite3_column_int64(stmt.handle(), 0) : -1;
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
    watch.files_ = filesOf(db);
    return watch;
}

bool ChangeWatch::changed(const Database& db) const
{
    if (!files_.exists())
        return true;
    if (filesOf(db) != files_)
        return true;
    const qint64 version = dataVersion(db);
    return version < 0 || version != dataVersion_;
}

} // namespace store

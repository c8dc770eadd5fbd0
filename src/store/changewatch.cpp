#include "store/changewatch.h"

#include <sqlite3.h>

namespace store {

// The file the path names now, through a link that may have been pointed
// elsewhere since.
FileFingerprint ChangeWatch::fileOf(const Database& db)
{
    return FileFingerprint::of(db.path());
}

// The -wal that SQLite reads for this connection: beside the real file, not
// beside a link to it.
FileFingerprint ChangeWatch::walOf(const Database& db)
{
    const QByteArray real = db.realFile();
    return real.isEmpty() ? FileFingerprint() : FileFingerprint::of(real + "-wal");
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
    watch.file_ = fileOf(db);
    watch.wal_ = walOf(db);
    return watch;
}

bool ChangeWatch::changed(const Database& db) const
{
    if (!file_.exists)
        return true;
    if (fileOf(db) != file_ || walOf(db) != wal_)
        return true;
    const qint64 version = dataVersion(db);
    return version < 0 || version != dataVersion_;
}

} // namespace store

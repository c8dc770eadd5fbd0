#pragma once

#include "geo/log.h"
#include "store/changewatch.h"
#include "store/database.h"
#include "store/dayindex.h"
#include "store/indexcache.h"

#include <QString>

#include <memory>
#include <optional>

namespace store {

// Whether opening a track file builds its day index: one pass over the file,
// which a browsing session earns back at once (month lists cost nothing, a
// day reads only its rows), while a single job on the file would only pay
// for it.
enum class Indexing { Build, None };

// One track file as a browsing session reads it: the connection, the day
// index built at opening, and the watch that tells when the file changed
// under it. Every query of the session goes through database(), which
// carries the index, so ranges read only the rows the index points to.
class Session {
public:
    // Opens path and counts its rows, building the day index in the same
    // pass. A file whose index cannot be built (no rowid, no stamp column)
    // opens all the same and is read with the plain queries. Throws Error
    // naming the file; the file open before then stays open. Without
    // indexing, nothing is read yet: the file is read with the plain
    // queries, and its rows are counted when total() is first asked.
    // Either way, an index the cache kept (IndexCache) and that holds for
    // the file as it is now is taken instead of a pass, with the rows
    // added since counted in; an index built is kept there.
    void open(const QString& path,
              Database::Companions companions = Database::Companions::MayAdd,
              Indexing indexing = Indexing::Build);

    // Before each action: when the file or its -wal changed since it was
    // read, opens it anew and builds its index again; true when it did.
    // Throws Error when the file as it is now cannot be opened; the session
    // keeps what it had.
    bool refresh();

    void close();
    bool isOpen() const { return db_.isOpen(); }
    const Database& database() const { return db_; }
    const QString& path() const { return db_.path(); }
    // The rows of the file, as "SELECT Count(*) FROM points" counts them
    // from the table itself. Throws Error when an unindexed file cannot be
    // counted.
    qint64 total() const;
    // None when the file has no usable index.
    const std::shared_ptr<const DayIndex>& index() const { return index_; }

    // Follows every read of the session, also those of later openings.
    void setObserver(ReadObserver* observer);
    // Where the debug-log lines of the openings go (what the cache did).
    void setLog(geo::Log log) { log_ = std::move(log); }
    // Where the index of the last opening came from.
    IndexOrigin indexOrigin() const { return origin_; }

private:
    Database db_;
    std::shared_ptr<const DayIndex> index_;
    ChangeWatch watch_;
    mutable std::optional<qint64> total_ = 0; // none: not counted yet
    ReadObserver* observer_ = nullptr;
    Database::Companions companions_ = Database::Companions::MayAdd;
    Indexing indexing_ = Indexing::Build;
    geo::Log log_;
    IndexOrigin origin_ = IndexOrigin::None;
};

} // namespace store

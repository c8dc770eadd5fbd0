/*
 * Does the work of opening in local variables and moves them into the members only at the end, so
 * an open() or refresh() that throws leaves the earlier file in use. refresh() repeats open() with
 * the arguments kept from the last opening. The row count comes from the index if there is one,
 * otherwise from a query.
 */
#include "store/session.h"

namespace store {

void Session::open(const QString& path, Database::Companions companions, Indexing indexing)
{
    Database db = Database::open(path, companions);
    db.setObserver(observer_);
    // Taken before the index pass, so that a write during the pass still shows as a change at the
    // next refresh().
    const ChangeWatch watch = ChangeWatch::take(db);
    std::shared_ptr<const DayIndex> index;
    std::optional<qint64> total;
    IndexOrigin origin = IndexOrigin::None;
    quint64 generation = 0;
    {
        // Looks at the file before its index is read, as the watch does.
        IndexCache::Opening cache(db, log_);
        index = cache.take(indexing == Indexing::Build);
        origin = cache.origin();
        if (!index && indexing == Indexing::Build) {
            try {
                std::vector<RowSample> samples;
                index = std::make_shared<const DayIndex>(db.read(
                    [&] { return DayIndex::build(db, cache.keeping() ? &samples : nullptr); }));
                origin = IndexOrigin::Pass;
                cache.keep(*index, samples);
            } catch (const Error&) {
                // Not indexable: the plain count says whether it is a track
                // file at all, with the message it has always given.
                total = db.getSQLCount(totalCountQuery(db.layout()));
            }
        }
        generation = index ? cache.generation() : 0;
    }
    if (index)
        total = index->total();
    else
        origin = IndexOrigin::None;
    db.setDayIndex(index);
    db.setCacheGeneration(generation);
    db_ = std::move(db);
    index_ = std::move(index);
    watch_ = watch;
    // Still none when Indexing::None found no kept index: total() then counts at the first call
    // and keeps the result.
    total_ = total;
    companions_ = companions;
    indexing_ = indexing;
    origin_ = origin;
}

qint64 Session::total() const
{
    if (!total_)
        total_ = db_.getSQLCount(totalCountQuery(db_.layout()));
    return *total_;
}

bool Session::refresh()
{
    if (!db_.isOpen() || !watch_.changed(db_))
        return false;
    const QString path = db_.path();
    open(path, companions_, indexing_);
    return true;
}

void Session::close()
{
    db_.close();
    index_.reset();
    watch_ = {};
    // Zero rather than none, which would make total() query the closed connection.
    total_ = 0;
    origin_ = IndexOrigin::None;
}

void Session::setObserver(ReadObserver* observer)
{
    // Kept because each open() makes a new Database, which is given it before the index pass.
    observer_ = observer;
    db_.setObserver(observer);
}

} // namespace store

#include "store/trackcursor.h"

#include <type_traits>

namespace store {

TrackCursor::TrackCursor(const Source& source, StampRange range, Need need)
{
    for (const Database* db : source.filesFor(range))
        files_.push_back({db, FixCursor(*db, range, need)});
    if (files_.size() == 1)
        single_ = &files_.front().cursor;
}

template <typename Row> Row& TrackCursor::waitingRow(File& file)
{
    if constexpr (std::is_same_v<Row, Fix>)
        return file.fix;
    else
        return file.timed;
}

template <typename Row> void TrackCursor::advance(File& file)
{
    const bool badBefore = file.cursor.bad().has_value();
    file.has = file.cursor.next(waitingRow<Row>(file));
    file.bad.reset();
    if (!file.has)
        return;
    file.stamp = file.cursor.rowStamp();
    if (!badBefore && file.cursor.bad())
        file.bad = file.cursor.bad();
}

template <typename Row> bool TrackCursor::nextRow(Row& out)
{
    if (!primed_) {
        for (File& file : files_)
            advance<Row>(file);
        primed_ = true;
    }
    File* earliest = nullptr;
    for (File& file : files_) {
        if (file.has && (!earliest || file.stamp < earliest->stamp))
            earliest = &file;
    }
    if (!earliest)
        return false;
    ++rows_;
    if (!bad_ && earliest->bad) {
        bad_ = earliest->bad;
        bad_->row = rows_ - 1;
        badPath_ = earliest->db->path();
    }
    if (!bad_)
        out = waitingRow<Row>(*earliest);
    advance<Row>(*earliest);
    return true;
}

bool TrackCursor::next(Fix& fix)
{
    if (single_)
        return single_->next(fix);
    return nextRow(fix);
}

bool TrackCursor::next(TimedFix& fix)
{
    if (single_)
        return single_->next(fix);
    return nextRow(fix);
}

qsizetype TrackCursor::rowsRead() const
{
    qsizetype rows = 0;
    for (const File& file : files_)
        rows += file.cursor.rowsRead();
    return rows;
}

Glitches TrackCursor::glitches() const
{
    if (single_)
        return single_->glitches();
    Glitches all;
    for (const File& file : files_) {
        const Glitches& own = file.cursor.glitches();
        if (own.count == 0)
            continue;
        if (all.count == 0) {
            all.firstId = own.firstId;
            all.firstLatitude = own.firstLatitude;
            all.firstLongitude = own.firstLongitude;
        }
        all.count += own.count;
        for (size_t fault = 0; fault < all.byFault.size(); ++fault)
            all.byFault[fault] += own.byFault[fault];
    }
    return all;
}

QString TrackCursor::badMessage() const
{
    if (single_)
        return single_->bad() ? single_->bad()->message(files_.front().db->path()) : QString();
    return bad_ ? bad_->message(badPath_) : QString();
}

} // namespace store

/*
 * Merges the rows of several FixCursors into one sequence and takes the glitch runs out of it.
 * next() goes through nextFiltered(), which feeds rows from nextRaw() to runs_ and holds back
 * those not yet decided. nextRaw() reads the one cursor directly when there is a single file, else
 * nextRow() picks the earliest waiting row. A bad value ends the filtering: the held rows go out
 * first, then the bad row, and later rows are only counted.
 */
#include "store/trackcursor.h"

#include <type_traits>
#include <utility>

namespace store {

static_assert(noStamp == geo::TrackPoint().stamp, "an unknown stamp means the same to both");

TrackCursor::TrackCursor(const Source& source, StampRange range, Need need)
{
    for (const Database* db : source.filesFor(range))
        files_.push_back({db, FixCursor(*db, range, need)});
    // Set after the loop, as push_back() may move the cursors and leave a pointer taken earlier
    // dangling.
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

template <typename Row> std::deque<TrackCursor::Held<Row>>& TrackCursor::heldRows()
{
    if constexpr (std::is_same_v<Row, Fix>)
        return heldFixes_;
    else
        return heldTimed_;
}

template <typename Row> void TrackCursor::advance(File& file)
{
    // The cursor goes on reporting its bad value, so comparing before and after the read ties it
    // to the row where it turned up.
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
    // The file of the row handed last moves on only now, so that until then
    // its statement still stands on that row (for its id).
    if (current_) {
        advance<Row>(*current_);
        current_ = nullptr;
    }
    File* earliest = nullptr;
    for (File& file : files_) {
        // The strict comparison leaves equal stamps to the earlier file: stamps 10, 30 in the
        // first and 10, 20 in the second come out as 10 (first), 10 (second), 20, 30.
        if (file.has && (!earliest || file.stamp < earliest->stamp))
            earliest = &file;
    }
    if (!earliest)
        return false;
    ++rows_;
    if (!rawBad_ && earliest->bad) {
        rawBad_ = earliest->bad;
        // The file's own row number is replaced by the place in the merged order, counted from 0:
        // a bad value in the third merged row gets 2.
        rawBad_->row = rows_ - 1;
        badPath_ = earliest->db->path();
    }
    if (!rawBad_)
        out = waitingRow<Row>(*earliest);
    current_ = earliest;
    return true;
}

template <typename Row> bool TrackCursor::nextRaw(Row& out, qint64& stamp)
{
    if (single_) {
        if (!single_->next(out))
            return false;
        stamp = single_->rowStamp();
        return true;
    }
    if (!nextRow(out))
        return false;
    stamp = current_->stamp;
    return true;
}

const FixCursor& TrackCursor::lastCursor() const
{
    // Needs a row just read: with several files current_ is null before the first row and after
    // the last.
    return single_ ? *single_ : current_->cursor;
}

template <typename Row> bool TrackCursor::nextFiltered(Row& out)
{
    std::deque<Held<Row>>& held = heldRows<Row>();
    for (;;) {
        // held and runs_ move in step: a row that add() does not pass at once is queued in both,
        // and one decision takes one row off the front.
        while (runs_.decided()) {
            Held<Row> front = std::move(held.front());
            held.pop_front();
            if (runs_.take()) {
                out = std::move(front.row);
                return true;
            }
            runGlitches_.add(geo::PositionFault::JumpOffTrack, front.id, front.row.latitude,
                             front.row.longitude);
        }
        qint64 stamp = noStamp;
        if (bad_) // the rows after a bad one are only counted
            return nextRaw(out, stamp);
        if (badWaiting_) {
            // The rows before it are handed on: now the bad row.
            badWaiting_ = false;
            bad_ = single_ ? single_->bad() : rawBad_;
            return true;
        }
        if (ended_)
            return false;
        if (!nextRaw(out, stamp)) {
            // finish() lets the runs decide without further fixes, so the next turn of the loop
            // can empty the queue before false is returned.
            ended_ = true;
            runs_.finish();
            continue;
        }
        if (single_ ? single_->bad().has_value() : rawBad_.has_value()) {
            badWaiting_ = true;
            runs_.finish();
            continue;
        }
        if (runs_.add({out.latitude, out.longitude, stamp}))
            return true;
        // The id is fetched now because the next read moves the cursor off this row.
        held.push_back({out, lastCursor().rowId()});
    }
}

bool TrackCursor::next(Fix& fix)
{
    return nextFiltered(fix);
}

bool TrackCursor::next(TimedFix& fix)
{
    return nextFiltered(fix);
}

qsizetype TrackCursor::rowsRead() const
{
    qsizetype rows = 0;
    for (const File& file : files_)
        rows += file.cursor.rowsRead();
    return rows;
}

qsizetype TrackCursor::handed() const
{
    return (single_ ? single_->handed() : rows_) - runGlitches_.count;
}

Glitches TrackCursor::glitches() const
{
    Glitches all;
    for (const File& file : files_)
        all.add(file.cursor.glitches());
    all.add(runGlitches_);
    return all;
}

QString TrackCursor::badMessage() const
{
    if (!bad_)
        return {};
    return bad_->message(single_ ? files_.front().db->path() : badPath_);
}

} // namespace store

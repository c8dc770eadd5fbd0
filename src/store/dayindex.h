#pragma once

#include "store/database.h"
#include "store/stamp.h"

#include <limits>
#include <optional>
#include <vector>

namespace store {

// value / divisor rounded down (towards minus infinity), for stamps before
// 1970 too; divisor above 0.
qint64 floorDiv(qint64 value, qint64 divisor);

// A row as a pass over the table saw it: its rowid and a digest of its
// stamp (its type and value). Kept to tell cheaply, at a later opening,
// whether the rows an index was built from are still there as they were.
struct RowSample {
    qint64 rowid = 0;
    quint64 digest = 0;
    friend bool operator==(const RowSample&, const RowSample&) = default;
};

// The rowids that the rows of a range lie between, both included.
struct RowidSpan {
    qint64 first = 1;
    qint64 last = 0; // below first: no row
    bool empty() const { return last < first; }
    friend bool operator==(const RowidSpan&, const RowidSpan&) = default;
};

// What one pass over the rowid and stamp of every row of points tells about a
// track file, kept for a session that asks many questions of it: for each
// quarter of an hour that holds fixes, their number and their lowest and
// highest rowid. A quarter of an hour divides every day, whatever its time
// zone (all zone offsets are whole quarters), so any day or range of days
// is a run of whole slots: its count is a sum, and its rows lie between the
// lowest and the highest rowid of those slots.
//
// The counts are those of the file's range test (stampInRange() of its
// layout), which compares with NUMERIC affinity whatever the column's type:
// INTEGER and REAL stamps by their value; TEXT that reads wholly as a number
// (as SQLite's affinity reads it) by that number; NULL stamps in no range;
// other TEXT and BLOB stamps, which SQLite orders after every number, in no
// range either. A file with stamps but none that is a number is marked not
// exact, and its readers keep to the plain queries, which find no row.
class DayIndex {
public:
    static constexpr qint64 slotMs = 15 * 60 * 1000;

    struct Slot {
        qint64 key; // floor(stamp / slotMs)
        qint64 count;
        qint64 lowRowid;
        qint64 highRowid;
        friend bool operator==(const Slot&, const Slot&) = default;
    };

    // The most rows a pass keeps as samples.
    static constexpr int sampleCount = 32;

    // One pass over "SELECT rowid, stamp FROM points", the table itself
    // (never an index of it, which could miss rows). Throws Error when the
    // pass fails: no table points, no column stamp, no rowid (a WITHOUT ROWID
    // table or a view); Interrupted when the connection's observer stops it.
    // samples, when given, gets the first and the last row of the pass and
    // rows evenly spread between them, by rowid (none when the rowids are
    // not usable), taken in the same pass, so they show the rows exactly as
    // the index counted them.
    static DayIndex build(const Database& db, std::vector<RowSample>* samples = nullptr);
    // This index with the rows of db whose rowid is above afterRowid counted
    // in too, by one pass over those rows only: what build() gives for a file
    // that only had rows added since this index was built. samples gets
    // rows of that pass, as build() gives them.
    DayIndex extended(const Database& db, qint64 afterRowid,
                      std::vector<RowSample>* samples = nullptr) const;
    // The index of several files read as one: their counts add up. Rowids
    // of different files mean nothing together, so the result has none.
    static DayIndex merge(const std::vector<const DayIndex*>& indexes);

    // Every row of the table, as "SELECT Count(*) FROM points" counts them.
    qint64 total() const { return total_; }
    // Whether count() and span() agree with SQL's comparisons for this file.
    bool exact() const { return !(unordered_ > 0 && numeric_ == 0); }
    // Whether the rows of a range can be found by their rowids.
    bool hasRowids() const { return rowidsUsable_; }
    // The highest rowid of the rows counted; none when there is none.
    std::optional<qint64> highestRowid() const;
    // Whether both ends of range fall on slot boundaries.
    static bool onSlots(StampRange range);
    // The whole slots that hold range (from the slot of its start to that of
    // its end); none for an empty range or one at the end of time.
    static std::optional<StampRange> covering(StampRange range);
    // Whether count() answers range exactly.
    bool answers(StampRange range) const { return exact() && onSlots(range); }

    // The fixes with from <= stamp < to; range must be on slot boundaries.
    qint64 count(StampRange range) const;
    // The rowids those fixes lie between; empty when there are none.
    RowidSpan span(StampRange range) const;
    // A digest of the slots (key, count, lowest and highest rowid) that fall
    // in [range.from, range.to): what a row added to those days moves.
    quint64 slotsDigest(StampRange range) const;
    // The rows query of range, bounded by span() when the index answers it,
    // by the span of the slots that hold its ends and those between when
    // it lies within slots (a trip), else the plain query.
    QString rowsQuery(StampRange range, const QString& columns = store::fixColumns()) const;
    // The rowids rowsQuery() bounds range's rows by; none for the plain query.
    std::optional<RowidSpan> rowsBound(StampRange range) const;

    // From the start of the first slot with fixes to the end of the last;
    // none when no stamp is a number.
    std::optional<StampRange> extent() const;

    const std::vector<Slot>& slotTable() const { return slots_; }
    // Bytes held, for the benchmark's report.
    qsizetype memoryBytes() const;

    friend bool operator==(const DayIndex&, const DayIndex&) = default;

private:
    class Builder;
    // The cache writes and reads every field.
    friend class IndexCache;
    // Counts the rows of db into index: every row, or those whose rowid is
    // above afterRowid.
    static void pass(const Database& db, DayIndex& index, std::optional<qint64> afterRowid,
                     std::vector<RowSample>* samples);
    std::vector<Slot>::const_iterator lowerBound(qint64 key) const;

    std::vector<Slot> slots_; // sorted by key
    qint64 total_ = 0;
    qint64 numeric_ = 0;   // INTEGER and REAL stamps, and text that reads as one
    qint64 unordered_ = 0; // other TEXT and BLOB stamps
    bool rowidsUsable_ = true;
    // Of every row counted; the lowest value when there is none.
    qint64 highestRowid_ = std::numeric_limits<qint64>::min();
    TableLayout layout_; // of the file it was built from, for its queries
};

// The samples of the rows with those rowids as db holds them now, as a pass
// of DayIndex::build() would take them, by rowid; a row that is gone is left
// out. Throws Error when they cannot be read.
std::vector<RowSample> readRowSamples(const Database& db, const std::vector<qint64>& rowids);

// The rows query of range on db: bounded through the connection's day index
// where it answers the range, else the plain query of a range; both in the
// file's layout.
QString rowsQuery(const Database& db, StampRange range);

} // namespace store

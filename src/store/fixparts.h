#pragma once

#include "store/fixes.h"

#include <memory>
#include <optional>
#include <vector>

namespace store {

class PartReader;
struct PartRows;

// The rows of a long range of one file, read in parts of a fixed number of
// rowids by connections taking turns, one a core (two to four): part k by
// connection k mod n, the file's own on this thread, each other one on a
// thread of its own, one or two parts ahead. SQLite's stepping and
// decoding, most of a year's walk, then runs on every core. The rows come in
// the same order as those of the one statement of the range (the file's ids
// are its rowids), with the same glitches, the same first bad value and the
// same count, so everything read from them is the same.
//
// Used by FixCursor where it pays: a range bounded by the day index whose
// rowids span at least four parts. Only FixCursor makes one, and it hands
// on the rows exactly as the FixCursor would have: a reader of rows never
// names it. See FixCursor (fixes.h) for the three cursors.
class FixParts {
public:
    // Rowids in a part: a part's rows are about 4 MB, and starting a part's
    // statement costs nothing against them.
    static constexpr qint64 defaultPartRows = 65536;

    // The parts of range, or none where one statement does as well: no day
    // index bound, ids that are not the rowids, a short range, or no second
    // connection to be had.
    static std::unique_ptr<FixParts> make(const Database& db, StampRange range, Need need);
    // Rowids in a part from now on (tests read small files in many parts);
    // 0 gives back the default.
    static void setPartRows(qint64 rows);
    // Connections from now on, the walk's own among them (tests read with
    // more than the machine's cores); 0 gives back one a core.
    static void setReaders(int readers);

    FixParts(const Database& db, std::vector<Database> partners, StampRange range, Need need,
             RowidSpan whole, qint64 partRows);
    ~FixParts();
    FixParts(const FixParts&) = delete;
    FixParts& operator=(const FixParts&) = delete;

    bool next(Fix& fix);
    bool next(TimedFix& fix);
    qsizetype rowsRead() const;
    qsizetype handed() const;
    Glitches glitches() const;
    const std::optional<BadValue>& bad() const { return bad_; }
    QString rowId() const;
    qint64 rowStamp() const;

private:
    template <typename Row> bool nextRow(Row& out);
    template <typename Row> void handTaken(Row& out);
    RowidSpan partSpan(qint64 part) const;

    const Database& db_;
    StampRange range_;
    Need need_;
    RowidSpan whole_;
    qint64 partRows_;
    qint64 partCount_;
    qint64 readers_;  // connections, the walk's own among them
    qint64 part_ = 0; // the part being handed

    std::optional<FixCursor> inline_; // a part of the walk's own, read here
    std::unique_ptr<PartRows> taken_; // a part read by another connection
    qsizetype takenHanded_ = 0;       // the rows of taken_ to hand on
    bool takenCounting_ = false;      // taken_ follows a bad value
    qsizetype at_ = 0;                // taken_'s rows handed
    qsizetype current_ = -1;          // taken_'s row handed last

    qsizetype before_ = 0; // rows of the parts done
    Glitches glitches_;    // of the parts done
    std::optional<BadValue> bad_;
    std::vector<std::unique_ptr<PartReader>> partners_; // last: they stop first
};

} // namespace store

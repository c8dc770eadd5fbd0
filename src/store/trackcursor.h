#pragma once

#include "geo/glitchruns.h"
#include "store/fixes.h"
#include "store/source.h"

#include <deque>
#include <optional>
#include <vector>

namespace store {

// Walks the rows of a range of a source as one track: FixCursor's rows of
// each file the range touches, merged by stamp. Each file keeps its own
// order (ascending id); rows of different files come in stamp order, the
// earlier file first on equal stamps. Files that follow one another in time
// are thus read one after the other, and files that hold the same days are
// interleaved by time over those days. A source of one file is that file's
// FixCursor, row for row, less the glitch runs.
//
// Runs of fixes that jump off the track and back (geo::GlitchRuns) are left
// out here, before any job sees the rows, and counted among the glitches by
// that fault. Deciding a run needs the fixes after it: a few rows are held
// (at most geo::maxGlitchRunFixes + 1), and the rows of a track without such
// runs pass straight through.
//
// The cursor for the rows of a track as every job sees them; the jobs reach
// it through walkRange() (rangewalk.h), which reads it a batch ahead on a
// thread of its own and makes a spoilt read again. A test that wants the
// rows as a job gets them uses it directly. See FixCursor (fixes.h) for the
// three cursors.
class TrackCursor {
public:
    TrackCursor(const Source& source, StampRange range, Need need);

    bool next(Fix& fix);
    bool next(TimedFix& fix);
    // Every row of the results so far, GPS glitches included.
    qsizetype rowsRead() const;
    // The rows next() gave: rowsRead() less the glitches, once every row is
    // read (rows still held count as given).
    qsizetype handed() const;
    // The glitches of every file, then those of the runs; the first one
    // named is of the earliest file that has one.
    Glitches glitches() const;
    // The first bad value in the order the rows are handed on, once the
    // rows before it are.
    const std::optional<BadValue>& bad() const { return bad_; }
    // bad()'s message, naming the file that holds the row.
    QString badMessage() const;

private:
    struct File {
        const Database* db;
        FixCursor cursor;
        bool has = false; // a row waits in fix or timed
        Fix fix;
        TimedFix timed;
        qint64 stamp = noStamp;
        std::optional<BadValue> bad; // the waiting row is the file's first bad one
    };
    template <typename Row> struct Held {
        Row row;
        QString id;
    };
    template <typename Row> static Row& waitingRow(File& file);
    template <typename Row> bool nextRow(Row& out);
    template <typename Row> void advance(File& file);
    // The next row of the files as they hold them, with its stamp in stamp.
    template <typename Row> bool nextRaw(Row& out, qint64& stamp);
    template <typename Row> bool nextFiltered(Row& out);
    template <typename Row> std::deque<Held<Row>>& heldRows();
    // The file of the row read last, for its id.
    const FixCursor& lastCursor() const;

    std::vector<File> files_;
    FixCursor* single_ = nullptr;
    bool primed_ = false;
    File* current_ = nullptr; // the file whose row was handed last, to advance
    qsizetype rows_ = 0;
    std::optional<BadValue> rawBad_;
    QString badPath_;

    geo::GlitchRuns runs_;
    std::deque<Held<Fix>> heldFixes_;
    std::deque<Held<TimedFix>> heldTimed_;
    Glitches runGlitches_;
    // The row that turned out bad waits until the rows held before it are
    // handed on; from then on bad() tells, and rows pass unfiltered.
    bool badWaiting_ = false;
    std::optional<BadValue> bad_;
    bool ended_ = false;
};

} // namespace store

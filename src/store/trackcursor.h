#pragma once

#include "store/fixes.h"
#include "store/source.h"

#include <optional>
#include <vector>

namespace store {

// Walks the rows of a range of a source as one track: FixCursor's rows of
// each file the range touches, merged by stamp. Each file keeps its own
// order (ascending id); rows of different files come in stamp order, the
// earlier file first on equal stamps. Files that follow one another in time
// are thus read one after the other, and files that hold the same days are
// interleaved by time over those days. A source of one file is that file's
// FixCursor, row for row.
class TrackCursor {
public:
    TrackCursor(const Source& source, StampRange range, Need need);

    bool next(Fix& fix);
    bool next(TimedFix& fix);
    // Every row of the results so far, GPS glitches included.
    qsizetype rowsRead() const;
    // The rows next() gave: rowsRead() less the glitches.
    qsizetype handed() const { return single_ ? single_->handed() : rows_; }
    // The glitches of every file; the first one named is of the earliest
    // file that has one.
    Glitches glitches() const;
    // The first bad value in the order the rows are handed on.
    const std::optional<BadValue>& bad() const { return single_ ? single_->bad() : bad_; }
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
    template <typename Row> static Row& waitingRow(File& file);
    template <typename Row> bool nextRow(Row& out);
    template <typename Row> void advance(File& file);

    std::vector<File> files_;
    FixCursor* single_ = nullptr;
    bool primed_ = false;
    qsizetype rows_ = 0;
    std::optional<BadValue> bad_;
    QString badPath_;
};

} // namespace store

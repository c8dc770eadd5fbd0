#pragma once

#include "geo/log.h"
#include "store/fixes.h"
#include "store/source.h"
#include "store/stamp.h"

#include <QtGlobal>

#include <vector>

namespace store {

// What a walk over a range found: every row its queries gave, the rows
// handed on (the positions, and after a bad row every row, only counted),
// and the GPS glitches left out.
struct RangeCount {
    qsizetype rows = 0;
    qsizetype positions = 0;
    Glitches glitches;

    // Adds what another walk found: the walks of several files or ranges.
    void add(const RangeCount& other)
    {
        rows += other.rows;
        positions += other.positions;
        glitches.add(other.glitches);
    }
};

// What takes the rows of a range walk: the drawing, the speed profile, the
// trips, the KML and GPX documents. Row is Fix, or TimedFix for a walk of
// Need::Timed. For each read the walk calls restart(), add() for each row,
// counted(), then finish() unless a bad row fails the read; a read that
// another program's write spoilt starts over at restart().
template <typename Row> class RowConsumer {
public:
    virtual ~RowConsumer() = default;

    // Before the first row, and before a read made anew: everything taken so
    // far is forgotten.
    virtual void restart() = 0;
    // The next row, in the order TrackCursor gives them.
    virtual void add(const Row& row) = 0;
    // Every row is read and counted, and the log says so. Called also when a
    // row whose values do not convert fails the read right after, so that
    // what the range holds is known either way.
    virtual void counted(const RangeCount& /*count*/) {}
    // The read ends well: no bad row.
    virtual void finish() {}
    // Whether part of what it made has left it (written to a file or a
    // pipe), so that a read made anew would hand that part on twice.
    virtual bool handedOn() const { return false; }
};

using FixConsumer = RowConsumer<Fix>;
using TimedFixConsumer = RowConsumer<TimedFix>;

struct WalkOptions {
    // "found: N records" and the first GPS glitch left out, once the rows are
    // counted; an empty log stays quiet.
    geo::Log log{};
    // The queries go to log before the rows are read, again with each read
    // made anew; otherwise the caller wrote them already.
    bool logQueries = false;
};

// The one walk over the rows of a range: a TrackCursor over the files of
// source the range touches, each row handed to every consumer in the order
// given. The need decides which values each row carries and which rows are
// bad for all of them.
//
// A row whose values do not convert ends the handing on: the rows after it
// are only counted, and once the count is logged and told (counted()), the
// walk throws Error naming that row. The walk runs inside Source::read(), so
// a read that another program's write spoilt is made again from restart(),
// log included; except once a consumer has handed some of its output on:
// then that read stands as it was, and so does its failure.
//
// The observers of the files hear one running total of the rows read, over
// all the files, every few thousand rows and at the end, where it is the
// range's row count. It never goes back: a read made anew is silent until it
// passes what the one before it told.
//
// need is any but Need::Timed, whose rows go to TimedFixConsumers below.
RangeCount walkRange(const Source& source, StampRange range, Need need,
                     const std::vector<FixConsumer*>& consumers, const WalkOptions& options = {});
// The same with Need::Timed.
RangeCount walkRange(const Source& source, StampRange range,
                     const std::vector<TimedFixConsumer*>& consumers,
                     const WalkOptions& options = {});

} // namespace store

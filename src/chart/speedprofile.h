#pragma once

#include "store/database.h"
#include "store/dayindex.h"
#include "store/fixes.h"
#include "store/rangewalk.h"
#include "store/source.h"
#include "store/stamp.h"

#include <vector>

namespace chart {

// One fix of the chart: what the pointer over its column shows, and where
// the map marks it.
struct ProfileFix {
    qint64 stamp = 0; // milliseconds since the epoch
    double latitude = 0;
    double longitude = 0;
    double speedMS = 0;
};

// The fixes of one slice of the range's time, reduced to what one column of
// a chart shows.
struct ProfileColumn {
    // Fixes with a speed; none is a time without recording, a gap in the line.
    qsizetype fixes = 0;
    double minSpeedMS = 0;
    double maxSpeedMS = 0;
    // The line runs on from the column before: that one holds fixes too, and
    // no jump of 150 m or more lies between the two.
    bool joinsPrevious = false;
    // The fastest fix, the first of equals.
    ProfileFix fastest;
};

// Speed over time: the range cut into equal slices of time, in order.
struct SpeedProfile {
    store::StampRange range;
    std::vector<ProfileColumn> columns;
    qsizetype rows = 0; // every row of the range, with a speed or not
    double maxSpeedMS = 0;
    // The earliest and the latest stamp read; last below first without one.
    qint64 firstStamp = 0;
    qint64 lastStamp = -1;

    // The column a stamp of the range falls in.
    int columnOf(qint64 stamp) const;
};

// The speed profile as a consumer of the range walk (store::walkRange() of
// Need::Timed): the rows one at a time, never held, into count columns of
// equal time. Rows in id order: a fix 150 m or more from the one before
// breaks the line (the map's gap rule), as does a column without fixes; a row
// without a speed only counts for the gaps.
class SpeedProfileBuilder final : public store::TimedFixConsumer {
public:
    SpeedProfileBuilder(store::StampRange range, int count);

    void restart() override;
    void add(const store::TimedFix& fix) override;
    void counted(const store::RangeCount& count) override;
    void finish() override;

    // The profile, once the walk ended well.
    SpeedProfile take() { return std::move(profile_); }

private:
    store::StampRange range_;
    int count_;
    SpeedProfile profile_;
    // A jump between a fix of column c - 1 and one of column c.
    std::vector<bool> jumpBefore_;
    store::TimedFix previous_;
    int previousColumn_ = -1;
};

// The part of range that, by the day index, holds fixes, to whole quarter
// hours: a chart of a day spends its columns on the hours driven. The range
// itself without an index that answers for it.
store::StampRange chartedRange(const store::DayIndex* index, store::StampRange range);

// The profile of a range in count columns over its charted part, read by a walk of its own. Throws
// store::Error as the drawing does when a stamp, latitude or longitude is not
// a number.
SpeedProfile speedProfile(const store::Source& db, store::StampRange range, int count);

} // namespace chart

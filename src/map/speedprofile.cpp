/*
 * Condenses the fixes of a time range into equal slices of time, each with its lowest and highest
 * speed and its fastest fix. One pass over the cursor fills the columns and notes position jumps
 * between neighbours; a second pass over the columns then decides which of them join.
 */
#include "map/speedprofile.h"

#include "geo/gap.h"
#include "store/fixes.h"
#include "store/trackcursor.h"

#include <algorithm>
#include <cmath>

namespace map {

int SpeedProfile::columnOf(qint64 stamp) const
{
    const double span = double(range.to - range.from);
    if (columns.empty() || span <= 0)
        return 0;
    // With a span of 1000 and 10 columns, an offset of 250 gives column 2. An offset of 1000 would
    // give 10, so the clamp keeps it in column 9.
    const double at = std::floor(double(stamp - range.from) / span * double(columns.size()));
    return int(std::clamp(at, 0.0, double(columns.size() - 1)));
}

SpeedProfile speedProfile(const store::Source& db, store::StampRange range, int count)
{
    SpeedProfile profile;
    profile.range = range;
    profile.columns.resize(size_t(std::max(count, 1)));
    // A jump between a fix of column c - 1 and one of column c.
    std::vector<bool> jumpBefore(profile.columns.size(), false);

    store::TrackCursor cursor(db, range, store::Need::Timed);
    store::TimedFix fix;
    store::TimedFix previous;
    int previousColumn = -1;
    while (cursor.next(fix)) {
        if (cursor.bad())
            break;
        const int c = profile.columnOf(fix.stamp);
        // The jump is kept at the higher column, whichever way the stamps run. Fixes without a
        // speed take part as well.
        if (previousColumn >= 0 && std::abs(c - previousColumn) == 1
            && !geo::withinGap(fix.latitude, fix.longitude, previous.latitude, previous.longitude))
            jumpBefore[size_t(std::max(c, previousColumn))] = true;
        if (fix.speedMS) {
            const double speed = *fix.speedMS;
            ProfileColumn& column = profile.columns[size_t(c)];
            // The first speed sets both extremes; on a tie the fix read earlier stays the fastest.
            if (column.fixes == 0 || speed > column.maxSpeedMS) {
                column.maxSpeedMS = speed;
                column.fastest = {fix.stamp, fix.latitude, fix.longitude, speed};
            }
            if (column.fixes == 0 || speed < column.minSpeedMS)
                column.minSpeedMS = speed;
            ++column.fixes;
            profile.maxSpeedMS = std::max(profile.maxSpeedMS, speed);
        }
        previous = fix;
        previousColumn = c;
    }
    // A row that does not convert fails the whole profile, so no partial one is returned.
    if (cursor.bad())
        throw store::Error(cursor.badMessage());
    profile.rows = cursor.rowsRead();

    for (size_t c = 1; c < profile.columns.size(); ++c)
        profile.columns[c].joinsPrevious =
            profile.columns[c].fixes > 0 && profile.columns[c - 1].fixes > 0 && !jumpBefore[c];
    return profile;
}

} // namespace map

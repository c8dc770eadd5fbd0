/*
 * Reduces the fixes of a time range to the columns of a speed chart in one pass. speedProfile()
 * narrows the charted time with chartedRange(), then lets store::walkRange() feed a
 * SpeedProfileBuilder and takes the result. restart() has to size the columns before add() indexes
 * them, and finish() joins neighbouring columns from the jumps add() noted.
 */
#include "chart/speedprofile.h"

#include "geo/gap.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace chart {

// Scales the share of the span before stamp to the column count: for a range of 0 to 1000 in 4
// columns, 250 gives 1 and 999 gives 3, while 1000 gives 4, held to 3. The clamp comes before the
// cast to int, so a stamp far outside cannot overflow it.
int SpeedProfile::columnOf(qint64 stamp) const
{
    const double span = double(range.to - range.from);
    if (columns.empty() || span <= 0)
        return 0;
    const double at = std::floor(double(stamp - range.from) / span * double(columns.size()));
    return int(std::clamp(at, 0.0, double(columns.size() - 1)));
}

SpeedProfileBuilder::SpeedProfileBuilder(store::StampRange range, int count)
    : range_(range)
    , count_(count)
{
}

void SpeedProfileBuilder::restart()
{
    profile_ = {};
    profile_.range = range_;
    profile_.columns.resize(size_t(std::max(count_, 1)));
    jumpBefore_.assign(profile_.columns.size(), false);
    previous_ = {};
    previousColumn_ = -1;
}

void SpeedProfileBuilder::add(const store::TimedFix& fix)
{
    const int c = profile_.columnOf(fix.stamp);
    if (profile_.lastStamp < profile_.firstStamp) {
        profile_.firstStamp = profile_.lastStamp = fix.stamp;
    } else {
        profile_.firstStamp = std::min(profile_.firstStamp, fix.stamp);
        profile_.lastStamp = std::max(profile_.lastStamp, fix.stamp);
    }
    // A row may lie earlier than the one before it, so the later column takes the mark: a jump
    // from column 5 back to 4 marks 5, the one finish() would join to 4.
    if (previousColumn_ >= 0 && std::abs(c - previousColumn_) == 1
        && !geo::withinGap(fix.latitude, fix.longitude, previous_.latitude, previous_.longitude))
        jumpBefore_[size_t(std::max(c, previousColumn_))] = true;
    if (fix.speedMS) {
        const double speed = *fix.speedMS;
        ProfileColumn& column = profile_.columns[size_t(c)];
        // The first fix sets both extremes; against the initial 0 no positive speed would ever
        // become the minimum.
        if (column.fixes == 0 || speed > column.maxSpeedMS) {
            column.maxSpeedMS = speed;
            column.fastest = {fix.stamp, fix.latitude, fix.longitude, speed};
        }
        if (column.fixes == 0 || speed < column.minSpeedMS)
            column.minSpeedMS = speed;
        ++column.fixes;
        profile_.maxSpeedMS = std::max(profile_.maxSpeedMS, speed);
    }
    previous_ = fix;
    previousColumn_ = c;
}

void SpeedProfileBuilder::counted(const store::RangeCount& count)
{
    profile_.rows = count.rows;
}

void SpeedProfileBuilder::finish()
{
    std::vector<ProfileColumn>& columns = profile_.columns;
    for (size_t c = 1; c < columns.size(); ++c)
        columns[c].joinsPrevious =
            columns[c].fixes > 0 && columns[c - 1].fixes > 0 && !jumpBefore_[c];
}

store::StampRange chartedRange(const store::DayIndex* index, store::StampRange range)
{
    if (!index || !index->exact() || range.to <= range.from)
        return range;
    // Division rounded down below zero too, where a plain / would put -1 in slot 0: both -1 and
    // -slotMs give slot -1.
    const auto keyOf = [](qint64 stamp) {
        return stamp >= 0 ? stamp / store::DayIndex::slotMs
                          : -((-stamp - 1) / store::DayIndex::slotMs) - 1;
    };
    const std::vector<store::DayIndex::Slot>& table = index->slotTable();
    const qint64 firstKey = keyOf(range.from);
    const qint64 lastKey = keyOf(range.to - 1);
    const auto byKey = [](const store::DayIndex::Slot& slot, qint64 key) { return slot.key < key; };
    auto first = std::lower_bound(table.begin(), table.end(), firstKey, byKey);
    while (first != table.end() && first->key <= lastKey && first->count == 0)
        ++first;
    if (first == table.end() || first->key > lastKey)
        return range;
    // One past the last slot of the range. The slot at first has fixes and lies before this, so
    // the walk back ends there at the latest and last - 1 exists.
    auto last = std::lower_bound(table.begin(), table.end(), lastKey + 1, byKey);
    while (last != first && (last - 1)->count == 0)
        --last;
    const qint64 from = std::max(range.from, first->key * store::DayIndex::slotMs);
    const qint64 to = std::min(range.to, ((last - 1)->key + 1) * store::DayIndex::slotMs);
    return to > from ? store::StampRange{from, to} : range;
}

SpeedProfile speedProfile(const store::Source& db, store::StampRange range, int count)
{
    // The columns span only the charted part while the walk reads the whole range; a stamp outside
    // that part lands in an end column.
    SpeedProfileBuilder builder(chartedRange(db.dayIndex(), range), count);
    store::walkRange(db, range, {&builder});
    return builder.take();
}

} // namespace chart

/*
 * Sorts fixes into the calendar days of one zone and sums the fixes and moves of each day. The
 * constructor works out the day boundaries once, restart() lays out a zeroed entry per day, and
 * add() finds the day of a fix and books the move from the fix before. Without restart() there are
 * no entries, and add() drops what it is given.
 */
#include "map/dayfigures.h"

#include "geo/distance.h"

#include <algorithm>

namespace map {

DayFiguresBuilder::DayFiguresBuilder(store::StampRange range, const QTimeZone& zone)
    : range_(range)
    , zone_(zone)
{
    if (range.to <= range.from)
        return;
    const QDate first = store::stampDay(range.from, zone);
    // The end of the range is exclusive: one that ends exactly at midnight must not open the day
    // starting there.
    const QDate last = store::stampDay(range.to - 1, zone);
    if (!first.isValid() || !last.isValid())
        return;
    for (QDate day = first; day <= last; day = day.addDays(1))
        starts_.push_back(store::startOfDay(day, zone));
    // One boundary more than days, so that day i runs from starts_[i] up to, not including,
    // starts_[i + 1].
    starts_.push_back(store::startOfDay(last.addDays(1), zone));
}

void DayFiguresBuilder::restart()
{
    days_.clear();
    if (starts_.size() < 2)
        return;
    QDate day = store::stampDay(starts_.front(), zone_);
    for (size_t i = 0; i + 1 < starts_.size(); ++i, day = day.addDays(1))
        days_.push_back({day, 0, {}});
    lastDay_ = -1;
    hasPrevious_ = false;
}

int DayFiguresBuilder::dayOf(qint64 stamp)
{
    // The rows come in time order, mostly: the day of the row before is the
    // first guess, and the next day the second.
    const int count = int(days_.size());
    for (int guess : {lastDay_, lastDay_ + 1}) {
        if (guess >= 0 && guess < count && starts_[size_t(guess)] <= stamp
            && stamp < starts_[size_t(guess) + 1])
            return guess;
    }
    // With boundaries 0, 100 and 200, stamp 100 gives day 1, while 200 gives 2, which is past the
    // two days and so becomes -1.
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), stamp);
    const int day = int(after - starts_.begin()) - 1;
    return day >= 0 && day < count ? day : -1;
}

void DayFiguresBuilder::add(const store::TimedFix& fix)
{
    const int day = dayOf(fix.stamp);
    if (day < 0) {
        hasPrevious_ = false;
        return;
    }
    DayFigures& figures = days_[size_t(day)];
    ++figures.fixes;
    // A move over midnight is booked to neither day.
    if (hasPrevious_ && day == lastDay_)
        figures.figures.addMove(geo::getDistance(fix.latitude, fix.longitude, previous_.latitude,
                                                 previous_.longitude),
                                fix.speedMS.value_or(0));
    previous_ = fix;
    hasPrevious_ = true;
    lastDay_ = day;
}

} // namespace map

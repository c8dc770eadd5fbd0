#include "chart/dayfigures.h"

#include "geo/distance.h"

#include <algorithm>

namespace chart {

namespace {

// Ranges longer than this stand for "every fix": their days are those that
// hold fixes, not every day between their ends.
constexpr qint64 boundedRangeMs = 200LL * 366 * 24 * 3600 * 1000;

} // namespace

DayFiguresBuilder::DayFiguresBuilder(store::StampRange range, const QTimeZone& zone)
    : range_(range)
    , zone_(zone)
{
}

void DayFiguresBuilder::restart()
{
    days_.clear();
    starts_.clear();
    lastDay_ = -1;
    hasPrevious_ = false;
    splitter_.restart();
    splitDay_ = QDate();
    // In doubles: the range of every fix spans more than a qint64 holds.
    if (range_.to > range_.from
        && double(range_.to) - double(range_.from) <= double(boundedRangeMs)) {
        // Every day of the range, those without fixes included.
        if (dayOf(range_.from) >= 0)
            dayOf(range_.to - 1);
    }
}

bool DayFiguresBuilder::reach(QDate day)
{
    if (!day.isValid())
        return false;
    if (days_.empty()) {
        days_.push_back({day, 0, {}});
        starts_ = {store::startOfDay(day, zone_), store::startOfDay(day.addDays(1), zone_)};
        return true;
    }
    while (days_.back().day < day) {
        const QDate next = days_.back().day.addDays(1);
        days_.push_back({next, 0, {}});
        starts_.push_back(store::startOfDay(next.addDays(1), zone_));
    }
    if (days_.front().day > day) {
        // Rare: a stamp earlier than every one before it.
        const qint64 count = day.daysTo(days_.front().day);
        std::vector<DayFigures> before;
        std::vector<qint64> starts;
        for (qint64 i = 0; i < count; ++i) {
            before.push_back({day.addDays(i), 0, {}});
            starts.push_back(store::startOfDay(day.addDays(i), zone_));
        }
        days_.insert(days_.begin(), before.begin(), before.end());
        starts_.insert(starts_.begin(), starts.begin(), starts.end());
        if (lastDay_ >= 0)
            lastDay_ += int(count);
    }
    return true;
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
    if (days_.empty() || stamp < starts_.front() || stamp >= starts_.back()) {
        if (!reach(store::stampDay(stamp, zone_)))
            return -1;
    }
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), stamp);
    const int day = int(after - starts_.begin()) - 1;
    return day >= 0 && day < int(days_.size()) ? day : -1;
}

void DayFiguresBuilder::add(const store::TimedFix& fix)
{
    count(fix);
    splitTrips(fix);
}

void DayFiguresBuilder::count(const store::TimedFix& fix)
{
    const int day = dayOf(fix.stamp);
    if (day < 0) {
        hasPrevious_ = false;
        return;
    }
    DayFigures& figures = days_[size_t(day)];
    ++figures.fixes;
    if (hasPrevious_ && day == lastDay_)
        figures.figures.addMove(geo::getDistance(fix.latitude, fix.longitude, previous_.latitude,
                                                 previous_.longitude),
                                fix.speedMS.value_or(0));
    previous_ = fix;
    hasPrevious_ = true;
    lastDay_ = day;
}

void DayFiguresBuilder::splitTrips(const store::TimedFix& fix)
{
    // A row beyond the calendar goes with the day before it.
    if (const QDate day = lastDay(); day != splitDay_) {
        endDay();
        splitDay_ = day;
    }
    splitter_.add(fix);
}

void DayFiguresBuilder::finish()
{
    endDay();
    splitDay_ = QDate();
}

void DayFiguresBuilder::endDay()
{
    if (splitDay_.isValid()) {
        splitter_.finish();
        // Days only ever grow, at either end: the day split is still there.
        DayFigures& day = days_[size_t(days_.front().day.daysTo(splitDay_))];
        for (const trips::Trip& trip : splitter_.take().trips) {
            ++day.trips;
            day.drivenM += trip.figures.distance();
            day.drivingMs += trip.movingMs;
            day.longestTripM = std::max(day.longestTripM, trip.figures.distance());
        }
    }
    splitter_.restart();
}

} // namespace chart

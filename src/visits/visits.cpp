#include "visits/visits.h"

#include "geo/distance.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace visits {

namespace {

constexpr double pi = 3.141592653589793;
// The sphere of geo::getDistance.
constexpr double earthRadiusM = 6371000;

double toRadians(double degrees)
{
    return degrees * pi / 180;
}

double toDegrees(double radians)
{
    return radians * 180 / pi;
}

// The runs of later that continue the visit before them.
void join(Visit& visit, const Visit& later)
{
    visit.departure = later.departure;
    visit.fixes += later.fixes;
    visit.stood = visit.stood || later.stood;
}

// The ranges sorted, those that overlap or meet made one: a visit is never
// cut where two ranges meet, and no row is read twice.
std::vector<store::StampRange> walksOf(std::vector<store::StampRange> ranges)
{
    std::sort(
        ranges.begin(), ranges.end(),
        [](const store::StampRange& a, const store::StampRange& b) { return a.from < b.from; });
    std::vector<store::StampRange> walks;
    for (const store::StampRange& range : ranges) {
        if (range.to <= range.from)
            continue;
        if (!walks.empty() && range.from <= walks.back().to)
            walks.back().to = std::max(walks.back().to, range.to);
        else
            walks.push_back(range);
    }
    return walks;
}

} // namespace

bool Circle::holds(double fixLatitude, double fixLongitude) const
{
    return geo::getDistance(latitude, longitude, fixLatitude, fixLongitude) <= radiusM;
}

VisitFinder::VisitFinder(const Circle& circle, QTimeZone zone)
    : circle_(circle)
    , reach_(reachOf(circle))
    , zone_(std::move(zone))
{
}

// Two bounds that hold on the sphere wherever the circle lies. The distance
// is at least the radius times the difference of the latitudes, so a fix
// farther north or south than the radius is out. Between the latitudes the
// circle spans, the haversine's term cos(lat1) cos(lat2) sin^2(dlon / 2) is
// at least cos^2 of the latitude farthest from the equator times
// sin^2(dlon / 2), which bounds the difference of the longitudes, taken the
// short way round the date line. A circle that reaches a pole, or comes
// close, spans every longitude. The radius gets a margin far beyond
// rounding: the bounds only spare the distance of fixes far away, and
// holds() decides.
VisitFinder::Reach VisitFinder::reachOf(const Circle& circle)
{
    Reach reach;
    const double arc = (circle.radiusM * 1.001 + 1) / earthRadiusM; // radians
    if (!(arc < pi))
        return reach; // the whole globe, or no number
    reach.maxLatitudeOffset = toDegrees(arc);
    const double farthest = toRadians(std::abs(circle.latitude)) + arc;
    if (!(farthest < pi / 2))
        return reach;
    const double sine = std::sin(arc / 2) / std::cos(farthest);
    if (sine < 1)
        reach.maxLongitudeOffset = toDegrees(2 * std::asin(sine));
    return reach;
}

bool VisitFinder::mayHold(const store::TimedFix& fix) const
{
    if (std::abs(fix.latitude - circle_.latitude) > reach_.maxLatitudeOffset)
        return false;
    double offset = std::abs(fix.longitude - circle_.longitude);
    if (offset > 180)
        offset = 360 - offset;
    return offset <= reach_.maxLongitudeOffset;
}

void VisitFinder::restart()
{
    visits_.clear();
    open_ = false;
    inside_ = false;
}

void VisitFinder::add(const store::TimedFix& fix)
{
    if (!mayHold(fix) || !circle_.holds(fix.latitude, fix.longitude)) {
        inside_ = false;
        return;
    }
    if (open_ && !inside_ && fix.stamp - visit_.departure >= Rules::mergeGapMs)
        close();
    if (!open_) {
        visit_ = Visit();
        visit_.arrival = fix.stamp;
        open_ = true;
    } else if (inside_ && fix.stamp - visit_.departure >= Rules::sleepGapMs) {
        visit_.stood = true; // the phone slept here: the car was parked
    }
    visit_.departure = fix.stamp;
    ++visit_.fixes;
    if (fix.speedMS.value_or(0) < Rules::movingSpeedMS)
        visit_.stood = true;
    inside_ = true;
}

void VisitFinder::finish()
{
    if (open_)
        close();
}

void VisitFinder::close()
{
    visit_.date = store::stampDay(visit_.arrival, zone_);
    visits_.push_back(visit_);
    open_ = false;
}

void nameTrips(std::vector<Visit>& visits, const std::vector<trips::Trip>& trips)
{
    for (Visit& visit : visits) {
        visit.trip.reset();
        const qint64 spent = visit.spentMs();
        // Trips never overlap: only one can hold more than half of a visit.
        auto trip = std::partition_point(trips.begin(), trips.end(), [&](const trips::Trip& t) {
            return t.end.stamp < visit.arrival;
        });
        for (; trip != trips.end() && trip->start.stamp <= visit.departure; ++trip) {
            const qint64 overlap = std::min(visit.departure, trip->end.stamp)
                                   - std::max(visit.arrival, trip->start.stamp);
            if (overlap >= 0 && (spent == 0 || 2 * overlap > spent)) {
                visit.trip = *trip;
                break;
            }
        }
    }
}

QStringList RangeVisits::notes() const
{
    QStringList lines{glitches.note()};
    lines.removeAll(QString());
    return lines;
}

RangeVisits findVisits(const store::Source& source, const Circle& circle,
                       std::optional<store::StampRange> range, const QTimeZone& zone,
                       const geo::Log& log)
{
    return findVisits(source, circle,
                      std::vector<store::StampRange>{range.value_or(store::wholeHistory())}, zone,
                      log);
}

RangeVisits findVisits(const store::Source& source, const Circle& circle,
                       std::vector<store::StampRange> ranges, const QTimeZone& zone,
                       const geo::Log& log, const std::vector<trips::Trip>* trips)
{
    RangeVisits result;
    std::vector<trips::Trip> split;
    for (const store::StampRange& range : walksOf(std::move(ranges))) {
        VisitFinder finder(circle, zone);
        // The trips only name the visits: their own log line would tell of
        // another job.
        trips::RangeSplitter splitter;
        std::vector<store::TimedFixConsumer*> consumers{&finder};
        if (!trips)
            consumers.push_back(&splitter);
        const store::RangeCount count =
            store::walkRange(source, range, consumers, {.log = log, .logQueries = true});
        result.rows += count.rows;
        result.positions += count.positions;
        result.glitches.add(count.glitches);
        std::vector<trips::Trip> found = splitter.take().trips;
        split.insert(split.end(), std::make_move_iterator(found.begin()),
                     std::make_move_iterator(found.end()));
        for (const Visit& visit : finder.take()) {
            if (!result.visits.empty()
                && visit.arrival - result.visits.back().departure < Rules::mergeGapMs)
                join(result.visits.back(), visit);
            else
                result.visits.push_back(visit);
        }
    }
    nameTrips(result.visits, trips ? *trips : split);
    std::stable_sort(result.visits.begin(), result.visits.end(),
                     [](const Visit& a, const Visit& b) { return a.arrival > b.arrival; });
    if (log)
        log(QStringLiteral("Visits: %1").arg(result.visits.size()));
    return result;
}

} // namespace visits

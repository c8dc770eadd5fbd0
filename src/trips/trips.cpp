#include "trips/trips.h"

#include "geo/distance.h"
#include "geo/figures.h"

#include <algorithm>
#include <utility>

namespace trips {

namespace {

double metresBetween(const store::Fix& a, const store::Fix& b)
{
    return geo::getDistance(b.latitude, b.longitude, a.latitude, a.longitude);
}

Point pointOf(const store::Fix& fix)
{
    return {fix.stamp, fix.latitude, fix.longitude};
}

} // namespace

void Splitter::Part::add(double metres, qint64 ms, const store::Fix& to)
{
    figures.addMove(metres, to.speedMS);
    if (moving(to))
        movingBySpeedMs += ms;
    if (metres > 0 && metres >= Thresholds::movingSpeedMS * double(ms) / 1000.0)
        movingByHopMs += ms;
}

void Splitter::Part::append(const Part& next)
{
    figures.append(next.figures);
    movingBySpeedMs += next.movingBySpeedMs;
    movingByHopMs += next.movingByHopMs;
}

qint64 Splitter::Part::movingMs() const
{
    // A file whose fixes never report a speed has only the hops to go by.
    return figures.speedCount() > 0 || movingBySpeedMs > 0 ? movingBySpeedMs : movingByHopMs;
}

bool Splitter::moving(const store::Fix& fix)
{
    return fix.speedMS >= Thresholds::movingSpeedMS;
}

void Splitter::begin(const store::Fix& fix)
{
    // Whether the car stands or drives here is not known yet: a trip is
    // taken to start, and a stop found at once leaves it too short to count.
    started_ = true;
    last_ = tripStart_ = anchor_ = stayMovingEnd_ = departure_ = fix;
    trip_ = stay_ = stayMoving_ = sinceDeparture_ = Part();
    reachM_ = 0;
    stopped_ = false;
    outside_ = 0;
}

void Splitter::endTrip(bool trailing)
{
    // The trip ends at the stay's last moving fix (or the first standing
    // after it). Without speeds to tell, a stay cut short by the end of the
    // fixes or a gap is taken as driven to its last fix; one that became a
    // stop ends at its anchor.
    Part part = trip_;
    store::Fix end = stayMovingEnd_;
    if (trailing && trip_.figures.speedCount() == 0 && stay_.figures.speedCount() == 0) {
        part.append(stay_);
        end = last_;
    } else {
        part.append(stayMoving_);
    }
    if (reachM_ < Thresholds::minTripDistanceM && part.movingMs() < Thresholds::minTripMovingMs)
        return;
    Trip trip;
    trip.start = pointOf(tripStart_);
    trip.end = pointOf(end);
    trip.movingMs = part.movingMs();
    trip.figures = part.figures;
    trips_.push_back(trip);
}

// The car left the stay: a stop gives way to a new trip from where the car
// last stood; a shorter stay (lights, a queue) is part of the trip going on.
// The first fix outside becomes the anchor of the next stay.
void Splitter::leaveStay()
{
    if (stopped_) {
        tripStart_ = departure_;
        trip_ = sinceDeparture_;
        reachM_ = metresBetween(departure_, last_);
    } else {
        trip_.append(stay_);
    }
    anchor_ = stayMovingEnd_ = last_;
    stay_ = stayMoving_ = Part();
    stopped_ = false;
    outside_ = 0;
}

void Splitter::add(const store::Fix& fix)
{
    if (!started_) {
        begin(fix);
        return;
    }
    // Rows are walked in id order; a stamp that goes back counts as no time.
    const qint64 ms = std::max<qint64>(0, fix.stamp - last_.stamp);
    if (ms >= Thresholds::recordingGapMs) {
        if (!stopped_)
            endTrip(true);
        begin(fix);
        return;
    }
    const double metres = metresBetween(last_, fix);
    double fromAnchor = metresBetween(anchor_, fix);
    if (fromAnchor > Thresholds::stopRadiusM && outside_ + 1 >= Thresholds::fixesToLeave) {
        leaveStay();
        fromAnchor = metres; // the fix before is the new anchor
    }
    const bool outside = fromAnchor > Thresholds::stopRadiusM;
    if (!stopped_)
        reachM_ = std::max(reachM_, metresBetween(tripStart_, fix));

    stay_.add(metres, ms, fix);
    if (moving(fix) || moving(last_)) {
        stayMoving_ = stay_;
        stayMovingEnd_ = fix;
    }
    if (stopped_) {
        sinceDeparture_.add(metres, ms, fix);
        if (!moving(fix)) {
            departure_ = fix;
            sinceDeparture_ = Part();
        }
    }
    outside_ = outside ? outside_ + 1 : 0;
    if (!stopped_ && moving(last_) && !moving(fix)) {
        // The car has come to stand: a stay of its own starts here, its
        // radius round where the car stands rather than round a fix up to a
        // radius back along the road, which the parked phone's scatter
        // would soon leave.
        trip_.append(stay_);
        anchor_ = stayMovingEnd_ = fix;
        stay_ = stayMoving_ = Part();
        outside_ = 0;
    }
    if (!stopped_ && !outside && fix.stamp - anchor_.stamp >= Thresholds::stopMs) {
        // Parked: the trip ends where the car came to stand.
        endTrip(false);
        stopped_ = true;
        departure_ = fix;
        sinceDeparture_ = Part();
    }
    last_ = fix;
}

std::vector<Trip> Splitter::finish()
{
    if (started_ && !stopped_)
        endTrip(true);
    started_ = false;
    return std::exchange(trips_, {});
}

std::vector<Stop> stopsBetween(const std::vector<Trip>& trips)
{
    std::vector<Stop> stops;
    for (size_t i = 1; i < trips.size(); ++i)
        stops.push_back({trips[i - 1].end, trips[i].start.stamp});
    return stops;
}

QStringList RangeTrips::notes() const
{
    QStringList lines{glitches.note(), geo::implausibleSpeedsNote(implausibleSpeeds)};
    lines.removeAll(QString());
    return lines;
}

RangeSplitter::RangeSplitter(geo::Log log)
    : log_(std::move(log))
{
}

void RangeSplitter::restart()
{
    splitter_ = Splitter();
    result_ = RangeTrips();
}

void RangeSplitter::add(const store::TimedFix& timed)
{
    store::Fix fix;
    fix.stamp = timed.stamp;
    fix.latitude = timed.latitude;
    fix.longitude = timed.longitude;
    fix.speedMS = timed.speedMS.value_or(0);
    splitter_.add(fix);
}

void RangeSplitter::counted(const store::RangeCount& count)
{
    result_.rows = count.rows;
    result_.positions = count.positions;
    result_.glitches = count.glitches;
}

void RangeSplitter::finish()
{
    result_.trips = splitter_.finish();
    for (const Trip& trip : result_.trips)
        result_.implausibleSpeeds += trip.figures.implausibleSpeeds();
    if (log_)
        log_(QStringLiteral("Trips: %1").arg(result_.trips.size()));
}

RangeTrips splitRange(const store::Source& db, store::StampRange range, const geo::Log& log)
{
    RangeSplitter splitter(log);
    // One pass front to back: a mapped file would only add its size to the
    // resident memory.
    store::walkRange(db, range, {&splitter},
                     {.log = log, .logQueries = true, .withoutMemoryMap = true});
    return splitter.take();
}

} // namespace trips

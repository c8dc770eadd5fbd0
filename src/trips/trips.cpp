#include "trips/trips.h"


#include "geo/distance.h"
#include "geo/figures.h"

#include <algorithm>
#include <cmath>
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

constexpr double pi = 3.141592653589793;
constexpr double metresPerDegree = 6371000.0 * pi / 180;

} // namespace

static_assert(Thresholds::fixesToLeave == 2, "one fix outside waits for the next");

void Splitter::Part::add(double metres, qint64 ms, const store::Fix& to, bool distance)
{
    figures.addMove(distance ? metres : 0, to.speedMS);
    if (moving(to))
        movingBySpeedMs += ms;
    if (metres > 0 && metres >= Thresholds::movingSpeedMS * double(ms) / 1000.0)
        movingByHopMs += ms;
}

void Splitter::Part::addLine(double metres)
{
    // A move with no speed of its own: only the distance counts.
    figures.addMove(metres, 0);
}

void Splitter::Part::append(const Part& next, bool distance)
{
    figures.append(distance ? next.figures : next.figures.speedsOnly());
    movingBySpeedMs += next.movingBySpeedMs;
    movingByHopMs += next.movingByHopMs;
}

qint64 Splitter::Part::movingMs() const
{
    // A file whose fixes never report a speed has only the hops to go by.
    return figures.speedCount() > 0 || movingBySpeedMs > 0 ? movingBySpeedMs : movingByHopMs;
}

void Splitter::Stay::start(const store::Fix& fix)
{
    first = last = fix;
    arrived = false;
    beforeArrival = standing = afterDeparture = Part();
    reseed(fix);
}

void Splitter::Stay::reseed(const store::Fix& fix)
{
    seedLatitude = fix.latitude;
    seedLongitude = fix.longitude;
    sumLatitude = sumLongitude = 0;
    fixes = 1;
    metresPerDegreeLongitude = metresPerDegree * std::cos(fix.latitude * pi / 180);
}

void Splitter::Stay::take(const store::Fix& fix)
{
    sumLatitude += fix.latitude - seedLatitude;
    sumLongitude += geo::longitudeOffset(fix.longitude, seedLongitude);
    ++fixes;
    last = fix;
}

double Splitter::Stay::fromMiddle(const store::Fix& fix) const
{
    // Within a few hundred metres the plane is exact enough.
    const double north = (fix.latitude - seedLatitude - sumLatitude / double(fixes)) * metresPerDegree;
    const double east = (geo::longitudeOffset(fix.longitude, seedLongitude) - sumLongitude / double(fixes))
                        * metresPerDegreeLongitude;
    return std::sqrt(north * north + east * east);
}

Splitter::Part Splitter::Stay::leftAt(const store::Fix& out, double metres, qint64 ms) const
{
    Part part = beforeArrival;
    if (!arrived) {
        part.add(metres, ms, out);
        return part;
    }
    part.addLine(metresBetween(arrival, departure));
    part.append(standing, false);
    part.append(afterDeparture, false);
    part.addLine(metresBetween(departure, out));
    part.add(metres, ms, out, false);
    return part;
}

bool Splitter::moving(const store::Fix& fix)
{
    return fix.speedMS >= Thresholds::movingSpeedMS;
}

bool Splitter::standing(const store::Fix& fix) const
{
    // Without speeds every fix would look standing: then only the positions
    // tell.
    return speeds_ && !moving(fix);
}

void Splitter::begin(const store::Fix& fix)
{
    // Whether the car stands or drives here is not known yet: a trip is
    // taken to start, and a stop found at once leaves it too short to count.
    started_ = true;
    last_ = tripStart_ = fix;
    trip_ = Part();
    reachM_ = 0;
    stopped_ = false;
    outside_ = false;
    stay_.start(fix);
    if (standing(fix)) {
        stay_.arrived = true;
        stay_.arrival = stay_.departure = fix;
    }
}

void Splitter::endTrip(bool trailing)
{
    // The trip ends where the car came to stand. A stay cut short by the end
    // of the fixes or a gap before the car stood, or without speeds to tell,
    // is taken as driven to its last fix; a stop without a fix standing ends
    // where it started.
    Part part = trip_;
    store::Fix end;
    if (trailing && (!speeds_ || !stay_.arrived)) {
        part.append(stay_.beforeArrival);
        end = stay_.last;
        if (outside_) {
            part.add(outMetres_, outMs_, out_);
            end = out_;
        }
    } else if (stay_.arrived) {
        part.append(stay_.beforeArrival);
        end = stay_.arrival;
    } else {
        end = stay_.first;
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

// Two fixes in a row outside the stay: the car left it. A stop gives way to
// a new trip from the departure; a shorter stay (lights, a queue) is part of
// the trip going on. The first fix outside starts the next stay.
void Splitter::leaveStay(const store::Fix& out, double metres, qint64 ms)
{
    if (stopped_) {
        trip_ = Part();
        if (stay_.arrived) {
            tripStart_ = stay_.departure;
            trip_.append(stay_.afterDeparture, false);
            trip_.addLine(metresBetween(stay_.departure, out));
            trip_.add(metres, ms, out, false);
        } else {
            tripStart_ = stay_.last;
            trip_.add(metres, ms, out);
        }
        reachM_ = metresBetween(tripStart_, out);
        stopped_ = false;
    } else {
        trip_.append(stay_.leftAt(out, metres, ms));
        // Only whether the trip reached minTripDistanceM counts: past it,
        // the distance need not be worked out again.
        if (reachM_ < Thresholds::minTripDistanceM)
            reachM_ = std::max(reachM_, metresBetween(tripStart_, out));
    }
    stay_.start(out);
    if (standing(out)) {
        stay_.arrived = true;
        stay_.arrival = stay_.departure = out;
    }
}

void Splitter::place(const store::Fix& fix)
{
    if (stay_.fromMiddle(fix) > Thresholds::stopRadiusM) {
        if (!outside_) {
            outside_ = true;
            out_ = fix;
            outMetres_ = metresBetween(stay_.last, fix);
            outMs_ = std::max<qint64>(0, fix.stamp - stay_.last.stamp);
            return;
        }
        outside_ = false;
        leaveStay(out_, outMetres_, outMs_);
        place(fix); // measured against the stay that starts at out_
        return;
    }
    // Inside: a fix outside just before strayed, and is left out.
    outside_ = false;
    const double metres = metresBetween(stay_.last, fix);
    const qint64 ms = std::max<qint64>(0, fix.stamp - stay_.last.stamp);
    stay_.take(fix);
    if (!stopped_ && reachM_ < Thresholds::minTripDistanceM)
        reachM_ = std::max(reachM_, metresBetween(tripStart_, fix));
    if (!stay_.arrived) {
        stay_.beforeArrival.add(metres, ms, fix);
        if (standing(fix)) {
            // The car stands: the middle of the stay is taken from here, not
            // from the road it came along.
            stay_.arrived = true;
            stay_.arrival = stay_.departure = fix;
            stay_.reseed(fix);
        }
    } else {
        stay_.afterDeparture.add(metres, ms, fix);
        if (standing(fix)) {
            stay_.standing.append(stay_.afterDeparture, false);
            stay_.afterDeparture = Part();
            stay_.departure = fix;
        }
    }
    const qint64 since = stay_.arrived ? stay_.arrival.stamp : stay_.first.stamp;
    if (!stopped_ && fix.stamp - since >= Thresholds::stopMs) {
        // Parked: the trip ends where the car came to stand.
        endTrip(false);
        stopped_ = true;
    }
}

void Splitter::add(const store::Fix& fix)
{
    if (fix.speedMS > 0)
        speeds_ = true;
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
    last_ = fix;
    place(fix);
}

std::vector<Trip> Splitter::finish()
{
    if (started_ && !stopped_)
        endTrip(true);
    started_ = false;
    speeds_ = false;
    return std::exchange(trips_, {});
}

QStringList RangeTrips::notes(geo::Units units) const
{
    QStringList lines{glitches.note(units), geo::implausibleSpeedsNote(implausibleSpeeds, units)};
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
    handed_ = 0;
    seen_ = false;
    if (places_)
        places_->restart();
}

static store::Fix splitFix(const store::TimedFix& timed)
{
    store::Fix fix;
    fix.stamp = timed.stamp;
    fix.latitude = timed.latitude;
    fix.longitude = timed.longitude;
    fix.speedMS = timed.speedMS.value_or(0);
    return fix;
}

void RangeSplitter::add(const store::TimedFix& timed)
{
    splitter_.add(splitFix(timed));
    if (!places_)
        return;
    if (!seen_) {
        seen_ = true;
        places_->firstFix(timed.stamp, timed.latitude, timed.longitude);
    }
    lastStamp_ = timed.stamp;
    handTrips(splitter_.ended());
}

void RangeSplitter::handTrips(const std::vector<Trip>& trips)
{
    for (; handed_ < trips.size(); ++handed_)
        places_->trip(trips[handed_]);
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
    if (places_) {
        handTrips(result_.trips);
        places_->finish(lastStamp_);
    }
    for (const Trip& trip : result_.trips)
        result_.implausibleSpeeds += trip.figures.implausibleSpeeds();
    if (log_)
        log_(QStringLiteral("Trips: %1").arg(result_.trips.size()));
}

RangeTrips splitRange(const store::Source& db, store::StampRange range, const geo::Log& log)
{
    RangeSplitter splitter(log);
    store::walkRange(db, range, {&splitter}, {.log = log, .logQueries = true});
    return splitter.take();
}

} // namespace trips

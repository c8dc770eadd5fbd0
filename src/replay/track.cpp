#include "replay/track.h"

#include "geo/distance.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace replay {

namespace {

// A turn sharper than this keeps the fix it happens at, however soon after
// the last one kept, so the car follows a bend instead of cutting it.
constexpr double turnDegrees = 30;
// Hops shorter than this are a standing phone's scatter: no turn, no heading.
constexpr double minimalHopM = 5;
// A hop shorter than this gives no heading of its own.
constexpr double headingHopM = 1;
// How far back a standing car looks for the heading it came in with.
constexpr int headingLookBack = 64;

double angleBetween(double a, double b)
{
    const double d = std::fmod(std::abs(a - b), 360.0);
    return d > 180 ? 360 - d : d;
}

double distance(const Point& a, const Point& b)
{
    return geo::getDistance(a.latitude, a.longitude, b.latitude, b.longitude);
}

} // namespace

double bearing(double fromLatitude, double fromLongitude, double toLatitude, double toLongitude)
{
    const double rad = std::numbers::pi / 180;
    const double phi1 = fromLatitude * rad;
    const double phi2 = toLatitude * rad;
    const double lambda = geo::longitudeOffset(toLongitude, fromLongitude) * rad;
    const double y = std::sin(lambda) * std::cos(phi2);
    const double x = std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(lambda);
    const double degrees = std::atan2(y, x) / rad;
    return degrees < 0 ? degrees + 360 : degrees;
}

Position Track::positionAt(qint64 stamp) const
{
    if (points.empty())
        return {};
    const auto after = std::upper_bound(points.begin(), points.end(), stamp,
                                        [](qint64 s, const Point& p) { return s < p.stamp; });
    // The heading of the hop that ends at index i + 1, or of one before it
    // when the car stood.
    const auto headingBefore = [this](size_t i) {
        for (size_t back = 0; back < size_t(headingLookBack) && back <= i; ++back) {
            const Point& a = points[i - back];
            const Point& b = points[i - back + 1];
            if (distance(a, b) >= headingHopM)
                return bearing(a.latitude, a.longitude, b.latitude, b.longitude);
        }
        return 0.0;
    };
    if (after == points.begin() || after == points.end()) {
        const Point& p = after == points.begin() ? points.front() : points.back();
        const double heading =
            points.size() < 2 ? 0.0
            : after == points.begin() ? headingBefore(0)
                                      : headingBefore(points.size() - 2);
        // Outside the span the car stands; at the last fix it has that
        // fix's speed.
        const double speed = stamp == p.stamp ? p.speedMS : 0.0;
        return {stamp, p.latitude, p.longitude, heading, speed, p.odometerM};
    }
    const size_t i = size_t(after - points.begin()) - 1;
    const Point& a = points[i];
    const Point& b = points[i + 1];
    const double f = double(stamp - a.stamp) / double(b.stamp - a.stamp);
    Position at;
    at.stamp = stamp;
    at.latitude = a.latitude + (b.latitude - a.latitude) * f;
    double longitude = a.longitude + geo::longitudeOffset(b.longitude, a.longitude) * f;
    if (longitude > 180)
        longitude -= 360;
    else if (longitude < -180)
        longitude += 360;
    at.longitude = longitude;
    at.bearing = headingBefore(i);
    at.speedMS = b.stamp - a.stamp >= trips::Thresholds::recordingGapMs
                     ? 0.0
                     : a.speedMS + (b.speedMS - a.speedMS) * f;
    at.odometerM = a.odometerM + (b.odometerM - a.odometerM) * f;
    return at;
}

std::vector<Span> Track::stops() const
{
    std::vector<Span> spans;
    if (trips.empty() || points.empty())
        return spans;
    qint64 from = first();
    for (const trips::Trip& trip : trips) {
        if (trip.start.stamp > from)
            spans.push_back({from, trip.start.stamp});
        from = std::max(from, trip.end.stamp);
    }
    if (last() > from)
        spans.push_back({from, last()});
    return spans;
}

State Track::stateAt(qint64 stamp) const
{
    State state;
    if (trips.empty() || points.empty() || stamp < first())
        return state;
    const auto after =
        std::upper_bound(trips.begin(), trips.end(), stamp,
                         [](qint64 s, const trips::Trip& trip) { return s < trip.start.stamp; });
    if (after != trips.begin() && stamp <= (after - 1)->end.stamp) {
        state.kind = State::Kind::Trip;
        state.trip = int(after - trips.begin()) - 1;
        return state;
    }
    state.kind = State::Kind::Stop;
    state.since = after == trips.begin() ? first() : (after - 1)->end.stamp;
    state.until = after == trips.end() ? last() : after->start.stamp;
    return state;
}

TrackBuilder::TrackBuilder(qsizetype maxPoints)
    : maxPoints_(std::max<qsizetype>(maxPoints, 2))
{
}

void TrackBuilder::restart()
{
    track_ = {};
    track_.stepMs = baseStepMs;
    splitter_.restart();
    previous_.reset();
    odometer_ = 0;
    pending_.reset();
}

void TrackBuilder::add(const store::TimedFix& fix)
{
    splitter_.add(fix);
    double hop = 0;
    if (previous_) {
        hop = geo::getDistance(fix.latitude, fix.longitude, previous_->latitude,
                               previous_->longitude);
        odometer_ += hop;
    }
    // A fix without a speed moves at its hop's.
    double speed = fix.speedMS.value_or(0);
    if (!fix.speedMS && previous_ && fix.stamp > previous_->stamp)
        speed = hop / (double(fix.stamp - previous_->stamp) / 1000);
    previous_ = fix;
    keep({fix.stamp, fix.latitude, fix.longitude, speed, odometer_});
}

void TrackBuilder::keep(const Point& point)
{
    std::vector<Point>& points = track_.points;
    if (points.empty()) {
        points.push_back(point);
        return;
    }
    const Point& last = points.back();
    if (point.stamp <= last.stamp) // out of time order: the odometer took it
        return;
    if (point.stamp - last.stamp < track_.stepMs) {
        // The line turns at the fix before: it stays.
        if (pending_ && distance(last, *pending_) >= minimalHopM
            && distance(*pending_, point) >= minimalHopM
            && angleBetween(bearing(last.latitude, last.longitude, pending_->latitude,
                                    pending_->longitude),
                            bearing(pending_->latitude, pending_->longitude, point.latitude,
                                    point.longitude))
                   > turnDegrees)
            points.push_back(*pending_);
        pending_ = point;
    } else {
        // Where the car was until a gap: the fix before it stays.
        if (pending_ && point.stamp - pending_->stamp >= track_.stepMs)
            points.push_back(*pending_);
        points.push_back(point);
        pending_.reset();
    }
    if (qsizetype(points.size()) > maxPoints_)
        thin();
}

void TrackBuilder::thin()
{
    std::vector<Point>& points = track_.points;
    while (qsizetype(points.size()) > maxPoints_) {
        track_.stepMs *= 2;
        size_t kept = 1;
        for (size_t i = 1; i < points.size(); ++i) {
            const bool lastOne = i + 1 == points.size();
            if (lastOne || points[i].stamp - points[kept - 1].stamp >= track_.stepMs)
                points[kept++] = points[i];
        }
        points.resize(kept);
    }
}

void TrackBuilder::counted(const store::RangeCount& count)
{
    splitter_.counted(count);
}

void TrackBuilder::finish()
{
    splitter_.finish();
    // The last fix ends the track.
    if (pending_ && (track_.points.empty() || pending_->stamp > track_.points.back().stamp))
        track_.points.push_back(*pending_);
    pending_.reset();
    if (qsizetype(track_.points.size()) > maxPoints_)
        thin();
    track_.trips = splitter_.take().trips;
}

} // namespace replay

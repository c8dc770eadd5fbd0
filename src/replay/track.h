#pragma once

#include "store/fixes.h"
#include "store/rangewalk.h"
#include "trips/trips.h"

#include <QtGlobal>

#include <optional>
#include <vector>

// A drawing played again on its own clock: the car moves along the track as
// the fixes' times say, the stops between the drives pass quickly.
namespace replay {

// A fix the car passes, with what the readout needs of every fix before it.
struct Point {
    qint64 stamp = 0; // milliseconds since the epoch
    double latitude = 0;
    double longitude = 0;
    double speedMS = 0;
    // Metres from the first fix to this one, summed over every fix between
    // (not only those kept), as the map's statistics sum them.
    double odometerM = 0;
};

// Where the car is at a time, between two points by the time passed.
struct Position {
    qint64 stamp = 0;
    double latitude = 0;
    double longitude = 0;
    // Degrees clockwise from north: where the car heads, kept while it stands.
    double bearing = 0;
    double speedMS = 0;
    double odometerM = 0;
};

// A stretch of time, from included to excluded.
struct Span {
    qint64 from = 0;
    qint64 to = 0;
    bool operator==(const Span&) const = default;
};

// What the car does at a time: in a trip, standing between two, or neither
// (before the first fix, or a track without trips).
struct State {
    enum class Kind { None, Trip, Stop };
    Kind kind = Kind::None;
    int trip = -1;      // the trip, for Kind::Trip
    qint64 since = 0;   // the stop's start, for Kind::Stop
    qint64 until = 0;   // the stop's end
};

struct Track {
    // In time order, no two at the same time.
    std::vector<Point> points;
    // The trips of the same fixes, split as the trips list splits them.
    std::vector<trips::Trip> trips;
    // The step of time the points were kept at: 1 s, more for a long range.
    qint64 stepMs = 0;

    bool empty() const { return points.empty(); }
    qint64 first() const { return points.empty() ? 0 : points.front().stamp; }
    qint64 last() const { return points.empty() ? 0 : points.back().stamp; }

    // The car at stamp: between the points around it by the time passed,
    // the first or the last point outside the track's span. A hop of a
    // recording gap (no fix for trips::Thresholds::recordingGapMs) has no
    // speed: the phone slept while the car stood.
    Position positionAt(qint64 stamp) const;
    double odometerAt(qint64 stamp) const { return positionAt(stamp).odometerM; }
    // The standing time and the gaps before, between and after the trips;
    // none for a track without trips.
    std::vector<Span> stops() const;
    State stateAt(qint64 stamp) const;
};

// The replay's track as a consumer of the range walk of Need::Timed: it
// rides on the walk that draws the chart and lists the trips, never reads
// the rows again. A fix is kept when it is stepMs or more after the last
// kept, when the line turns at it, and before a gap; past maxPoints the step
// doubles and the points kept are thinned to it, so a year costs no more
// than maxPoints. Fixes out of time order count for the odometer only.
class TrackBuilder final : public store::TimedFixConsumer {
public:
    static constexpr qsizetype defaultMaxPoints = 100000;
    static constexpr qint64 baseStepMs = 1000;

    explicit TrackBuilder(qsizetype maxPoints = defaultMaxPoints);

    void restart() override;
    void add(const store::TimedFix& fix) override;
    void counted(const store::RangeCount& count) override;
    void finish() override;

    // The track, once the walk ended well.
    Track take() { return std::move(track_); }

private:
    void keep(const Point& point);
    void thin();

    qsizetype maxPoints_;
    Track track_;
    trips::RangeSplitter splitter_;
    std::optional<store::TimedFix> previous_;
    double odometer_ = 0;
    // The last fix not kept, kept after all when the line turns at it or a
    // gap follows it.
    std::optional<Point> pending_;
};

// Degrees clockwise from north of the way from one position to another.
double bearing(double fromLatitude, double fromLongitude, double toLatitude, double toLongitude);

} // namespace replay

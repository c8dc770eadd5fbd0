#pragma once

#include "geo/figures.h"
#include "geo/log.h"
#include "store/database.h"
#include "store/fixes.h"
#include "store/rangewalk.h"
#include "store/source.h"
#include "store/stamp.h"

#include <QString>

#include <vector>

// The drives of a range: its fixes split into trips and the stops between them.
namespace trips {

// When the car is taken to stand, and what counts as a drive. Chosen, as
// Traccar's trip report and GPXSee's pauses do, from time standing, distance
// and a minimum trip, against parked-phone jitter, tunnels and waits at lights.
struct Thresholds {
    // Standing this long within stopRadius is a stop: longer than lights, a
    // level crossing or a queue at a junction; a car that stands longer is
    // parked, or stuck where the driver would call the drive interrupted.
    static constexpr qint64 stopMs = 5 * 60 * 1000;
    // No fix for this long is a stop too: the phone records while the car
    // moves and sleeps while it is parked. A tunnel or a dead spot is crossed
    // in less (a longer one does split the drive).
    static constexpr qint64 recordingGapMs = 5 * 60 * 1000;
    // A parked phone's fixes wander some tens of metres, more between tall
    // buildings or in a garage; a car that drives on leaves 100 m within
    // seconds. A jam that moves less than this in five minutes is a stop.
    static constexpr double stopRadiusM = 100;
    // A stop ends only when two fixes in a row lie outside its radius: one
    // stray fix of a parked phone does not start a drive.
    static constexpr int fixesToLeave = 2;
    // A trip needs to take the car this far from where it started, or this
    // much time moving; less is jitter that escaped the radius, or the car
    // moved in a car park. The distance is the farthest the car got, not
    // the sum of the hops, which a scattering parked phone runs up fast.
    static constexpr double minTripDistanceM = 500;
    static constexpr qint64 minTripMovingMs = 2 * 60 * 1000;
    // A fix reporting this speed or more is moving (3.6 km/h, a walking
    // pace); below it the car stands and the speed is Doppler noise. The
    // 150 m gap of the map is no rule here: a tunnel leaves a jump in the
    // line, not a stop.
    static constexpr double movingSpeedMS = 1.0;
};

struct Point {
    qint64 stamp = 0; // milliseconds since the epoch
    double latitude = 0;
    double longitude = 0;
};

struct Trip {
    Point start;
    Point end;
    qint64 movingMs = 0; // time with the car moving
    // Distance in metres (jumps across gaps included), highest and mean speed
    // in metres per second, by the rules of the map's statistics.
    geo::TrackFigures figures;

    qint64 durationMs() const { return end.stamp - start.stamp; }
};

// The car standing between two trips.
struct Stop {
    Point from;         // where and when the trip before ended
    qint64 toStamp = 0; // when the next one started
};

// Splits fixes given one by one, in id order, into trips. Only the trip in
// progress is held, so a year of fixes costs no more memory than a day.
class Splitter {
public:
    void add(const store::Fix& fix);
    // Ends the last trip at the last fix; the trips found, oldest first.
    std::vector<Trip> finish();

private:
    // Hops since some fix, with the two ways of telling moving time: by the
    // speed the fixes report, or (for files without speeds) by the hop's own.
    struct Part {
        geo::TrackFigures figures;
        qint64 movingBySpeedMs = 0;
        qint64 movingByHopMs = 0;
        void add(double metres, qint64 ms, const store::Fix& to);
        void append(const Part& next);
        qint64 movingMs() const;
    };

    void begin(const store::Fix& fix);
    void leaveStay();
    // Ends the trip in progress where the car came to stand; at the end of
    // the fixes or a recording gap, trailing is true.
    void endTrip(bool trailing);
    static bool moving(const store::Fix& fix);

    bool started_ = false;
    store::Fix last_;
    // The trip in progress, from its start up to the stay's anchor.
    store::Fix tripStart_;
    Part trip_;
    double reachM_ = 0; // the farthest from tripStart_ so far
    // The stay: the fixes since its anchor that kept within the radius.
    store::Fix anchor_;
    Part stay_;
    // The stay as far as its last moving fix (or the first fix standing
    // after one): where a trip that stops here ends.
    Part stayMoving_;
    store::Fix stayMovingEnd_;
    bool stopped_ = false; // the stay has lasted long enough to be a stop
    int outside_ = 0;      // fixes in a row outside the radius
    // While stopped: the last fix standing, and the hops since, where the
    // next trip starts.
    store::Fix departure_;
    Part sinceDeparture_;
    std::vector<Trip> trips_;
};

// The stops between consecutive trips.
std::vector<Stop> stopsBetween(const std::vector<Trip>& trips);

struct RangeTrips {
    qsizetype rows = 0;      // every row of the range
    qsizetype positions = 0; // the rows split into trips
    store::Glitches glitches; // the rows left out
    std::vector<Trip> trips;
    qint64 implausibleSpeeds = 0; // left out of the trips' speeds
    // What was left out, one note a line.
    QStringList notes() const;
};

// The split of a range as a consumer of the range walk (store::walkRange()
// of Need::Timed): every fix needs its time; a speed that is missing counts
// as 0. A walk that ends well writes "Trips: K" to log (when given).
class RangeSplitter final : public store::TimedFixConsumer {
public:
    explicit RangeSplitter(geo::Log log = {});

    void restart() override;
    void add(const store::TimedFix& fix) override;
    void counted(const store::RangeCount& count) override;
    void finish() override;

    // The trips, once the walk ended well.
    RangeTrips take() { return std::move(result_); }

private:
    geo::Log log_;
    Splitter splitter_;
    RangeTrips result_;
};

// Reads the range and splits it, by a walk of its own: the query text goes
// to log (when given) before the query, then "found: N records", the first
// glitch, and "Trips: K". Throws store::Error for a row whose stamp, latitude
// or longitude does not convert. A read that another program's write spoilt
// is made again.
RangeTrips splitRange(const store::Source& db, store::StampRange range, const geo::Log& log);

} // namespace trips

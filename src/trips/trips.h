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
//
// Standing is told by where the fixes are over time: a phone in a parked car
// keeps reporting positions scattered some metres to some tens of metres
// round it, hops of tens of metres a second, and Doppler speeds of up to
// 1 or 2 m/s. The reported speed only pins down, within a stay, the fix
// where the car came to stand and the one it left from.
struct Thresholds {
    // Standing this long within stopRadius is a stop: longer than lights, a
    // level crossing or a queue at a junction; a car that stands longer is
    // parked, or stuck where the driver would call the drive interrupted.
    static constexpr qint64 stopMs = 5 * 60 * 1000;
    // No fix for this long is a stop too: the phone records while the car
    // moves and sleeps while it is parked. A tunnel or a dead spot is crossed
    // in less (a longer one does split the drive).
    static constexpr qint64 recordingGapMs = 5 * 60 * 1000;
    // A stay: fixes that keep within this of their middle. A parked phone's
    // fixes wander some tens of metres, more between tall buildings or in a
    // garage, and their middle is where the car stands; a car that drives on
    // leaves it within seconds. A jam that moves the car less than about
    // twice this in five minutes is a stop.
    static constexpr double stopRadiusM = 100;
    // A stay ends only when two fixes in a row lie outside its radius: one
    // stray fix of a parked phone does not start a drive, and is left out
    // of the distance.
    static constexpr int fixesToLeave = 2;
    // A trip needs to take the car this far from where it started, or this
    // much time moving; less is jitter that escaped the radius, or the car
    // moved in a car park. The distance is the farthest the car got, not
    // the sum of the hops, which a scattering parked phone runs up fast.
    static constexpr double minTripDistanceM = 500;
    static constexpr qint64 minTripMovingMs = 2 * 60 * 1000;
    // A fix reporting this speed or more is moving (3.6 km/h, a walking
    // pace); below it the car may stand and the speed is Doppler noise. The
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

// Splits fixes given one by one, in id order, into trips. Only the trip in
// progress is held, so a year of fixes costs no more memory than a day.
//
// The fixes are taken in stays: fixes that keep within stopRadiusM of the
// middle of the stay's fixes. Two fixes in a row outside it end the stay and
// start the next one; a stay that lasts stopMs is a stop. Within a stay, the
// first fix reporting a speed below movingSpeedMS is where the car came to
// stand (the arrival), and the stay's middle is taken from there on; the last
// such fix is where it left from (the departure). A trip runs from the
// departure of one stop to the arrival of the next. Between the arrival and
// the departure of a stay the car stood: the trip counts the straight line
// between them, and from the departure to the first fix outside, never the
// hops of the scatter. Noise in the speeds thus moves neither end by more
// than a few fixes, and never starts a trip. Without speeds (a file whose
// fixes all report 0), the first and last fixes of a stop are taken.
class Splitter {
public:
    void add(const store::Fix& fix);
    // Ends the last trip at the last fix; the trips found, oldest first.
    std::vector<Trip> finish();
    // The trips ended so far, oldest first.
    const std::vector<Trip>& ended() const { return trips_; }

private:
    // Hops since some fix, with the two ways of telling moving time: by the
    // speed the fixes report, or (for files without speeds) by the hop's own.
    struct Part {
        geo::TrackFigures figures;
        qint64 movingBySpeedMs = 0;
        qint64 movingByHopMs = 0;
        // The hop of metres in ms to the fix to; its metres count for the
        // distance unless the car stood (distance false).
        void add(double metres, qint64 ms, const store::Fix& to, bool distance = true);
        // A straight line the car covered, standing or not.
        void addLine(double metres);
        void append(const Part& next, bool distance = true);
        qint64 movingMs() const;
    };
    // The fixes that keep within the radius of their middle.
    struct Stay {
        // The middle: the mean of the fixes since seed, as offsets from it.
        double seedLatitude = 0;
        double seedLongitude = 0;
        double sumLatitude = 0;
        double sumLongitude = 0;
        double metresPerDegreeLongitude = 0;
        qint64 fixes = 0;

        store::Fix first; // the fix the stay started with
        store::Fix last;  // the last fix inside
        bool arrived = false;
        store::Fix arrival;   // the first fix standing
        store::Fix departure; // the last fix standing
        Part beforeArrival;   // the hops up to the arrival (all, before it)
        Part standing;        // the hops from the arrival to the departure
        Part afterDeparture;  // the hops since the departure

        void start(const store::Fix& fix);
        void reseed(const store::Fix& fix);
        void take(const store::Fix& fix);
        double fromMiddle(const store::Fix& fix) const;
        // The stay left at out, reached by a hop of metres in ms from last.
        Part leftAt(const store::Fix& out, double metres, qint64 ms) const;
    };

    void begin(const store::Fix& fix);
    void place(const store::Fix& fix);
    void leaveStay(const store::Fix& out, double metres, qint64 ms);
    // Ends the trip in progress where the car came to stand; at the end of
    // the fixes or a recording gap, trailing is true.
    void endTrip(bool trailing);
    bool standing(const store::Fix& fix) const;
    static bool moving(const store::Fix& fix);

    bool started_ = false;
    bool speeds_ = false; // a fix reported a speed above 0
    store::Fix last_;
    // The trip in progress, from its start up to the stay.
    store::Fix tripStart_;
    Part trip_;
    // The farthest from tripStart_ so far, worked out until it reaches
    // Thresholds::minTripDistanceM: only that it did counts.
    double reachM_ = 0;
    Stay stay_;
    bool stopped_ = false; // the stay has lasted long enough to be a stop
    // A fix outside the stay, waiting for the next to tell whether the car
    // left or the fix strayed; with the hop to it from the stay's last.
    bool outside_ = false;
    store::Fix out_;
    double outMetres_ = 0;
    qint64 outMs_ = 0;
    std::vector<Trip> trips_;
};

struct RangeTrips {
    qsizetype rows = 0;      // every row of the range
    qsizetype positions = 0; // the rows split into trips
    store::Glitches glitches; // the rows left out
    std::vector<Trip> trips;
    qint64 implausibleSpeeds = 0; // left out of the trips' speeds
    // What was left out, one note a line, speeds in units.
    QStringList notes(geo::Units units = geo::Units::Kilometres) const;
};

// What takes the trips of a split as they end, and the walk's ends: the
// places gather their stops from them.
class TripListener {
public:
    virtual ~TripListener() = default;
    virtual void restart() = 0;
    // The first fix of the walk.
    virtual void firstFix(qint64 stamp, double latitude, double longitude) = 0;
    // The next trip the split ended.
    virtual void trip(const Trip& trip) = 0;
    // The walk ended at lastStamp.
    virtual void finish(qint64 lastStamp) = 0;
};

// The split of a range as a consumer of the range walk (store::walkRange()
// of Need::Timed): every fix needs its time; a speed that is missing counts
// as 0. A walk that ends well writes "Trips: K" to log (when given).
class RangeSplitter final : public store::TimedFixConsumer {
public:
    explicit RangeSplitter(geo::Log log = {});
    // Hands the trips, as they end, and the walk's ends to listener (when
    // given): the places gather the stops of the same split.
    void listen(TripListener* listener) { places_ = listener; }

    void restart() override;
    void add(const store::TimedFix& fix) override;
    void counted(const store::RangeCount& count) override;
    void finish() override;

    // The trips, once the walk ended well.
    RangeTrips take() { return std::move(result_); }

private:
    void handTrips(const std::vector<Trip>& trips);

    geo::Log log_;
    Splitter splitter_;
    RangeTrips result_;
    TripListener* places_ = nullptr;
    size_t handed_ = 0; // trips handed to places_
    bool seen_ = false; // a fix was added
    qint64 lastStamp_ = 0;
};

// Reads the range and splits it, by a walk of its own: the query text goes
// to log (when given) before the query, then "found: N records", the first
// glitch, and "Trips: K". Throws store::Error for a row whose stamp, latitude
// or longitude does not convert. A read that another program's write spoilt
// is made again.
RangeTrips splitRange(const store::Source& db, store::StampRange range, const geo::Log& log);

} // namespace trips

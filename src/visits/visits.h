#pragma once

#include "geo/log.h"
#include "store/fixes.h"
#include "store/rangewalk.h"
#include "store/source.h"
#include "store/stamp.h"
#include "trips/trips.h"

#include <QDate>
#include <QStringList>
#include <QTimeZone>

#include <optional>
#include <vector>

// "When was I here?": the times the car was within a circle round a place,
// over a range or the whole history.
namespace visits {

// A circle round a place people think of as one spot: a house with its
// street, a car park, a petrol station. A parked phone's scatter stays well
// within it (as the trips' stop radius, trips::Thresholds::stopRadiusM).
inline constexpr double defaultRadiusM = 100;

struct Circle {
    double latitude = 0; // degrees
    double longitude = 0;
    double radiusM = defaultRadiusM;

    // Whether a fix at latitude, longitude lies in the circle: its great-circle
    // distance from the middle (geo::getDistance) is radiusM or less. Right
    // across the date line and round the poles, where degrees mislead.
    bool holds(double latitude, double longitude) const;
};

// How fixes in the circle make visits.
//
// A run is fixes in the circle one after the other in the walk's order: no
// fix outside comes between them, however long the time between (the phone
// sleeps while the car is parked, so a night at home is two fixes hours
// apart). Runs less than mergeGapMs apart, from the last fix of one to the
// first of the next, are one visit: a car that leaves the circle for a
// moment (a fix strays out of it, the car turns round the block, it parks
// just beyond the edge) has not left the place.
//
// A visit is "passed through" when the car did not stop there: it stayed
// less than minStayMs from the first fix inside to the last, or it never
// stood inside, where standing is a fix inside reporting a speed below
// trips::Thresholds::movingSpeedMS (a missing speed counts as 0, as the
// trips take it) or two fixes of a run at least
// trips::Thresholds::recordingGapMs apart (the phone slept: it records while
// the car moves). A file without speeds (all 0) thus goes by the time alone.
// A queue at lights or a crawl through a jam inside the circle stays
// "passed through" while every fix reports moving.
struct Rules {
    static constexpr qint64 mergeGapMs = 5 * 60 * 1000;
    static constexpr qint64 minStayMs = 2 * 60 * 1000;
    static constexpr double movingSpeedMS = trips::Thresholds::movingSpeedMS;
    static constexpr qint64 sleepGapMs = trips::Thresholds::recordingGapMs;
};

struct Visit {
    qint64 arrival = 0;   // the stamp of the first fix inside
    qint64 departure = 0; // the stamp of the last fix inside
    QDate date;           // the day of the arrival, in the zone asked for
    qsizetype fixes = 0;  // fixes inside, of every run
    bool stood = false;   // the car stood inside (see Rules)
    // The trip the visit belongs to: the one it spent more than half of
    // its time in (a single fix: the one it lies in). None for a stop
    // between trips, or a visit outside every trip.
    std::optional<trips::Trip> trip;

    // From the first fix inside to the last; times the car left the circle
    // for less than mergeGapMs included.
    qint64 spentMs() const { return departure > arrival ? departure - arrival : 0; }
    bool passedThrough() const { return spentMs() < Rules::minStayMs || !stood; }
};

// Finds the visits of one circle in the rows of a range walk
// (store::walkRange() of Need::Timed), in one pass: only the visit in
// progress is held besides those found, so a history of years costs no
// more memory than its visits. The trips are not named here: a
// trips::RangeSplitter in the same walk gives them (see nameTrips()).
class VisitFinder final : public store::TimedFixConsumer {
public:
    explicit VisitFinder(const Circle& circle, QTimeZone zone = QTimeZone::utc());

    void restart() override;
    void add(const store::TimedFix& fix) override;
    void finish() override;

    // Once the walk ended well: the visits, oldest first, with no trip.
    std::vector<Visit> take() { return std::move(visits_); }

private:
    // What rules out a fix cheaply, long before the distance is worked
    // out; never a fix that holds() would take.
    struct Reach {
        double maxLatitudeOffset = 180;  // degrees
        double maxLongitudeOffset = 180; // degrees, the short way round
    };
    static Reach reachOf(const Circle& circle);
    bool mayHold(const store::TimedFix& fix) const;
    void close();

    Circle circle_;
    Reach reach_;
    QTimeZone zone_;
    std::vector<Visit> visits_;
    bool open_ = false; // a visit is in progress
    Visit visit_;
    bool inside_ = false; // the fix before lay in the circle: the run goes on
};

// Names the trip of each visit: the trip it spent more than half of its
// time in. trips are a split's, oldest first; visits in any order.
void nameTrips(std::vector<Visit>& visits, const std::vector<trips::Trip>& trips);

// The visits of a history, newest first, and what its rows held.
struct RangeVisits {
    qsizetype rows = 0;       // every row read
    qsizetype positions = 0;  // the fixes looked at
    store::Glitches glitches; // the rows left out
    std::vector<Visit> visits;
    // What was left out, one note a line.
    QStringList notes() const;
};

// Every visit of circle in range (the whole history without one), newest
// first, with the trips of the same walk named; dates in zone. One walk,
// logged as the trips' (queries, "found: N records", the first glitch),
// then "Visits: K". Throws store::Error for a row whose stamp or position
// does not convert, store::Interrupted when the source's observer stops
// it. A read that another program's write spoilt is made again.
// Every fix of the range is read: the day index tells when the car
// recorded, not where, so it can rule out no stretch (and the trips need
// every fix anyway); see the overload below for a caller that knows where.
RangeVisits findVisits(const store::Source& source, const Circle& circle,
                       std::optional<store::StampRange> range, const QTimeZone& zone,
                       const geo::Log& log = {});

// The same over the ranges given, each read by a walk of its own (ranges
// that overlap or meet are read as one): for a caller that knows where the
// circle's fixes lie, such as a spatial index of the history, and reads
// only those stretches. A visit whose runs fall in two ranges is one visit
// when they are less than mergeGapMs apart. The answer is the whole
// history's when every range reaches from a fix outside the circle before
// its fixes inside to one after them (so that no run is cut), and covers
// the trips to be named; a trip cut by a range's ends is named as cut.
// With trips given (oldest first, as a split of the whole history gave
// them), those name the visits and the walks split none.
RangeVisits findVisits(const store::Source& source, const Circle& circle,
                       std::vector<store::StampRange> ranges, const QTimeZone& zone,
                       const geo::Log& log = {},
                       const std::vector<trips::Trip>* trips = nullptr);

} // namespace visits

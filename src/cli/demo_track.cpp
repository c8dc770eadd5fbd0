/*
 * Generates the fixes of a simulated car, in order of time. A plan is turned into driving days,
 * the fixes are shared out over those days, each day is split into trips, and a single Driver
 * simulates the trips second by second and hands each fix to the sink. The Driver keeps position,
 * battery, receiver drift and the last id from trip to trip, so trips must be driven in order. The
 * random generators have fixed seeds or seeds derived from the date, so the same plan gives the
 * same track, and capacity() sees the same days as generate().
 */
#include "cli/demo_track.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <vector>

namespace demo {

namespace {

constexpr double metresPerDegree = 111320.0;
constexpr qint64 msPerDay = 86400000;
// With one fix a second this is also the greatest number of fixes in a day; a driving day is held
// to 82,800.
constexpr int secondsPerDay = 86400;
// A driving day keeps at least an hour parked, so its trips stay apart.
constexpr qint64 dayCapacity = secondsPerDay - 3600;

// splitmix64: tiny, fast, and the same sequence on every platform, which
// std::uniform_*_distribution does not promise.
class Random {
public:
    explicit Random(std::uint64_t seed)
        : state_(seed)
    {
    }
    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // The upper 53 bits fill a double exactly, giving values from 0 up to but not including 1.
    double uniform() { return double(next() >> 11) * 0x1.0p-53; }
    double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    // lo to hi, both included
    qint64 between(qint64 lo, qint64 hi)
    {
        // hi must not be below lo; with hi equal to lo the remainder is 0 and the result is lo.
        return lo + qint64(next() % std::uint64_t(hi - lo + 1));
    }
    // Draws a number even when p is 0 or 1, so adding or removing a call shifts all later draws of
    // that generator.
    bool chance(double p) { return uniform() < p; }

private:
    std::uint64_t state_;
};

struct Point {
    double lat = 0;
    double lon = 0;
};

// Flat-earth geometry is plenty for a town of some 40 km across.
double metresEast(const Point& from, const Point& to)
{
    // Degrees of longitude shrink with the cosine of the latitude: at home one is about 74 km,
    // against 111 km for a degree of latitude.
    return (to.lon - from.lon) * metresPerDegree * std::cos(from.lat * std::numbers::pi / 180);
}
double metresNorth(const Point& from, const Point& to)
{
    return (to.lat - from.lat) * metresPerDegree;
}
double distance(const Point& a, const Point& b)
{
    return std::hypot(metresEast(a, b), metresNorth(a, b));
}
// Clockwise from north, in radians.
double bearing(const Point& a, const Point& b)
{
    // East comes before north, unlike the usual y, x order; this makes north 0 and east pi/2, as
    // moved() expects.
    return std::atan2(metresEast(a, b), metresNorth(a, b));
}
// The inverse of metresEast and metresNorth: a bearing of 0 and 111,320 metres adds one degree of
// latitude. The cosine divides here, so it does not work at the poles.
Point moved(const Point& p, double bearing, double metres)
{
    Point q;
    q.lat = p.lat + metres * std::cos(bearing) / metresPerDegree;
    q.lon =
        p.lon
        + metres * std::sin(bearing) / (metresPerDegree * std::cos(p.lat * std::numbers::pi / 180));
    return q;
}

double roundTo(double value, double unit)
{
    return std::round(value / unit) * unit;
}

const Point home{48.2082, 16.3738};
const double gridAngle = 0.21; // the town's streets run a little off north

enum class Purpose { ToWork, ToHome, Errand };

struct Trip {
    int start = 0;    // second of the day of its first fix
    int seconds = 0;  // fixes, one a second
    int msOffset = 0; // the phone's clock does not tick on whole seconds
    Purpose purpose = Purpose::Errand;
};

// weight is only a share relative to the other days; budget is the number of fixes, hence seconds
// driven, and stays 0 until shareOut sets it.
struct Day {
    QDate date;
    double weight = 0;
    bool weekend = false;
    qint64 budget = 0;
};

// The days of the twelve months ending on end that see the car driven:
// most weekdays, fewer weekend days, none in one holiday, always the end day.
std::vector<Day> drivingDays(QDate end)
{
    // The fixed seed matters: fixCount checks the number of fixes against one call, and generate
    // shares them out using another.
    Random random(0x5eedda75ULL);
    // For an end of 2024-12-31 this is 2024-01-01, which makes total 366.
    const QDate first = end.addYears(-1).addDays(1);
    const qint64 total = first.daysTo(end) + 1;
    // With 366 days the holiday starts at index 30 to 321, so even 14 days of it end well before
    // the end day.
    const qint64 holidayStart = random.between(30, std::max<qint64>(30, total - 45));
    const qint64 holidayLength = random.chance(0.5) ? 7 : 14;
    std::vector<Day> days;
    for (qint64 i = 0; i < total; ++i) {
        const QDate date = first.addDays(i);
        const int weekday = date.dayOfWeek();
        const double p = weekday == 7 ? 0.55 : weekday == 6 ? 0.7 : 0.95;
        // Drawn for every day, also one that is then dropped, so the holiday does not shift the
        // draws of later days.
        const bool drawn = random.chance(p);
        const double weight = (weekday >= 6 ? 0.6 : 1.0) * random.uniform(0.7, 1.3);
        const bool holiday = i >= holidayStart && i < holidayStart + holidayLength;
        if ((drawn && !holiday) || date == end)
            days.push_back({date, weight, weekday >= 6, 0});
    }
    return days;
}

// Shares fixes out over the days by weight, no day over its capacity.
void shareOut(std::vector<Day>& days, qint64 fixes)
{
    double totalWeight = 0;
    for (const Day& day : days)
        totalWeight += day.weight;
    qint64 left = fixes;
    for (Day& day : days) {
        day.budget =
            std::min<qint64>(dayCapacity, qint64(double(fixes) * day.weight / totalWeight));
        left -= day.budget;
    }
    // Rounding leaves a few; capped days leave more. Hand them out from the
    // end day backwards, so even a tiny file has fixes on its last day.
    while (left > 0) {
        // Five fixes over weights 1.0 and 0.6 first give 3 and 1; the one left over goes to the
        // later day. Full days add 0 and are passed over.
        const qint64 share = std::max<qint64>(1, left / qint64(days.size()));
        for (auto day = days.rbegin(); day != days.rend() && left > 0; ++day) {
            const qint64 add = std::min({share, left, dayCapacity - day->budget});
            day->budget += add;
            left -= add;
        }
    }
}

// Splits a day's fixes into trips and places them in the day.
std::vector<Trip> tripsOf(const Day& day)
{
    // Seeded by the date alone, so a day's draws do not depend on the days before it.
    Random random(0x7219ULL * std::uint64_t(day.date.toJulianDay()) + 0x3c6ef372ULL);
    const int budget = int(day.budget);
    std::vector<Purpose> purposes;
    if (day.weekend) {
        purposes.assign(size_t(random.between(1, 2)), Purpose::Errand);
    } else {
        purposes = {Purpose::ToWork, Purpose::ToHome};
        if (random.chance(0.4))
            purposes.push_back(Purpose::Errand);
    }
    // Each trip needs at least one fix: a weekday with a budget of 1 keeps only the trip to work.
    while (int(purposes.size()) > budget)
        purposes.pop_back();

    std::vector<double> lengthWeights;
    std::vector<double> pauseWeights;
    for (const Purpose purpose : purposes) {
        lengthWeights.push_back(purpose == Purpose::Errand ? random.uniform(0.3, 0.9)
                                                           : random.uniform(0.8, 1.2));
        // The heavy weight after the trip to work makes that pause the working day.
        pauseWeights.push_back(purpose == Purpose::ToWork ? 8.0 : random.uniform(0.5, 2.0));
    }
    const double lengthTotal = std::accumulate(lengthWeights.begin(), lengthWeights.end(), 0.0);
    std::vector<Trip> trips(purposes.size());
    int assigned = 0;
    for (size_t i = 0; i < trips.size(); ++i) {
        trips[i].purpose = purposes[i];
        trips[i].seconds = std::max(1, int(budget * lengthWeights[i] / lengthTotal));
        assigned += trips[i].seconds;
    }
    // Cutting to whole seconds leaves the sum off, so single seconds are added or taken in turn. A
    // budget of 7 over two equal weights gives 3 and 3, then 4 and 3. No trip falls below one
    // second.
    for (size_t i = 0; assigned != budget; i = (i + 1) % trips.size()) {
        const int change = assigned < budget ? 1 : (trips[i].seconds > 1 ? -1 : 0);
        trips[i].seconds += change;
        assigned += change;
    }

    // Parked time: some before the first trip, pauses between, the rest after.
    const int parked = secondsPerDay - budget;
    const int preferredStart = day.weekend ? int(random.between(9 * 3600, 11 * 3600))
                                           : int(random.between(6 * 3600 + 1800, 8 * 3600));
    // A full day of 82,800 fixes leaves 3,600 seconds parked, so it starts at 00:20:00 at the
    // latest. Pauses take at most 85 percent of the other 2,400 seconds, which ends the last trip
    // before midnight.
    int at = std::min(preferredStart, parked / 3);
    const double pauseShare = double(parked - at) * random.uniform(0.55, 0.85);
    double pauseTotal = 0;
    // The last weight is left out, as no trip follows it. With a single trip the total stays 0,
    // but then nothing is divided by it.
    for (size_t i = 0; i + 1 < pauseWeights.size(); ++i)
        pauseTotal += pauseWeights[i];
    for (size_t i = 0; i < trips.size(); ++i) {
        trips[i].start = at;
        trips[i].msOffset = int(random.between(0, 999));
        at += trips[i].seconds;
        // At least a second of pause keeps the stamps rising even when the next trip has a smaller
        // msOffset.
        if (i + 1 < trips.size())
            at += std::max(1, int(pauseShare * pauseWeights[i] / pauseTotal));
    }
    return trips;
}

// The car, its driver and the phone on the dashboard.
class Driver {
public:
    explicit Driver(const std::function<void(const Fix&)>& sink)
        : sink_(sink)
    {
    }

    // Simulates one trip from standstill, one step and one fix per second. mayJump is false for
    // the first trip, so the track begins at home.
    void drive(qint64 firstStamp, qint64 seconds, Purpose purpose, bool mayJump)
    {
        // Now and then the car moved without the phone: the next trip starts
        // a few kilometres from where the last one ended.
        if (mayJump && random_.chance(0.015))
            car_ = moved(car_, random_.uniform(-std::numbers::pi, std::numbers::pi),
                         random_.uniform(3000, 12000));
        destination_ = purpose == Purpose::ToWork   ? work_
                       : purpose == Purpose::ToHome ? home
                                                    : errand();
        speed_ = 0;
        stopLeft_ = 0;
        legActive_ = false;
        // Between trips the phone loses up to 25 percent, but never drops below 12.
        battery_ = std::max(12, battery_ - int(random_.between(0, 25)));
        for (qint64 s = 0; s < seconds; ++s) {
            // Counts down to 1 in the last step, where the parking limit is 0, so each trip ends
            // standing.
            step(seconds - s);
            if (s % 90 == 89 && battery_ < 100)
                ++battery_; // the car charger
            record(firstStamp + s * 1000);
        }
    }

private:
    enum class LegEnd { None, Turn, Stop };

    Point errand()
    {
        return moved(home, random_.uniform(-std::numbers::pi, std::numbers::pi),
                     random_.uniform(2000, 20000));
    }

    // Chooses the next stretch of road: its length, heading, bend, speeds and how it ends. step()
    // calls it whenever no leg is active.
    void newLeg()
    {
        double d = distance(car_, destination_);
        if (d < 200) { // there: on to somewhere else
            destination_ = random_.chance(0.3) ? home : errand();
            d = distance(car_, destination_);
        }
        const double towards = bearing(car_, destination_);
        // One roll serves both tests below: beyond 6 km, 85 percent of legs are motorway, 5
        // percent arterial and 10 percent town streets.
        const double roll = random_.uniform();
        legActive_ = true;
        wobblePhase_ = random_.uniform(0, 6.28);
        if (d > 6000 && roll < 0.85) { // motorway
            // Stops at least 1,500 metres short, leaving the approach to slower roads.
            remaining_ = std::min(d - 1500, random_.uniform(3000, 12000));
            heading_ = towards + random_.uniform(-0.15, 0.15);
            curvature_ = random_.uniform(-4e-5, 4e-5);
            target_ = random_.uniform(23, 36);
            end_ = LegEnd::Turn;
            endSpeed_ = random_.uniform(12, 18);
            accel_ = 1.6;
        } else if (d > 1500 && roll < 0.9) { // arterial road, sometimes jammed
            remaining_ = std::min(d - 300, random_.uniform(400, 2500));
            heading_ = towards + random_.uniform(-0.35, 0.35);
            curvature_ = random_.uniform(-1.5e-4, 1.5e-4);
            target_ = random_.chance(0.08) ? random_.uniform(2, 6) : random_.uniform(13, 22);
            end_ = random_.chance(0.45) ? LegEnd::Stop : LegEnd::Turn;
            endSpeed_ = random_.uniform(6, 10);
            stopSeconds_ = int(random_.between(15, 75));
            accel_ = 2.2;
        } else { // town streets on a grid
            // Finds the two of the four street directions that point best towards the destination;
            // -2 lies below every cosine.
            double best = -2;
            double second = -2;
            double bestHeading = 0;
            double secondHeading = 0;
            for (int m = 0; m < 4; ++m) {
                const double h = gridAngle + m * std::numbers::pi / 2;
                const double c = std::cos(towards - h);
                if (c > best) {
                    second = best;
                    secondHeading = bestHeading;
                    best = c;
                    bestHeading = h;
                } else if (c > second) {
                    second = c;
                    secondHeading = h;
                }
            }
            heading_ = random_.chance(0.25) ? secondHeading : bestHeading;
            // The part of the way that this street covers. The leg is cut there so as not to
            // overshoot, but not below 60 metres.
            const double along = d * std::cos(towards - heading_);
            remaining_ = random_.uniform(80, 450);
            if (along > 0)
                remaining_ = std::min(remaining_, std::max(60.0, along));
            curvature_ = 0;
            target_ = random_.chance(0.3) ? random_.uniform(4.5, 8.5) : random_.uniform(7, 14);
            end_ = random_.chance(0.35) ? LegEnd::Stop : LegEnd::Turn;
            endSpeed_ = random_.uniform(3.5, 6);
            stopSeconds_ = int(random_.between(5, 45));
            accel_ = 2.5;
        }
    }

    void step(qint64 secondsLeft)
    {
        // Standing still uses up whole seconds. When the count reaches 0 the leg ends, and the
        // next step starts a new one.
        if (stopLeft_ > 0) {
            speed_ = 0;
            if (--stopLeft_ == 0)
                legActive_ = false;
            return;
        }
        if (!legActive_)
            newLeg();
        const double brake = 3.0;
        wobblePhase_ += 0.05;
        // The speed sways by up to 6 percent around the target, one cycle taking about 126
        // seconds.
        const double wanted = target_ * (1 + 0.06 * std::sin(wobblePhase_));
        const double endSpeed = end_ == LegEnd::Stop ? 0 : end_ == LegEnd::Turn ? endSpeed_ : 1e9;
        // The highest speed from which braking at 3 m/s² still reaches endSpeed at the end of the
        // leg: with 54 metres to a stop, the root of 2 * 3 * 54 is 18 m/s.
        const double beforeEnd = std::sqrt(endSpeed * endSpeed + 2 * brake * remaining_);
        // Falls by 2.5 m/s each second, which the braking limit of 4 below can always follow.
        const double beforeParking = 2.5 * double(secondsLeft - 1);
        const double allowed = std::min({wanted, beforeEnd, beforeParking});
        speed_ = std::max(0.0, speed_ + std::clamp(allowed - speed_, -4.0, accel_));
        // A step lasts one second, so the speed is also the distance in metres. The last step
        // covers only what remains of the leg.
        if (speed_ >= remaining_) {
            car_ = moved(car_, heading_, remaining_);
            if (end_ == LegEnd::Stop) {
                speed_ = 0;
                stopLeft_ = stopSeconds_;
            } else {
                legActive_ = false;
            }
        } else {
            car_ = moved(car_, heading_, speed_);
            remaining_ -= speed_;
            heading_ += curvature_ * speed_;
        }
    }

    void record(qint64 stamp)
    {
        // The receiver wanders by a metre or two around the true position.
        jitterNorth_ = 0.8 * jitterNorth_ + random_.uniform(-1, 1);
        // Each old value fades by a fifth, so the drift stays under 1 / (1 - 0.8) = 5 metres on
        // either axis. It affects only the fix, never car_.
        jitterEast_ = 0.8 * jitterEast_ + random_.uniform(-1, 1);
        const Point seen = moved(moved(car_, 0, jitterNorth_), std::numbers::pi / 2, jitterEast_);
        Fix fix;
        fix.id = ++lastId_;
        fix.battery = battery_;
        fix.stamp = stamp;
        // A standing car reports exactly 0, without noise.
        fix.speedMS =
            speed_ == 0 ? 0 : roundTo(std::max(0.0, speed_ + random_.uniform(-0.15, 0.15)), 0.01);
        // A unit of 1e-7 degrees is about a centimetre of latitude.
        fix.latitude = roundTo(seen.lat, 1e-7);
        fix.longitude = roundTo(seen.lon, 1e-7);
        // Height follows from the position, so the same spot gets the same height on every visit,
        // give or take the 2 metres of noise.
        fix.altitude = roundTo(180 + 40 * std::sin(seen.lat * 173) * std::cos(seen.lon * 131)
                                   + 15 * std::sin(seen.lon * 611) + random_.uniform(-2, 2),
                               0.1);
        // Squaring favours small values: the range is 3 to 9, and half of the fixes get 4.5 or
        // less.
        const double a = random_.uniform();
        fix.accuracy = roundTo(3 + 6 * a * a, 0.1);
        sink_(fix);
    }

    // Held by reference, so the function must outlive the Driver.
    const std::function<void(const Fix&)>& sink_;
    Random random_{0xd7a9e5ULL};
    Point work_ = moved(home, 1.22, 12500);
    Point car_ = home;
    Point destination_ = home;
    double heading_ = 0;
    double speed_ = 0;
    double remaining_ = 0;
    double curvature_ = 0;
    double target_ = 0;
    double endSpeed_ = 0;
    double accel_ = 2;
    double wobblePhase_ = 0;
    double jitterNorth_ = 0;
    double jitterEast_ = 0;
    LegEnd end_ = LegEnd::None;
    int stopSeconds_ = 0;
    int stopLeft_ = 0;
    bool legActive_ = false;
    int battery_ = 90;
    qint64 lastId_ = 0;
};

qint64 dayStart(QDate date)
{
    return QDateTime(date, QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
}

} // namespace

qint64 capacity(QDate end)
{
    return qint64(drivingDays(end).size()) * dayCapacity;
}

void generate(const Plan& plan, const std::function<void(const Fix&)>& sink)
{
    Driver driver(sink);
    if (plan.continuous) {
        // Counted back from the midnight after the end day: 86,400 fixes run from 00:00:00 to
        // 23:59:59 of that day.
        const qint64 first = dayStart(plan.end) + msPerDay - plan.fixes * 1000;
        driver.drive(first, plan.fixes, Purpose::Errand, false);
        return;
    }
    std::vector<Day> days = drivingDays(plan.end);
    shareOut(days, plan.fixes);
    bool first = true;
    for (const Day& day : days) {
        if (day.budget == 0)
            continue;
        const qint64 start = dayStart(day.date);
        for (const Trip& trip : tripsOf(day)) {
            // The trip's msOffset moves all its fixes alike, so they stay exactly one second
            // apart.
            driver.drive(start + qint64(trip.start) * 1000 + trip.msOffset, trip.seconds,
                         trip.purpose, !first);
            first = false;
        }
    }
}

} // namespace demo

// "When was I here?": the visits of a circle found in one walk against a
// plain loop over every fix, on files and folders that pass a place, stop
// at it, cross local midnight and New Year, the date line and a pole.
#include "historymap/historymap.h"
#include "store/indexcache.h"
#include "visits/nearby.h"
#include "visits/visitstext.h"

#include "geo/distance.h"
#include "store/history.h"
#include "store/rangewalk.h"
#include "trips/trips.h"

#include "trackfile.h"
#include "yearfiles.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <cmath>

using testsupport::HistoryFix;
using testsupport::utcStamp;

namespace {

constexpr double earthRadius = 6371000.0; // the sphere of geo::getDistance
constexpr qint64 second = 1000;
constexpr qint64 minute = 60 * second;

double radians(double degrees)
{
    return degrees * M_PI / 180;
}

double degrees(double radians)
{
    return radians * 180 / M_PI;
}

// Positions as unit vectors: a route then runs along great circles, through
// the poles and over the date line alike.
struct Vec {
    double x = 0;
    double y = 0;
    double z = 0;
    Vec operator+(const Vec& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec operator-(const Vec& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec operator*(double k) const { return {x * k, y * k, z * k}; }
    double dot(const Vec& o) const { return x * o.x + y * o.y + z * o.z; }
    Vec unit() const { return *this * (1 / std::sqrt(dot(*this))); }
};

Vec vectorOf(double latitude, double longitude)
{
    const double lat = radians(latitude);
    const double lon = radians(longitude);
    return {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
}

// Kept within -90 to 90 and -180 to 180: a rounding past them would make
// the fix a GPS glitch.
double latitudeOf(const Vec& p)
{
    return std::clamp(degrees(std::asin(std::clamp(p.z, -1.0, 1.0))), -90.0, 90.0);
}

double longitudeOf(const Vec& p)
{
    return std::clamp(degrees(std::atan2(p.y, p.x)), -180.0, 180.0);
}

Vec eastAt(const Vec& p)
{
    const double lon = radians(longitudeOf(p));
    return {-std::sin(lon), std::cos(lon), 0};
}

Vec northAt(const Vec& p)
{
    const double lat = radians(latitudeOf(p));
    const double lon = radians(longitudeOf(p));
    return {-std::sin(lat) * std::cos(lon), -std::sin(lat) * std::sin(lon), std::cos(lat)};
}

// The place metres from latitude, longitude towards bearing (degrees from
// north), along a great circle.
Vec destination(double latitude, double longitude, double bearing, double metres)
{
    const Vec p = vectorOf(latitude, longitude);
    const Vec heading =
        northAt(p) * std::cos(radians(bearing)) + eastAt(p) * std::sin(radians(bearing));
    const double angle = metres / earthRadius;
    return p * std::cos(angle) + heading * std::sin(angle);
}

// A car as the phone records it: one fix a second while it drives or stands
// with the scatter of a parked phone, nothing while the phone sleeps.
class Route {
public:
    Route(qint64 stamp, const Vec& at)
        : stamp_(stamp)
        , at_(at)
    {
    }
    // Heads for a place along the great circle to it.
    Route& toward(double latitude, double longitude)
    {
        const Vec target = vectorOf(latitude, longitude);
        heading_ = (target - at_ * at_.dot(target)).unit();
        return *this;
    }
    Route& drive(int seconds, double speedMS)
    {
        const double angle = speedMS / earthRadius;
        for (int i = 0; i < seconds; ++i) {
            const Vec next = at_ * std::cos(angle) + heading_ * std::sin(angle);
            heading_ = heading_ * std::cos(angle) - at_ * std::sin(angle);
            at_ = next;
            put(speedMS, at_);
        }
        return *this;
    }
    // Fixes up to 20 m north or south and 15 m east or west of the spot,
    // at the Doppler speeds of a phone standing still.
    Route& park(int seconds)
    {
        const Vec north = northAt(at_);
        const Vec east = eastAt(at_);
        for (int i = 0; i < seconds; ++i) {
            const double n = double((i * 37) % 41 - 20);
            const double e = double((i * 53) % 31 - 15);
            put((i % 7) * 0.1, (at_ + north * (n / earthRadius) + east * (e / earthRadius)).unit());
        }
        return *this;
    }
    // The phone records nothing.
    Route& sleep(qint64 ms)
    {
        stamp_ += ms;
        return *this;
    }
    const std::vector<HistoryFix>& fixes() const { return fixes_; }

private:
    void put(double speedMS, const Vec& at)
    {
        stamp_ += second;
        fixes_.push_back({stamp_, speedMS, latitudeOf(at), longitudeOf(at)});
    }

    qint64 stamp_;
    Vec at_;
    Vec heading_;
    std::vector<HistoryFix> fixes_;
};

// The fixes a walk hands on, for the plain loop.
class Collector final : public store::TimedFixConsumer {
public:
    void restart() override { fixes.clear(); }
    void add(const store::TimedFix& fix) override { fixes.push_back(fix); }
    std::vector<store::TimedFix> fixes;
};

struct Expected {
    qint64 arrival = 0;
    qint64 departure = 0;
    qsizetype fixes = 0;
    bool passedThrough = false;
};

// The visits by their definition, over all the fixes at once, newest first:
// the fixes inside; runs of them with no fix outside between; runs less
// than 5 minutes apart joined; passed through when under 2 minutes, or
// when no fix inside reports below 1 m/s and no two fixes of a run lie 5
// minutes apart.
std::vector<Expected> plainVisits(const std::vector<store::TimedFix>& fixes,
                                  const visits::Circle& circle)
{
    std::vector<size_t> inside;
    for (size_t i = 0; i < fixes.size(); ++i) {
        if (geo::getDistance(circle.latitude, circle.longitude, fixes[i].latitude,
                             fixes[i].longitude)
            <= circle.radiusM)
            inside.push_back(i);
    }
    std::vector<Expected> found;
    bool stood = false;
    for (size_t k = 0; k < inside.size(); ++k) {
        const store::TimedFix& fix = fixes[inside[k]];
        const bool sameRun = k > 0 && inside[k] == inside[k - 1] + 1;
        const bool joined = k > 0 && fix.stamp - fixes[inside[k - 1]].stamp < 5 * minute;
        if (!sameRun && !joined) {
            if (!found.empty())
                found.back().passedThrough =
                    found.back().departure - found.back().arrival < 2 * minute || !stood;
            found.push_back({fix.stamp, fix.stamp, 0, false});
            stood = false;
        }
        if (sameRun && fix.stamp - fixes[inside[k - 1]].stamp >= 5 * minute)
            stood = true;
        if (fix.speedMS.value_or(0) < 1.0)
            stood = true;
        found.back().departure = fix.stamp;
        ++found.back().fixes;
    }
    if (!found.empty())
        found.back().passedThrough =
            found.back().departure - found.back().arrival < 2 * minute || !stood;
    std::reverse(found.begin(), found.end());
    return found;
}

std::vector<store::TimedFix> walkedFixes(const store::Source& source)
{
    Collector collector;
    store::walkRange(source, store::wholeHistory(), {&collector});
    return collector.fixes;
}

struct Scenario {
    visits::Circle circle;
    QTimeZone zone = QTimeZone::utc();
    std::vector<HistoryFix> fixes;
    bool folder = false;
};

Vec southOf(const visits::Circle& circle, double metres)
{
    return destination(circle.latitude, circle.longitude, 180, metres);
}

// From 2 km before the place, driving through it at 54 km/h to 2 km past.
void passThrough(Route& route, const visits::Circle& circle)
{
    route.park(360).toward(circle.latitude, circle.longitude).drive(267, 15).park(360);
}

// From 2 km before the place to 5 m short of it, parked there, then on.
void stopAt(Route& route, const visits::Circle& circle, int parkedSeconds)
{
    route.park(360).toward(circle.latitude, circle.longitude).drive(133, 15).park(parkedSeconds);
    route.drive(133, 15).park(360);
}

Scenario scenarioNamed(const QString& name)
{
    Scenario s;
    s.circle = {55.75, 37.62, 100};
    if (name == QLatin1String("passed through")) {
        Route route(utcStamp(2021, 6, 10, 6), southOf(s.circle, 2000));
        passThrough(route, s.circle);
        s.fixes = route.fixes();
    } else if (name == QLatin1String("stayed")) {
        Route route(utcStamp(2021, 6, 10, 6), southOf(s.circle, 2000));
        stopAt(route, s.circle, 1800);
        s.fixes = route.fixes();
    } else if (name == QLatin1String("many days")) {
        // Through the place on even days, a stop of 20 minutes on odd ones;
        // the phone sleeps overnight.
        for (int day = 0; day < 5; ++day) {
            Route route(utcStamp(2021, 3, 1 + day, 7), southOf(s.circle, 2000));
            if (day % 2)
                stopAt(route, s.circle, 1200);
            else
                passThrough(route, s.circle);
            s.fixes.insert(s.fixes.end(), route.fixes().begin(), route.fixes().end());
        }
    } else if (name == QLatin1String("across local midnight")) {
        // Parked from 23:38 to 00:18, Berlin time.
        s.zone = QTimeZone("Europe/Berlin");
        Route route(utcStamp(2022, 1, 14, 22, 30), southOf(s.circle, 2000));
        stopAt(route, s.circle, 2400);
        s.fixes = route.fixes();
    } else if (name == QLatin1String("New Year in a folder")) {
        // Parked from 23:38, the phone asleep from 23:55 to 00:30.
        s.folder = true;
        Route route(utcStamp(2021, 12, 31, 23, 30), southOf(s.circle, 2000));
        route.park(360).toward(s.circle.latitude, s.circle.longitude).drive(133, 15).park(1020);
        route.sleep(35 * minute).park(400).drive(133, 15).park(360);
        s.fixes = route.fixes();
    } else if (name == QLatin1String("on the date line")) {
        // Through the place eastwards over the date line, back to it and
        // parked astride the line.
        s.circle = {-17, 180, 100};
        Route route(utcStamp(2021, 8, 2, 1),
                    destination(s.circle.latitude, s.circle.longitude, 270, 2000));
        passThrough(route, s.circle);
        route.park(240);
        stopAt(route, s.circle, 1200);
        s.fixes = route.fixes();
    } else if (name == QLatin1String("near the north pole")) {
        // 56 m from the pole: through it along the meridians 90 and -90,
        // back and parked.
        s.circle = {89.9995, 0, 100};
        Route route(utcStamp(2021, 4, 20, 12),
                    vectorOf(90 - 2000 / (earthRadius * M_PI / 180), 90));
        route.park(360).toward(90, 0).drive(267, 15).park(600);
        stopAt(route, s.circle, 1200);
        s.fixes = route.fixes();
    }
    return s;
}

// Visits as the tests compare them.
QString described(const std::vector<visits::Visit>& found)
{
    QStringList lines;
    for (const visits::Visit& visit : found)
        lines << QStringLiteral("%1 %2 %3 %4 %5 %6")
                     .arg(visit.arrival)
                     .arg(visit.departure)
                     .arg(visit.fixes)
                     .arg(visit.passedThrough() ? 1 : 0)
                     .arg(visit.date.toString(Qt::ISODate))
                     .arg(visit.trip ? visit.trip->start.stamp : -1);
    return lines.join(QLatin1Char('\n'));
}

visits::Visit visitOf(qint64 arrival, qint64 departure)
{
    visits::Visit visit;
    visit.arrival = arrival;
    visit.departure = departure;
    return visit;
}

const qint64 noon = utcStamp(2021, 6, 10, 12);

} // namespace

class TestVisits : public QObject {
    Q_OBJECT

private slots:
    void againstEveryFix_data();
    void againstEveryFix();
    void rules_data();
    void rules();
    void aReadMadeAgainForgets();
    void circleEdges_data();
    void circleEdges();
    void tripOfAVisit_data();
    void tripOfAVisit();
    void candidateRanges();
    void texts();

private:
    QTemporaryDir dir_;
};

void TestVisits::againstEveryFix_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("visits");
    QTest::addColumn<int>("passed");
    // Whether a visit names a trip exactly when it passed through: -1 when
    // the trips there are not this test's (the trips' stays near a pole).
    QTest::addColumn<int>("tripsNamed");
    QTest::addColumn<QDate>("newestDate");
    QTest::addColumn<int>("newestDays"); // local days from its arrival to its departure

    QTest::newRow("passed through") << "passed through" << 1 << 1 << 1 << QDate(2021, 6, 10) << 0;
    QTest::newRow("stayed") << "stayed" << 1 << 0 << 0 << QDate(2021, 6, 10) << 0;
    QTest::newRow("many days") << "many days" << 5 << 3 << 3 << QDate(2021, 3, 5) << 0;
    QTest::newRow("across local midnight")
        << "across local midnight" << 1 << 0 << 0 << QDate(2022, 1, 14) << 1;
    QTest::newRow("New Year in a folder")
        << "New Year in a folder" << 1 << 0 << 0 << QDate(2021, 12, 31) << 1;
    QTest::newRow("on the date line")
        << "on the date line" << 2 << 1 << 1 << QDate(2021, 8, 2) << 0;
    QTest::newRow("near the north pole")
        << "near the north pole" << 2 << 1 << -1 << QDate(2021, 4, 20) << 0;
}

void TestVisits::againstEveryFix()
{
    QFETCH(QString, scenario);
    QFETCH(int, visits);
    QFETCH(int, passed);
    QFETCH(int, tripsNamed);
    QFETCH(QDate, newestDate);
    QFETCH(int, newestDays);

    const Scenario s = scenarioNamed(scenario);
    QVERIFY(!s.fixes.empty());
    const QString base =
        dir_.filePath(QString(scenario).replace(QLatin1Char(' '), QLatin1Char('-')));
    testsupport::writeTrack(base + QStringLiteral(".db"), s.fixes);
    QString path = base + QStringLiteral(".db");
    if (s.folder) {
        QVERIFY(QDir().mkpath(base));
        QCOMPARE(testsupport::writeYearFiles(base, s.fixes).size(), 2);
        path = base;
    }
    store::History history;
    history.open(path);
    QCOMPARE(history.isFolder(), s.folder);

    const std::vector<store::TimedFix> fixes = walkedFixes(history.source());
    QCOMPARE(fixes.size(), s.fixes.size()); // no fix taken for a GPS glitch
    const std::vector<Expected> expected = plainVisits(fixes, s.circle);
    const visits::RangeVisits found =
        visits::findVisits(history.source(), s.circle, std::nullopt, s.zone);
    QCOMPARE(found.positions, qsizetype(fixes.size()));
    QCOMPARE(found.visits.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const visits::Visit& visit = found.visits[i];
        QCOMPARE(visit.arrival, expected[i].arrival);
        QCOMPARE(visit.departure, expected[i].departure);
        QCOMPARE(visit.fixes, expected[i].fixes);
        QCOMPARE(visit.passedThrough(), expected[i].passedThrough);
        QCOMPARE(visit.date, store::stampDay(visit.arrival, s.zone));
    }

    // The scenario is what it says.
    QCOMPARE(int(found.visits.size()), visits);
    QCOMPARE(int(std::count_if(found.visits.begin(), found.visits.end(),
                               [](const visits::Visit& v) { return v.passedThrough(); })),
             passed);
    QCOMPARE(found.visits.front().date, newestDate);
    QCOMPARE(
        found.visits.front().date.daysTo(store::stampDay(found.visits.front().departure, s.zone)),
        qint64(newestDays));
    if (tripsNamed >= 0) {
        QCOMPARE(int(std::count_if(found.visits.begin(), found.visits.end(),
                                   [](const visits::Visit& v) { return v.trip.has_value(); })),
                 tripsNamed);
        for (const visits::Visit& visit : found.visits)
            QCOMPARE(visit.trip.has_value(), visit.passedThrough());
    }
    // The trips named are the trips of the history; a pass lies wholly in
    // its trip.
    const trips::RangeTrips split = trips::splitRange(history.source(), store::wholeHistory(), {});
    for (const visits::Visit& visit : found.visits) {
        if (!visit.trip)
            continue;
        QVERIFY(std::any_of(split.trips.begin(), split.trips.end(), [&](const trips::Trip& trip) {
            return trip.start.stamp == visit.trip->start.stamp
                   && trip.end.stamp == visit.trip->end.stamp;
        }));
        if (tripsNamed >= 0) {
            QVERIFY(visit.trip->start.stamp <= visit.arrival);
            QVERIFY(visit.departure <= visit.trip->end.stamp);
        }
    }

    // A folder is read as one file holding the same rows.
    if (s.folder) {
        store::History file;
        file.open(base + QStringLiteral(".db"));
        QCOMPARE(
            described(visits::findVisits(file.source(), s.circle, std::nullopt, s.zone).visits),
            described(found.visits));
    }

    // The history map kept in the cache leads to the same visits, cold and
    // warm, reading only the stretches near the place.
    store::IndexCache::setFolder(base + QStringLiteral("-cache"));
    const auto cleanup = qScopeGuard([] { store::IndexCache::setFolder({}); });
    for (const bool warm : {false, true}) {
        store::History indexed;
        indexed.open(path);
        const historymap::HistoryMap map = historymap::historyMapOf(indexed.source());
        QCOMPARE(map.fromCache, warm);
        QCOMPARE(map.grid.fixes(), qint64(fixes.size()));
        const visits::RangeVisits near =
            visits::visitsNear(indexed.source(), map, s.circle, s.zone);
        QCOMPARE(described(near.visits), described(found.visits));
        QCOMPARE(near.positions, found.positions);
        QCOMPARE(near.rows, found.rows);
    }
}

void TestVisits::rules_data()
{
    // One fix a letter, at the second given: S inside standing, M inside
    // moving, N inside without a speed, o outside.
    QTest::addColumn<QString>("where");
    QTest::addColumn<QList<int>>("seconds");
    QTest::addColumn<int>("visits");
    QTest::addColumn<int>("passed");
    QTest::addColumn<int>("firstSpentSeconds"); // of the oldest visit
    QTest::addColumn<int>("firstFixes");

    QTest::newRow("one fix") << "S" << QList<int>{0} << 1 << 1 << 0 << 1;
    QTest::newRow("standing under 2 minutes")
        << "SSS" << QList<int>{0, 60, 119} << 1 << 1 << 119 << 3;
    QTest::newRow("standing 2 minutes") << "SSS" << QList<int>{0, 60, 120} << 1 << 0 << 120 << 3;
    QTest::newRow("moving 3 minutes")
        << "MMMM" << QList<int>{0, 60, 120, 180} << 1 << 1 << 180 << 4;
    QTest::newRow("moving, one fix standing")
        << "MMSM" << QList<int>{0, 60, 120, 180} << 1 << 0 << 180 << 4;
    QTest::newRow("no speeds") << "NNN" << QList<int>{0, 60, 180} << 1 << 0 << 180 << 3;
    QTest::newRow("moving, the phone asleep 5 minutes")
        << "MMM" << QList<int>{0, 300, 360} << 1 << 0 << 360 << 3;
    QTest::newRow("moving, 4:59 without a fix")
        << "MMM" << QList<int>{0, 299, 360} << 1 << 1 << 360 << 3;
    QTest::newRow("a night parked, no fix between")
        << "MM" << QList<int>{0, 36000} << 1 << 0 << 36000 << 2;
    QTest::newRow("out and back in 4:59") << "SoS" << QList<int>{0, 60, 299} << 1 << 0 << 299 << 2;
    QTest::newRow("out and back in 5:00") << "SoS" << QList<int>{0, 60, 300} << 2 << 2 << 0 << 1;
    QTest::newRow("a stray fix out of a stay")
        << "SSoSS" << QList<int>{0, 60, 61, 62, 200} << 1 << 0 << 200 << 4;
    QTest::newRow("two stays") << "SSoSS" << QList<int>{0, 130, 200, 800, 930} << 2 << 0 << 130
                               << 2;
    QTest::newRow("outside only") << "oo" << QList<int>{0, 60} << 0 << 0 << 0 << 0;
}

void TestVisits::rules()
{
    QFETCH(QString, where);
    QFETCH(QList<int>, seconds);
    QFETCH(int, visits);
    QFETCH(int, passed);
    QFETCH(int, firstSpentSeconds);
    QFETCH(int, firstFixes);
    QCOMPARE(seconds.size(), where.size());

    const visits::Circle circle{48.2, 16.37, 100};
    visits::VisitFinder finder(circle);
    finder.restart();
    for (qsizetype i = 0; i < where.size(); ++i) {
        store::TimedFix fix;
        fix.stamp = noon + seconds[i] * second;
        fix.latitude = circle.latitude + (where[i] == QLatin1Char('o') ? 0.01 : 0.0);
        fix.longitude = circle.longitude;
        if (where[i] == QLatin1Char('S'))
            fix.speedMS = 0.4;
        else if (where[i] != QLatin1Char('N'))
            fix.speedMS = 8.0;
        finder.add(fix);
    }
    finder.finish();
    const std::vector<visits::Visit> found = finder.take(); // oldest first
    QCOMPARE(int(found.size()), visits);
    QCOMPARE(int(std::count_if(found.begin(), found.end(),
                               [](const visits::Visit& v) { return v.passedThrough(); })),
             passed);
    if (visits > 0) {
        QCOMPARE(found.front().arrival, noon);
        QCOMPARE(found.front().spentMs(), firstSpentSeconds * second);
        QCOMPARE(int(found.front().fixes), firstFixes);
        QCOMPARE(found.front().date, QDate(2021, 6, 10));
    }
}

void TestVisits::aReadMadeAgainForgets()
{
    const visits::Circle circle{48.2, 16.37, 100};
    visits::VisitFinder finder(circle);
    store::TimedFix fix;
    fix.latitude = circle.latitude;
    fix.longitude = circle.longitude;
    fix.speedMS = 0.0;
    finder.restart();
    for (int i = 0; i < 3; ++i) {
        fix.stamp = noon + i * 10 * minute;
        finder.add(fix);
    }
    finder.restart();
    fix.stamp = noon + 3 * 10 * minute;
    finder.add(fix);
    finder.finish();
    const std::vector<visits::Visit> found = finder.take();
    QCOMPARE(found.size(), size_t(1));
    QCOMPARE(found[0].arrival, noon + 30 * minute);
    QCOMPARE(found[0].fixes, qsizetype(1));
}

void TestVisits::circleEdges_data()
{
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<double>("radius");

    QTest::newRow("equator") << 0.0 << 0.0 << 100.0;
    QTest::newRow("a few metres") << 48.2 << 16.37 << 5.0;
    QTest::newRow("on the date line") << 10.0 << 180.0 << 100.0;
    QTest::newRow("west of the date line") << -40.0 << -179.9995 << 100.0;
    QTest::newRow("round the north pole") << 89.9995 << 0.0 << 100.0;
    QTest::newRow("at the north pole") << 90.0 << 0.0 << 100.0;
    QTest::newRow("near the south pole") << -89.998 << 45.0 << 100.0;
    QTest::newRow("2000 km over the date line") << 60.0 << -170.0 << 2.0e6;
    QTest::newRow("half the globe") << 0.0 << 0.0 << 1.0e7;
}

// Fixes at and around the edge of the circle, in every direction, ten
// minutes apart with one on the far side of the globe between each two:
// every fix inside is a visit of its own, and the visits are exactly the
// fixes within the radius.
void TestVisits::circleEdges()
{
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(double, radius);

    const visits::Circle circle{latitude, longitude, radius};
    QRandomGenerator random(20240611);
    store::TimedFix antipode;
    antipode.latitude = -latitude;
    antipode.longitude = longitude > 0 ? longitude - 180 : longitude + 180;
    antipode.speedMS = 0.0;
    std::vector<store::TimedFix> fixes;
    for (int i = 0; i < 2000; ++i) {
        double metres = radius;
        switch (i % 4) {
        case 0:
            metres = radius * (0.98 + 0.04 * random.generateDouble());
            break;
        case 1:
            metres = radius + (random.generateDouble() - 0.5) * 0.02;
            break;
        case 2:
            metres = radius * (1 + 3 * random.generateDouble());
            break;
        default:
            metres = radius * random.generateDouble();
            break;
        }
        const Vec at = destination(latitude, longitude, 360 * random.generateDouble(),
                                   std::min(metres, earthRadius * M_PI));
        store::TimedFix fix;
        fix.stamp = noon + i * 10 * minute;
        fix.latitude = latitudeOf(at);
        fix.longitude = longitudeOf(at);
        fix.speedMS = 0.0;
        fixes.push_back(fix);
    }
    std::vector<qint64> inside;
    for (const store::TimedFix& fix : fixes) {
        if (geo::getDistance(latitude, longitude, fix.latitude, fix.longitude) <= radius)
            inside.push_back(fix.stamp);
    }
    QVERIFY(!inside.empty());
    QVERIFY(inside.size() < fixes.size());
    QVERIFY(!circle.holds(antipode.latitude, antipode.longitude));

    visits::VisitFinder finder(circle);
    finder.restart();
    for (const store::TimedFix& fix : fixes) {
        finder.add(fix);
        antipode.stamp = fix.stamp + 5 * minute;
        finder.add(antipode);
    }
    finder.finish();
    std::vector<qint64> arrivals;
    for (const visits::Visit& visit : finder.take())
        arrivals.push_back(visit.arrival);
    QCOMPARE(arrivals, inside);
}

void TestVisits::tripOfAVisit_data()
{
    // Two trips: 10:00 to 10:30 and 12:00 to 12:20. The visit, in minutes
    // after 10:00, and the trip named (-1: none).
    QTest::addColumn<int>("arrival");
    QTest::addColumn<int>("departure");
    QTest::addColumn<int>("trip");

    QTest::newRow("inside a trip") << 10 << 12 << 0;
    QTest::newRow("mostly in a trip") << 20 << 35 << 0;
    QTest::newRow("a quarter in a trip") << 25 << 45 << -1;
    QTest::newRow("half in a trip") << 20 << 40 << -1;
    QTest::newRow("a stop between trips") << 29 << 121 << -1;
    QTest::newRow("between trips") << 60 << 110 << -1;
    QTest::newRow("one fix at a trip's start") << 120 << 120 << 1;
    QTest::newRow("one fix at a trip's end") << 140 << 140 << 1;
    QTest::newRow("one fix after the trips") << 141 << 141 << -1;
    QTest::newRow("before the trips") << -30 << -5 << -1;
}

void TestVisits::tripOfAVisit()
{
    QFETCH(int, arrival);
    QFETCH(int, departure);
    QFETCH(int, trip);

    const qint64 ten = utcStamp(2021, 6, 10, 10);
    std::vector<trips::Trip> split(2);
    split[0].start.stamp = ten;
    split[0].end.stamp = ten + 30 * minute;
    split[1].start.stamp = ten + 120 * minute;
    split[1].end.stamp = ten + 140 * minute;
    std::vector<visits::Visit> found{visitOf(ten + arrival * minute, ten + departure * minute)};
    visits::nameTrips(found, split);
    QCOMPARE(found[0].trip.has_value(), trip >= 0);
    if (trip >= 0)
        QCOMPARE(found[0].trip->start.stamp, split[size_t(trip)].start.stamp);
}

// A caller that knows where the place's fixes lie reads only those
// stretches, in any order and overlapping, and finds what the whole history
// holds.
void TestVisits::candidateRanges()
{
    const Scenario s = scenarioNamed(QStringLiteral("many days"));
    const QString path = dir_.filePath(QStringLiteral("candidates.db"));
    testsupport::writeTrack(path, s.fixes);
    store::History history;
    history.open(path);
    QStringList log;
    const visits::RangeVisits whole =
        visits::findVisits(history.source(), s.circle, std::nullopt, s.zone,
                           [&](const QString& line) { log << line; });
    QCOMPARE(whole.visits.size(), size_t(5));
    QCOMPARE(log.constLast(), QStringLiteral("Visits: 5"));

    // Half an hour either side of each visit holds that day's drive whole.
    std::vector<store::StampRange> stretches;
    for (const visits::Visit& visit : whole.visits)
        stretches.push_back({visit.arrival - 30 * minute, visit.departure + 30 * minute});
    stretches.push_back(stretches.front());
    stretches.push_back({stretches[1].from + minute, stretches[1].to - minute});
    const visits::RangeVisits candidates =
        visits::findVisits(history.source(), s.circle, stretches, s.zone);
    QCOMPARE(described(candidates.visits), described(whole.visits));
    QCOMPARE(candidates.positions, whole.positions);

    const visits::RangeVisits two = visits::findVisits(
        history.source(), s.circle,
        std::vector<store::StampRange>{store::dayRange(whole.visits[3].date, s.zone),
                                       store::dayRange(whole.visits[1].date, s.zone)},
        s.zone);
    QCOMPARE(described(two.visits),
             described(std::vector<visits::Visit>{whole.visits[1], whole.visits[3]}));
}

void TestVisits::texts()
{
    const QTimeZone berlin("Europe/Berlin");
    visits::Visit night = visitOf(utcStamp(2021, 6, 10, 16, 2, 27), utcStamp(2021, 6, 11, 5, 7, 6));
    night.date = QDate(2021, 6, 10);
    night.fixes = 1013;
    night.stood = true;
    visits::Visit pass =
        visitOf(utcStamp(2021, 6, 10, 5, 12, 27), utcStamp(2021, 6, 10, 5, 12, 40));
    pass.date = QDate(2021, 6, 10);
    pass.fixes = 14;
    pass.trip = trips::Trip();
    pass.trip->start.stamp = utcStamp(2021, 6, 10, 5, 10, 20);
    pass.trip->end.stamp = utcStamp(2021, 6, 10, 5, 14, 48);
    visits::Visit one = visitOf(utcStamp(2021, 6, 9, 8), utcStamp(2021, 6, 9, 8));
    one.date = QDate(2021, 6, 9);
    one.fixes = 1;
    one.stood = true;
    const std::vector<visits::Visit> found{night, pass, one};

    QCOMPARE(visits::textLines(found, berlin),
             QStringList({QStringLiteral("2021-06-10 18:02:27 - 2021-06-11 07:07:06  13:04:39  "
                                         "1013 fixes"),
                          QStringLiteral("2021-06-10 07:12:27 - 07:12:40  passed through  trip "
                                         "07:10\u201307:14  14 fixes"),
                          QStringLiteral("2021-06-09 10:00:00 - 10:00:00  passed through  1 fix"),
                          QStringLiteral("Total: 3 visits (2 passed through), 13:04:52 spent")}));
    QCOMPARE(visits::textLines({}, berlin),
             QStringList{QStringLiteral("Total: 0 visits (0 passed through), 0:00:00 spent")});
    QCOMPARE(visits::csvDocument(found, berlin),
             QStringLiteral("date,arrival,departure,time spent,passed through,trip,fixes\r\n"
                            "2021-06-10,18:02:27,07:07:06,13:04:39,no,,1013\r\n"
                            "2021-06-10,07:12:27,07:12:40,0:00:13,yes,07:10\u201307:14,14\r\n"
                            "2021-06-09,10:00:00,10:00:00,0:00:00,yes,,1\r\n")
                 .toUtf8());
    QCOMPARE(visits::listEntry(pass, berlin, QLocale::c()),
             QStringLiteral("Thu 10 Jun 2021, 07:12\u201307:12, passed through, trip "
                            "07:10\u201307:14"));
    QCOMPARE(visits::listEntry(night, berlin, QLocale::c()),
             QStringLiteral("Thu 10 Jun 2021, 18:02\u201307:07, 13:04:39"));
}

QTEST_GUILESS_MAIN(TestVisits)
#include "test_visits.moc"

// The replay's track: where the car is and how far it has come at a time,
// what is kept of the fixes, and how the clock runs over the stops.

#include "geo/distance.h"
#include "replay/clock.h"
#include "replay/pack.h"
#include "replay/readout.h"
#include "replay/track.h"

#include <QDateTime>
#include <QTest>
#include <QTimeZone>

#include <cmath>
#include <vector>

namespace {

using Fixes = std::vector<store::TimedFix>;

qint64 utc(int year, int month, int day, int hour, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc())
        .toMSecsSinceEpoch();
}

// n fixes a stepMs apart from start, moving by (dLat, dLon) degrees each, at
// speedMS.
void drive(Fixes& fixes, qint64 start, int n, qint64 stepMs, double lat, double lon, double dLat,
           double dLon, double speedMS)
{
    for (int k = 0; k < n; ++k)
        fixes.push_back({start + k * stepMs, lat + k * dLat, lon + k * dLon, speedMS, {}});
}

const qint64 base = utc(2025, 6, 15, 8);

// The fixtures, by name.
Fixes fixtureNamed(const QString& name)
{
    Fixes fixes;
    if (name == QLatin1String("drive")) {
        // A minute north at 10 m/s, a minute east.
        drive(fixes, base, 60, 1000, 52.0, 5.0, 0.00009, 0, 10);
        drive(fixes, base + 60000, 60, 1000, 52.0 + 60 * 0.00009, 5.0, 0, 0.00015, 12);
    } else if (name == QLatin1String("stop")) {
        // Five minutes north, twenty standing with a parked phone's
        // scatter, five minutes east.
        drive(fixes, base, 300, 1000, 52.0, 5.0, 0.00009, 0, 10);
        const double lat = 52.0 + 300 * 0.00009;
        for (int k = 0; k < 240; ++k)
            fixes.push_back({base + 300000 + k * 5000, lat + (k % 2) * 0.00002,
                             5.0 + (k % 3) * 0.00002, 0.2, {}});
        drive(fixes, base + 300000 + 1200000, 300, 1000, lat, 5.0, 0, 0.00015, 10);
    } else if (name == QLatin1String("night")) {
        // Across midnight in Berlin (22:00 UTC in summer time), a gap of
        // three hours, across the clock going back (01:00 UTC).
        drive(fixes, utc(2025, 10, 25, 21, 58), 240, 1000, 52.5, 13.4, 0.00009, 0, 10);
        drive(fixes, utc(2025, 10, 26, 0, 58), 240, 1000, 52.6, 13.5, 0, 0.00015, 10);
    } else if (name == QLatin1String("thinned")) {
        // Five fixes a second: a point a second is kept.
        drive(fixes, base, 1000, 200, 52.0, 5.0, 0.000018, 0, 10);
    }
    return fixes;
}

replay::Track build(const Fixes& fixes, qsizetype maxPoints = replay::TrackBuilder::defaultMaxPoints)
{
    replay::TrackBuilder builder(maxPoints);
    builder.restart();
    for (const store::TimedFix& fix : fixes)
        builder.add(fix);
    builder.counted({qsizetype(fixes.size()), qsizetype(fixes.size()), {}});
    builder.finish();
    return builder.take();
}

// Brute force over every fix: the position between the two fixes around
// stamp by the time passed, and the metres of every hop up to it.
struct Reference {
    double latitude = 0;
    double longitude = 0;
    double odometerM = 0;
};

Reference reference(const Fixes& fixes, qint64 stamp)
{
    Reference r{fixes.front().latitude, fixes.front().longitude, 0};
    for (size_t i = 1; i < fixes.size(); ++i) {
        const store::TimedFix& a = fixes[i - 1];
        const store::TimedFix& b = fixes[i];
        const double hop = geo::getDistance(a.latitude, a.longitude, b.latitude, b.longitude);
        if (b.stamp <= stamp) {
            r = {b.latitude, b.longitude, r.odometerM + hop};
            continue;
        }
        if (a.stamp < stamp) {
            const double f = double(stamp - a.stamp) / double(b.stamp - a.stamp);
            r = {a.latitude + (b.latitude - a.latitude) * f,
                 a.longitude + (b.longitude - a.longitude) * f, r.odometerM + hop * f};
        }
        break;
    }
    return r;
}

} // namespace

class TestReplay : public QObject {
    Q_OBJECT

private slots:
    void positionAndOdometer_data();
    void positionAndOdometer();
    void pointsKept();
    void clockSkipsStops_data();
    void clockSkipsStops();
    void readout();
    void packed();
};

void TestReplay::positionAndOdometer_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<qint64>("stamp");
    QTest::addColumn<double>("kmh");     // the speed shown
    QTest::addColumn<int>("kind");       // replay::State::Kind
    QTest::addColumn<QString>("clock");  // in Berlin

    using Kind = replay::State::Kind;
    QTest::newRow("at the first fix") << "drive" << base << 36.0 << int(Kind::Trip) << "10:00:00";
    QTest::newRow("before the first") << "drive" << base - 5000 << 0.0 << int(Kind::None) << "09:59:55";
    QTest::newRow("at a fix") << "drive" << base + 10000 << 36.0 << int(Kind::Trip) << "10:00:10";
    QTest::newRow("between two") << "drive" << base + 10250 << 36.0 << int(Kind::Trip) << "10:00:10";
    QTest::newRow("at the turn") << "drive" << base + 59500 << 36.0 + 0.5 * 7.2 << int(Kind::Trip) << "10:00:59";
    QTest::newRow("speed between two")
        << "drive" << base + 59500 + 250 << 36.0 + 0.75 * 7.2 << int(Kind::Trip) << "10:00:59";
    QTest::newRow("at the last") << "drive" << base + 119000 << 43.2 << int(Kind::Trip) << "10:01:59";
    QTest::newRow("after the last") << "drive" << base + 500000 << 0.0 << int(Kind::Stop) << "10:08:20";
    QTest::newRow("in a stop") << "stop" << base + 900000 + 2500 << 0.72 << int(Kind::Stop) << "10:15:02";
    QTest::newRow("thinned, between two kept")
        << "thinned" << base + 100500 << 36.0 << int(Kind::Trip) << "10:01:40";
    QTest::newRow("thinned, at the end") << "thinned" << base + 199800 << 36.0 << int(Kind::Trip) << "10:03:19";
    QTest::newRow("across midnight")
        << "night" << utc(2025, 10, 25, 22, 0, 0) + 500 << 36.0 << int(Kind::Trip) << "00:00:00";
    QTest::newRow("across a gap")
        << "night" << utc(2025, 10, 25, 23, 30) << 0.0 << int(Kind::Stop) << "01:30:00";
    QTest::newRow("before the clock goes back")
        << "night" << utc(2025, 10, 26, 0, 59, 59) << 36.0 << int(Kind::Trip) << "02:59:59";
    QTest::newRow("after the clock goes back")
        << "night" << utc(2025, 10, 26, 1, 0, 10) << 36.0 << int(Kind::Trip) << "02:00:10";
}

// The car's position and odometer at a time against every fix summed up to
// it; its speed, what it does and the clock the readout shows.
void TestReplay::positionAndOdometer()
{
    QFETCH(QString, fixture);
    QFETCH(qint64, stamp);
    QFETCH(double, kmh);
    QFETCH(int, kind);
    QFETCH(QString, clock);

    const Fixes fixes = fixtureNamed(fixture);
    const replay::Track track = build(fixes);
    const replay::Position at = track.positionAt(stamp);
    const Reference expected = reference(fixes, stamp);
    QVERIFY2(std::abs(at.latitude - expected.latitude) < 1e-9,
             qPrintable(QString::number(at.latitude - expected.latitude)));
    QVERIFY2(std::abs(at.longitude - expected.longitude) < 1e-9,
             qPrintable(QString::number(at.longitude - expected.longitude)));
    QVERIFY2(std::abs(at.odometerM - expected.odometerM) < 1e-6,
             qPrintable(QStringLiteral("%1 against %2").arg(at.odometerM).arg(expected.odometerM)));
    QCOMPARE(track.odometerAt(stamp), at.odometerM);
    QVERIFY2(std::abs(at.speedMS * 3.6 - kmh) < 1e-6, qPrintable(QString::number(at.speedMS * 3.6)));
    QCOMPARE(int(track.stateAt(stamp).kind), kind);
    QCOMPARE(replay::clockText(stamp, QTimeZone("Europe/Berlin")), clock);
}

// A point a second, never two at one time; the turn and the fix before a
// gap kept; a year held to the cap, its odometer still every fix's.
void TestReplay::pointsKept()
{
    const replay::Track thinned = build(fixtureNamed(QStringLiteral("thinned")));
    QCOMPARE(thinned.points.size(), size_t(201)); // 0 s to 199.8 s: a point a second, and the last
    for (size_t i = 1; i + 1 < thinned.points.size(); ++i)
        QCOMPARE(thinned.points[i].stamp - thinned.points[i - 1].stamp, 1000);

    // Five fixes a second turning right at 2 s: the fix at the turn stays.
    Fixes turning;
    drive(turning, base, 11, 200, 52.0, 5.0, 0.00009, 0, 10);
    drive(turning, base + 2200, 10, 200, 52.0 + 10 * 0.00009, 5.0 + 0.00015, 0, 0.00015, 10);
    const replay::Track turned = build(turning);
    QVERIFY(std::any_of(turned.points.begin(), turned.points.end(),
                        [](const replay::Point& p) { return p.stamp == base + 2000; }));
    QCOMPARE(turned.points.back().stamp, base + 2200 + 9 * 200);

    // A gap after fixes a fifth of a second apart: the car stands where the
    // last one before the gap put it.
    Fixes gap;
    drive(gap, base, 4, 200, 52.0, 5.0, 0.00002, 0, 10);
    drive(gap, base + 600000, 3, 1000, 52.1, 5.0, 0.00009, 0, 10);
    const replay::Track gapped = build(gap);
    QVERIFY(std::any_of(gapped.points.begin(), gapped.points.end(),
                        [](const replay::Point& p) { return p.stamp == base + 600; }));
    QCOMPARE(gapped.positionAt(base + 300000).speedMS, 0.0);

    // A fix back in time moves the odometer, not the car.
    Fixes back = fixtureNamed(QStringLiteral("drive"));
    back.insert(back.begin() + 5, {base + 1000, 52.0, 5.001, 10, {}});
    const replay::Track backwards = build(back);
    for (size_t i = 1; i < backwards.points.size(); ++i)
        QVERIFY(backwards.points[i].stamp > backwards.points[i - 1].stamp);
    QCOMPARE(backwards.points.back().odometerM, reference(back, back.back().stamp).odometerM);

    // Two days of a fix a second against a cap of 1000 points.
    Fixes days;
    drive(days, base, 2 * 86400, 1000, 52.0, 5.0, 0.000001, 0.000001, 10);
    const replay::Track capped = build(days, 1000);
    QVERIFY2(capped.points.size() <= 1000 && capped.points.size() > 250,
             qPrintable(QString::number(capped.points.size())));
    QVERIFY(capped.stepMs > 1000);
    QCOMPARE(capped.points.front().stamp, days.front().stamp);
    QCOMPARE(capped.points.back().stamp, days.back().stamp);
    QVERIFY(std::abs(capped.points.back().odometerM - reference(days, days.back().stamp).odometerM)
            < 1e-3);
}

void TestReplay::clockSkipsStops_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<double>("speed");
    QTest::addColumn<int>("trips");

    for (const char* name : {"stop", "night"}) {
        for (const double speed : {1.0, 60.0, 1000.0})
            QTest::addRow("%s at %g", name, speed) << QString::fromLatin1(name) << speed << 2;
    }
}

// With the stops skipped, each stop passes in a second of the wall clock,
// the drives at the speed chosen; both mappings monotonic and each the
// other's inverse. Without, the whole track runs at the speed.
void TestReplay::clockSkipsStops()
{
    QFETCH(QString, fixture);
    QFETCH(double, speed);
    QFETCH(int, trips);

    const replay::Track track = build(fixtureNamed(fixture));
    QCOMPARE(int(track.trips.size()), trips);
    const replay::PlayClock clock(track);
    const std::vector<replay::Span> stops = track.stops();
    QVERIFY(!stops.empty());
    // The stop between the trips.
    const replay::Span between{track.trips[0].end.stamp, track.trips[1].start.stamp};
    QVERIFY(std::find(stops.begin(), stops.end(), between) != stops.end());
    const double length = double(between.to - between.from);
    QCOMPARE(clock.wallMs(between.from, between.to, speed, true),
             std::min(length / speed, replay::PlayClock::stopWallMs));
    QCOMPARE(clock.wallMs(between.from, between.to, speed, false), length / speed);
    // A drive plays at the speed.
    const trips::Trip& first = track.trips[0];
    QCOMPARE(clock.wallMs(first.start.stamp, first.end.stamp, speed, true),
             double(first.end.stamp - first.start.stamp) / speed);
    // Across the stop from the end of the first trip: a second later (at
    // speed, sooner), the second trip starts.
    QVERIFY(std::abs(clock.advance(between.from, std::min(length / speed, 1000.0), speed, true)
                     - double(between.to))
            < 1e-3);

    for (const bool skip : {true, false}) {
        const double total = clock.playAt(double(track.last()), speed, skip);
        QVERIFY(total > 0);
        double before = clock.trackAt(0, speed, skip);
        QCOMPARE(before, double(track.first()));
        for (int k = 1; k <= 200; ++k) {
            const double play = total * k / 200;
            const double at = clock.trackAt(play, speed, skip);
            QVERIFY2(at >= before, qPrintable(QStringLiteral("%1 after %2").arg(at).arg(before)));
            QVERIFY2(std::abs(clock.playAt(at, speed, skip) - play) < 1e-3 * std::max(1.0, total / 1e6),
                     qPrintable(QStringLiteral("play %1 gives back %2")
                                    .arg(play)
                                    .arg(clock.playAt(at, speed, skip))));
            before = at;
        }
        QCOMPARE(before, double(track.last()));
        // Past the end the car stays at the last fix.
        QCOMPARE(clock.advance(double(track.last()) - 10, 1e9, speed, skip), double(track.last()));
    }
}

// The readout: speed, odometer and the trip with its places named, or the
// time standing.
void TestReplay::readout()
{
    const Fixes fixes = fixtureNamed(QStringLiteral("stop"));
    const replay::Track track = build(fixes);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QTimeZone utcZone = QTimeZone::utc();
    const trips::PointName names = [](const trips::Point& point) {
        return point.longitude > 5.001 ? QStringLiteral("Work") : QString();
    };
    const trips::Trip& second = track.trips[1];
    QCOMPARE(replay::readoutText(track, second.start.stamp + 60000, utcZone, english, names),
             QStringLiteral("36 km/h \u00b7 %1 km \u00b7 %2, \u2026 \u2192 Work")
                 .arg(english.toString(track.odometerAt(second.start.stamp + 60000) / 1000, 'f', 1),
                      trips::timeSpan(second, utcZone)));
    const qint64 standing = track.trips[0].end.stamp + 754000;
    QCOMPARE(replay::readoutText(track, standing, utcZone, english),
             QStringLiteral("1 km/h \u00b7 %1 km \u00b7 standing 0:12:34")
                 .arg(english.toString(reference(fixes, standing).odometerM / 1000, 'f', 1)));
    QCOMPARE(replay::tripText(track.trips[0], utcZone), trips::timeSpan(track.trips[0], utcZone));
    QCOMPARE(replay::speedText(1000, english), QStringLiteral("1,000\u00d7"));
    QCOMPARE(replay::dateText(utc(2025, 10, 25, 22, 30), QTimeZone("Europe/Berlin"), english),
             QStringLiteral("Sun 26 Oct 2025"));
}

// The points as the page unpacks them: steps from the point before, zigzag,
// seven bits a byte. A step back south and west, a gap of more than 2^31 ms
// and a stamp of 41 bits take the longer and the negative forms.
void TestReplay::packed()
{
    replay::Track track;
    const qint64 first = 1750000000000;
    track.points = {{first, 52.5, -0.1, 0, 0},
                    {first + 1000, 52.500001, -0.100064, 0, 0},
                    {first + 1000 + 3000000000, -33.9, 151.2, 0, 0}};
    QCOMPARE(replay::packPoints(track).toHex(),
             QByteArray("80f086c2ee65c0d88832bf9a0c" // 1750000000000, 52500000, -100000
                        "d00f027f"                   // 1000, 1, -64
                        "80f882ad16"                 // 3000000000
                        "81f0b252c09fa59001"));      // -86400000, 151300000
    QCOMPARE(replay::packPoints(replay::Track{}), QByteArray());
}

QTEST_GUILESS_MAIN(TestReplay)

#include "test_replay.moc"

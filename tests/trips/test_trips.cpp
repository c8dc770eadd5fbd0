// Splitting fixes into trips: parked jitter makes none, waits at lights and
// tunnels stay inside a trip, a long stand or a recording gap ends one.
#include "places/places.h"
#include "trips/trips.h"
#include "trips/tripstext.h"

#include "geo/distance.h"

#include "trackfile.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using testsupport::utcStamp;

namespace {

// Metres in one degree of latitude on a sphere, about 111195. A degree of longitude is shorter by
// the cosine of the latitude, which park() takes into account.
constexpr double metresPerDegree = 6371000.0 * M_PI / 180.0;
// Stamps and durations are in milliseconds, so minute is 60000.
constexpr qint64 second = 1000;
constexpr qint64 minute = 60 * second;

// Writes a day of driving and standing one fix at a time, as the phone would.
class Day {
public:
    // The stamp and the position are those of the latest fix. The calls below advance them before
    // they record, so the first fix comes one step after start and not at it.
    explicit Day(qint64 start, double latitude = 55.75, double longitude = 37.62)
        : stamp_(start)
        , latitude_(latitude)
        , longitude_(longitude)
    {
    }

    // Driving north at speed for a while, one fix every step.
    Day& drive(qint64 ms, double speedMS, qint64 step = second)
    {
        // Gives one fix per step: 10 minutes at the default step are 600 fixes. The first of them
        // is already one hop away from where the car stood.
        for (qint64 t = 0; t < ms; t += step) {
            stamp_ += step;
            // Distance is speed times step: 15 m/s over a step of 30 s is 450 m, or about 0.00405
            // degrees.
            latitude_ += speedMS * double(step) / 1000.0 / metresPerDegree;
            put(speedMS, latitude_, longitude_);
        }
        return *this;
    }
    // Parked: fixes scattered up to `scatter` metres round the spot, with
    // the small speeds of a phone standing still; every `outlierEvery`th fix
    // a single stray one `outlier` metres off.
    Day& park(qint64 ms, double scatter = 25, int outlierEvery = 0, double outlier = 0,
              double noiseSpeed = 0.4)
    {
        for (qint64 t = 0; t < ms; t += second) {
            stamp_ += second;
            // Counts over the whole day and not per call, so the rhythm of the stray fixes carries
            // on into a later park().
            ++parked_;
            // Each axis is drawn on its own between -scatter and +scatter, so a fix can lie up to
            // 1.41 times scatter from the spot: 35 m for the default of 25. Both numbers are drawn
            // even for a stray fix, which keeps the scatter of the other fixes the same with and
            // without strays.
            double dLat = (random_.generateDouble() * 2 - 1) * scatter;
            double dLon = (random_.generateDouble() * 2 - 1) * scatter;
            // The first test also guards the modulo: outlierEvery is 0 where no stray fixes are
            // wanted.
            if (outlierEvery && parked_ % outlierEvery == 0) {
                dLat = outlier;
                dLon = 0;
            }
            // The offsets go only into the recorded fix. latitude_ and longitude_ stay put, so the
            // parked car does not drift and the next drive starts from the true spot.
            put(random_.generateDouble() * noiseSpeed, latitude_ + dLat / metresPerDegree,
                longitude_ + dLon / (metresPerDegree * std::cos(latitude_ * M_PI / 180)));
        }
        return *this;
    }
    // Standing exactly still (speed 0), as at a red light.
    Day& stand(qint64 ms)
    {
        // Draws no random numbers and repeats the very same position, so there is no jitter to
        // tell from movement.
        for (qint64 t = 0; t < ms; t += second) {
            stamp_ += second;
            put(0, latitude_, longitude_);
        }
        return *this;
    }
    // No fixes for a while, the car moving on (or not) meanwhile.
    Day& silence(qint64 ms, double metresNorth = 0)
    {
        // One second is held back because the next call adds its own step first. After silence(3 *
        // minute) the clock is 179 s on, and the next fix at a step of one second comes exactly
        // 180 s after the last one.
        stamp_ += ms - second;
        latitude_ += metresNorth / metresPerDegree;
        return *this;
    }
    // The stamp of the latest fix, except after silence(), when it lies one second before the
    // earliest fix that can follow.
    qint64 now() const { return stamp_; }
    const std::vector<store::Fix>& fixes() const { return fixes_; }

    // Feeds the fixes in time order to a new splitter and then finishes it. The day is left
    // unchanged, so it can be split again or extended.
    std::vector<trips::Trip> split() const
    {
        trips::Splitter splitter;
        for (const store::Fix& fix : fixes_)
            splitter.add(fix);
        return splitter.finish();
    }

private:
    // The fields are filled by position, so this order has to follow that of store::Fix: speed,
    // latitude, longitude, stamp.
    void put(double speed, double lat, double lon) { fixes_.push_back({speed, lat, lon, stamp_}); }

    qint64 stamp_;
    double latitude_;
    double longitude_;
    qint64 parked_ = 0;
    // The fixed seed gives each Day the same sequence, so a failure can be repeated and rows that
    // differ in one setting see the same scatter.
    QRandomGenerator random_{20240611};
    std::vector<store::Fix> fixes_;
};

const qint64 morning = utcStamp(2021, 6, 15, 7);

} // namespace

// Most tests describe a drive with Day, run its fixes through a trips::Splitter and compare the
// trips with what was driven. The slots ending in _data supply the rows for the test of the same
// name. Each test builds its own fixes, so none depends on another having run.
class TestTrips : public QObject {
    Q_OBJECT

private slots:
    void parkedJitterMakesNoTrip_data();
    void parkedJitterMakesNoTrip();
    void asADriverSays_data();
    void asADriverSays();
    void oneDrive();
    void splits_data();
    void splits();
    void figuresOfATrip();
    void stopsBetweenTrips();
    void texts();
    void csvQuoting_data();
    void csvQuoting();
};

void TestTrips::parkedJitterMakesNoTrip_data()
{
    QTest::addColumn<double>("scatter");
    QTest::addColumn<int>("outlierEvery");
    QTest::addColumn<double>("outlier");
    QTest::addColumn<double>("noiseSpeed");
    QTest::newRow("open sky, 10 m") << 10.0 << 0 << 0.0 << 0.3;
    QTest::newRow("between buildings, 45 m") << 45.0 << 0 << 0.0 << 0.9;
    QTest::newRow("a stray fix 400 m off every 97 s") << 25.0 << 97 << 400.0 << 0.5;
    // One fix in five is stray, so again and again the position leaps some 100 m away and back
    // within two seconds. Taken alone, those hops would look like very fast driving.
    QTest::newRow("a stray fix 120 m off every 5 s") << 25.0 << 5 << 120.0 << 0.5;
    // A noise speed of 0 turns every recorded speed into 0, so only the positions can show that
    // the phone is parked.
    QTest::newRow("no speeds at all") << 30.0 << 0 << 0.0 << 0.0;
}

void TestTrips::parkedJitterMakesNoTrip()
{
    QFETCH(double, scatter);
    QFETCH(int, outlierEvery);
    QFETCH(double, outlier);
    QFETCH(double, noiseSpeed);
    // Three hours parked, one fix a second.
    Day day(morning);
    // Three hours are 10800 fixes, and not one trip may come out of them.
    day.park(3 * 60 * minute, scatter, outlierEvery, outlier, noiseSpeed);
    QCOMPARE(day.split().size(), size_t(0));
    // And the drives before and after it stay what they are.
    Day drives(morning);
    // The same parking between two real drives. Exactly two trips means that the stand neither
    // joins them nor adds a trip of its own.
    drives.drive(10 * minute, 15)
        .park(3 * 60 * minute, scatter, outlierEvery, outlier, noiseSpeed)
        .drive(10 * minute, 15);
    QCOMPARE(drives.split().size(), size_t(2));
}

void TestTrips::asADriverSays_data()
{
    // A phone in a parked car: positions within 50 m of it (35 m east and
    // north at most), Doppler speeds up to 2 m/s, now and then above the
    // 1 m/s of moving.
    const double scatter = 35;
    // Speeds are drawn evenly from 0 up to this value, so about half of the parked fixes lie above
    // 1 m/s. Speed alone cannot tell them from slow driving.
    const double noise = 2.0;
    QTest::addColumn<std::vector<store::Fix>>("fixes");
    QTest::addColumn<int>("trips");
    QTest::addColumn<double>("km"); // driven in all
    {
        Day d(morning);
        // 36 km + 24 km + 26.4 km make the 86.4 km expected. The 330 minutes of scatter in between
        // must add next to nothing.
        d.drive(30 * minute, 20)
            .park(270 * minute, scatter, 0, 0, noise)
            .drive(20 * minute, 20)
            .park(60 * minute, scatter, 0, 0, noise)
            .drive(20 * minute, 22);
        QTest::newRow("four and a half hours parked between drives: three trips")
            << d.fixes() << 3 << 86.4;
    }
    {
        Day d(morning);
        // The expected distance is the same as without stray fixes, so the 300 m and 150 m leaps
        // must not be counted as driven.
        d.drive(30 * minute, 20)
            .park(270 * minute, scatter, 240, 300, noise)
            .drive(20 * minute, 20)
            .park(60 * minute, scatter, 61, 150, noise)
            .drive(20 * minute, 22);
        QTest::newRow("the same with stray fixes farther out") << d.fixes() << 3 << 86.4;
    }
    {
        Day d(morning);
        d.park(3 * 60 * minute, scatter, 0, 0, noise);
        QTest::newRow("parked all day: no trip") << d.fixes() << 0 << 0.0;
    }
    {
        Day d(morning);
        d.park(3 * 60 * minute, scatter, 97, 400, noise);
        QTest::newRow("parked all day, a stray fix 400 m off: no trip") << d.fixes() << 0 << 0.0;
    }
    {
        Day d(morning);
        // 15 minutes at 5 km/h, which is 1.39 m/s, are 1.25 km, and with 9 km on each side 19.25
        // km. The jam is slower than the fastest noise of a parked phone, but it keeps getting
        // farther.
        d.drive(10 * minute, 15).drive(15 * minute, 5 / 3.6).drive(10 * minute, 15);
        QTest::newRow("a jam at 5 km/h: one drive") << d.fixes() << 1 << 19.25;
    }
    {
        Day d(morning);
        d.drive(10 * minute, 15);
        // Ten rounds of a minute's stand and 60 m of driving, so 9 + 0.6 + 9 = 18.6 km. The stands
        // add up to ten minutes, more than the six that split a drive in splits_data(), so
        // separate stands must not be summed.
        for (int i = 0; i < 10; ++i)
            d.stand(minute).drive(30 * second, 2);
        d.drive(10 * minute, 15);
        QTest::newRow("stop and go, a minute standing at a time: one drive")
            << d.fixes() << 1 << 18.6;
    }
    {
        Day d(morning);
        // 9000 m and then 120 s at 1.4 m/s, another 168 m, give 9.17 km. The search for a space
        // belongs to the drive although its speed is within the noise of the parked phone.
        d.park(10 * minute, scatter, 0, 0, noise)
            .drive(10 * minute, 15)
            .drive(2 * minute, 1.4)
            .park(30 * minute, scatter, 0, 0, noise);
        QTest::newRow("looking for a space at walking pace: the end of the drive")
            << d.fixes() << 1 << 9.17;
    }
    {
        Day d(morning);
        // 45 s at 1.4 m/s are 63 m, little more than the scatter on either side of it.
        d.park(60 * minute, scatter, 0, 0, noise)
            .drive(45 * second, 1.4)
            .park(60 * minute, scatter, 0, 0, noise);
        QTest::newRow("parked again 60 m on: no trip") << d.fixes() << 0 << 0.0;
    }
    {
        Day d(morning);
        // Two drives of 4.2 km with a short wait between them. Unlike stand(), this wait has
        // jitter in position and speed.
        d.drive(5 * minute, 14).park(2 * minute, 15, 0, 0, 1.5).drive(5 * minute, 14);
        QTest::newRow("two minutes at lights, the speeds noisy: one drive")
            << d.fixes() << 1 << 8.4;
    }
    {
        Day d(morning);
        // 6 km + 3.6 km + 6 km. The gap is covered at 3600 m / 180 s = 20 m/s, the speed of the
        // drive, and its distance counts as driven.
        d.drive(5 * minute, 20).silence(3 * minute, 3600).drive(5 * minute, 20);
        QTest::newRow("a tunnel, three minutes without fixes: one drive")
            << d.fixes() << 1 << 15.6;
    }
}

void TestTrips::asADriverSays()
{
    QFETCH(std::vector<store::Fix>, fixes);
    // This variable has the name of the namespace. trips::Splitter below still compiles because a
    // name in front of :: is looked up only among namespaces and types.
    QFETCH(int, trips);
    QFETCH(double, km);
    trips::Splitter splitter;
    for (const store::Fix& fix : fixes)
        splitter.add(fix);
    const std::vector<trips::Trip> found = splitter.finish();
    QString found_;
    double metres = 0;
    for (const trips::Trip& trip : found) {
        metres += trip.figures.distance();
        // Collects the trips as text for the failure messages, with times in seconds since the
        // first fix, so that a wrong split shows where it happened.
        found_ += QStringLiteral(" [%1 s to %2 s, %3 m]")
                      .arg((trip.start.stamp - fixes.front().stamp) / 1000)
                      .arg((trip.end.stamp - fixes.front().stamp) / 1000)
                      .arg(trip.figures.distance(), 0, 'f', 0);
        QVERIFY(trip.durationMs() >= trip.movingMs);
    }
    // The allowance after this check grows with the distance and the number of trips: for 86.4 km
    // in three trips it is 0.432 + 0.15 = 0.582 km. With no trips expected it is zero.
    QVERIFY2(int(found.size()) == trips, qPrintable(found_));
    // The scatter of the parked phone is no distance: what was driven, and
    // a few fixes' worth at the ends of each trip.
    QVERIFY2(std::abs(metres / 1000 - km) <= 0.005 * km + 0.05 * double(trips),
             qPrintable(found_));
}

void TestTrips::oneDrive()
{
    // Parked, then 10 minutes at 54 km/h, then parked again.
    Day day(morning);
    day.park(20 * minute);
    // The stamp of the last parked fix. The first driven one follows a second later, so a trip
    // from here to arriving has 600 hops in 600 s.
    const qint64 leaving = day.now();
    day.drive(10 * minute, 15);
    const qint64 arriving = day.now();
    day.park(20 * minute);
    const std::vector<trips::Trip> found = day.split();
    QCOMPARE(found.size(), size_t(1));
    const trips::Trip& trip = found.front();
    // The trip runs from the last fix the car stood at to the first it stood
    // at again, within a few seconds of the drive.
    QVERIFY2(std::abs(trip.start.stamp - leaving) <= 2 * second,
             qPrintable(QString::number(trip.start.stamp - leaving)));
    QVERIFY2(std::abs(trip.end.stamp - arriving) <= 2 * second,
             qPrintable(QString::number(trip.end.stamp - arriving)));
    // 600 hops of 15 m are 9000 m. The parked fixes at both ends can be up to 35 m off the true
    // spot, which the 120 m leave room for.
    QVERIFY(std::abs(trip.figures.distance() - 9000) < 120);
    QVERIFY(std::abs(trip.movingMs - 10 * minute) <= 2 * second);
    // The speeds of the drive, and the little the phone reported standing
    // at the first and the last fix.
    QCOMPARE(trip.figures.maxSpeed(), 15.0);
    QVERIFY(std::abs(trip.figures.averageSpeed() - 15.0) < 0.05);
}

void TestTrips::splits_data()
{
    QTest::addColumn<std::vector<store::Fix>>("fixes");
    QTest::addColumn<int>("trips");
    QTest::addColumn<double>("firstKm");     // the first trip's distance, about
    QTest::addColumn<qint64>("firstMoving"); // and its time moving, about

    {
        Day d(morning);
        // Each part is 180 s at 14 m/s, or 2.52 km. The duration of the trip includes the wait,
        // its moving time does not.
        d.drive(3 * minute, 14).stand(2 * minute).drive(3 * minute, 14);
        QTest::newRow("two minutes at lights: one trip, the wait not moving")
            << d.fixes() << 1 << 5.04 << 6 * minute;
    }
    {
        Day d(morning);
        // Differs from the row before only in the length of the stand, so the first trip is just
        // the first half.
        d.drive(3 * minute, 14).stand(6 * minute).drive(3 * minute, 14);
        QTest::newRow("six minutes standing: two trips") << d.fixes() << 2 << 2.52 << 3 * minute;
    }
    {
        Day d(morning);
        // 3.6 + 4.8 + 3.6 = 12 km. The car went on at 4800 m / 240 s = 20 m/s, so the gap counts
        // as moving time too: 3 + 4 + 3 minutes.
        d.drive(3 * minute, 20).silence(4 * minute, 4800).drive(3 * minute, 20);
        QTest::newRow("a tunnel: four minutes without fixes, 4.8 km on, one trip")
            << d.fixes() << 1 << 12.0 << 10 * minute;
    }
    {
        Day d(morning);
        // The car is where the fixes stopped, so there is no movement to bridge the gap.
        d.drive(3 * minute, 20).silence(5 * minute).drive(3 * minute, 20);
        QTest::newRow("five minutes without fixes: two trips")
            << d.fixes() << 2 << 3.6 << 3 * minute;
    }
    {
        Day d(morning);
        // 150 m in 40 minutes is far too slow for driving, so the change of position must not join
        // the two drives.
        d.drive(3 * minute, 20).silence(40 * minute, 150).drive(3 * minute, 20);
        QTest::newRow("the phone slept while parked") << d.fixes() << 2 << 3.6 << 3 * minute;
    }
    {
        Day d(morning);
        // Clearly driving at 5 m/s, but too short in both time and distance. The two rows after
        // this one each go beyond it in one of the two.
        d.park(10 * minute).drive(45 * second, 5).park(10 * minute);
        QTest::newRow("moved 225 m in a car park: no trip") << d.fixes() << 0 << 0.0 << qint64(0);
    }
    {
        Day d(morning);
        // 180 s at 2.2 m/s are 396 m: slow, but long enough to count.
        d.park(10 * minute).drive(3 * minute, 2.2).park(10 * minute);
        QTest::newRow("400 m at a crawl, three minutes moving: a trip")
            << d.fixes() << 1 << 0.4 << 3 * minute;
    }
    {
        Day d(morning);
        // Shorter in time than the 225 m of the car park, yet a trip, so time alone does not
        // decide.
        d.park(10 * minute).drive(40 * second, 15).park(10 * minute);
        QTest::newRow("600 m in 40 s: a trip") << d.fixes() << 1 << 0.6 << 40 * second;
    }
    {
        // Sparse fixes, one every 30 s.
        Day d(morning);
        // 20 minutes give 40 fixes and so 39 hops of 450 m, which is 17.55 km and not 18. The hops
        // cover 19.5 minutes, 30 s less than the time named in the row.
        d.drive(20 * minute, 15, 30 * second);
        QTest::newRow("a fix every 30 s") << d.fixes() << 1 << 17.55 << 20 * minute;
    }
    {
        // A file whose speeds are all 0: moving time from the hops.
        Day d(morning);
        d.drive(10 * minute, 15);
        // Works on a copy with the speeds cleared. Positions and stamps stay as they were driven,
        // so distance and time moving are expected as usual.
        std::vector<store::Fix> fixes = d.fixes();
        for (store::Fix& fix : fixes)
            fix.speedMS = 0;
        QTest::newRow("no speeds recorded") << fixes << 1 << 9.0 << 10 * minute;
    }
}

void TestTrips::splits()
{
    QFETCH(std::vector<store::Fix>, fixes);
    QFETCH(int, trips);
    QFETCH(double, firstKm);
    QFETCH(qint64, firstMoving);
    trips::Splitter splitter;
    for (const store::Fix& fix : fixes)
        splitter.add(fix);
    const std::vector<trips::Trip> found = splitter.finish();
    QCOMPARE(int(found.size()), trips);
    // Rows that expect no trip end here, before front() would be called on an empty vector.
    if (found.empty())
        return;
    const trips::Trip& first = found.front();
    QVERIFY2(std::abs(first.figures.distance() / 1000 - firstKm) < 0.1,
             qPrintable(QStringLiteral("%1 m from %2 to %3, %4 s")
                            .arg(first.figures.distance())
                            .arg((first.start.stamp - fixes.front().stamp) / 1000)
                            .arg((first.end.stamp - fixes.front().stamp) / 1000)
                            .arg(first.movingMs / 1000)));
    // The 31 s make room for one missing hop of 30 s in the row with sparse fixes.
    QVERIFY2(std::abs(first.movingMs - firstMoving) <= 31 * second,
             qPrintable(QString::number(first.movingMs)));
    QVERIFY(first.durationMs() >= first.movingMs);
}

void TestTrips::figuresOfATrip()
{
    // Speeds of 10 and 20 m/s, and one of a broken sensor: left out of both
    // speeds, its hop still driven.
    std::vector<store::Fix> fixes;
    double lat = 50;
    // 301 fixes have 300 hops of 15 m between them, 4500 m in 300 s. The latitude is raised only
    // after a fix is stored, so the first one lies at exactly 50 degrees.
    for (int i = 0; i <= 300; ++i) {
        fixes.push_back({i == 150 ? 1e300 : (i % 2 ? 20.0 : 10.0), lat, 8.0, morning + i * second});
        lat += 15 / metresPerDegree;
    }
    trips::Splitter splitter;
    for (const store::Fix& fix : fixes)
        splitter.add(fix);
    const std::vector<trips::Trip> found = splitter.finish();
    QCOMPARE(found.size(), size_t(1));
    const trips::Trip& trip = found.front();
    QCOMPARE(trip.start.stamp, morning);
    QCOMPARE(trip.end.stamp, morning + 300 * second);
    QCOMPARE(trip.start.latitude, 50.0);
    QCOMPARE(trip.end.latitude, fixes.back().latitude);
    QCOMPARE(trip.durationMs(), 300 * second);
    // The hop that ends at the broken speed still counts as moving time, as it does for the
    // distance.
    QCOMPARE(trip.movingMs, 300 * second);
    QVERIFY(std::abs(trip.figures.distance() - 4500) < 1);
    // The absurd 1e300 must not become the top speed. The average asked for below is 4490 / 299,
    // about 15.02 m/s.
    QCOMPARE(trip.figures.maxSpeed(), 20.0);
    // 150 hops at 20 m/s, 149 at 10 m/s: the first fix and the glitch count for neither.
    QCOMPARE(trip.figures.averageSpeed(), (150 * 20.0 + 149 * 10.0) / 299);
    QCOMPARE(trip.figures.implausibleSpeeds(), 1);
}

// The stands between trips are what the places are gathered from: each from
// where and when one trip ended to when the next started.
void TestTrips::stopsBetweenTrips()
{
    Day d(morning);
    // The day begins and ends with driving, so the only stands are the two between the three
    // trips. Each drive covers 4.5 km.
    d.drive(5 * minute, 15)
        .park(30 * minute)
        .drive(5 * minute, 15)
        .silence(60 * minute)
        .drive(5 * minute, 15);
    const std::vector<trips::Trip> found = d.split();
    QCOMPARE(found.size(), size_t(3));
    places::PlaceGatherer gatherer;
    // The gatherer is told of the first fix, then of the trips in time order, then of the last
    // fix. Only after that are the places taken.
    gatherer.firstFix(d.fixes().front().stamp, d.fixes().front().latitude,
                      d.fixes().front().longitude);
    for (const trips::Trip& trip : found)
        gatherer.trip(trip);
    gatherer.finish(d.fixes().back().stamp);
    // The longest stand first: the hour without fixes, then the half hour
    // parked; the drives between them are kilometres long, so two places.
    const std::vector<places::Place> places = gatherer.take();
    QCOMPARE(places.size(), size_t(2));
    for (size_t i = 0; i < 2; ++i) {
        // Places come with the longest stand first, trips in time order, so the indices run
        // against each other: place 0 lies between trips 1 and 2, place 1 between trips 0 and 1.
        const trips::Trip& before = found[1 - i];
        const trips::Trip& after = found[2 - i];
        QCOMPARE(places[i].visits, qsizetype(1));
        // The last visit is dated by its beginning, the moment the earlier trip ended.
        QCOMPARE(places[i].lastVisit, before.end.stamp);
        QCOMPARE(places[i].spentMs, after.start.stamp - before.end.stamp);
        QCOMPARE(places[i].latitude, before.end.latitude);
        QCOMPARE(places[i].longitude, before.end.longitude);
    }
    QVERIFY(places[0].spentMs >= 60 * minute);
    // One minute is left for the trips around the parking to reach a little into it.
    QVERIFY(places[1].spentMs >= 29 * minute);
}

void TestTrips::texts()
{
    trips::Trip trip;
    trip.start = {utcStamp(2021, 11, 7, 21, 50, 5), 55.75, 37.62};
    trip.end = {utcStamp(2021, 11, 7, 23, 12, 40), 55.8, 37.7};
    // Set by hand and not derived from the moves below: 70 minutes moving within a trip of
    // 1:22:35.
    trip.movingMs = 70 * minute;
    // The two moves make 45 km, a top speed of 20 m/s = 72 km/h and an average of 15 m/s = 54
    // km/h.
    trip.figures.addMove(30000, 20);
    trip.figures.addMove(15000, 10);
    const QTimeZone moscow("Europe/Moscow");
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Moscow is three hours ahead of UTC, so the trip falls on the next day there. Seconds are cut
    // and not rounded: 23:12:40 becomes 23:12.
    QCOMPARE(trips::timeSpan(trip, moscow), QStringLiteral("00:50\u201302:12"));
    QCOMPARE(trips::timeSpan(trip, QTimeZone::utc()), QStringLiteral("21:50\u201323:12"));
    QCOMPARE(trips::durationText(trip.durationMs()), QStringLiteral("1:22:35"));
    // Here the duration is rounded to minutes: 1:22:35 becomes 1 h 23 min.
    QCOMPARE(trips::listEntry(trip, moscow, english, false),
             QStringLiteral("00:50\u201302:12, 45.0 km, 1 h 23 min"));
    QCOMPARE(trips::figuresText(trip, english),
             QStringLiteral("moving 1:10:00 of 1:22:35, max 72.00 km/h, average 54.00 km/h"));
    // The last argument puts the date in front. The German locale also changes the decimal sign of
    // the distance.
    QCOMPARE(trips::listEntry(trip, moscow, QLocale(QLocale::German), true),
             QStringLiteral("8 Nov., 00:50\u201302:12, 45,0 km, 1 h 23 min"));
    // The total adds the durations, not the moving times: twice 1:22:35 is 2:45:10.
    QCOMPARE(trips::textLines({trip, trip}, moscow),
             (QStringList{"2021-11-08 00:50:05 - 02:12:40  1:22:35  moving 1:10:00  45.00 km  max 72.00 km/h  "
                          "avg 54.00 km/h",
                          "2021-11-08 00:50:05 - 02:12:40  1:22:35  moving 1:10:00  45.00 km  max 72.00 km/h  "
                          "avg 54.00 km/h",
                          "Total: 2 trips, 90.00 km in 2:45:10"}));
    // A trip over midnight shows the day it ends.
    QCOMPARE(trips::textLines({trip}, QTimeZone("America/New_York")).first(),
             QStringLiteral("2021-11-07 16:50:05 - 18:12:40  1:22:35  moving 1:10:00  45.00 km  "
                            "max 72.00 km/h  "
                            "avg 54.00 km/h"));
    // 05:01 UTC is 00:01 in New York, five hours behind, so the trip now ends on the next day
    // there. The changed end stays for the CSV checks below, where it reads 08:01:00 in Moscow.
    trip.end.stamp = utcStamp(2021, 11, 8, 5, 1);
    QCOMPARE(trips::textLines({trip}, QTimeZone("America/New_York")).first(),
             QStringLiteral("2021-11-07 16:50:05 - 2021-11-08 00:01:00  7:10:55  moving 1:10:00  45.00 km  "
                            "max 72.00 km/h  avg 54.00 km/h"));
    // Without trips the total line is still written.
    QCOMPARE(trips::textLines({}, moscow), QStringList{"Total: 0 trips, 0.00 km in 0:00:00"});
    // With no names supplied the last four columns stay empty but keep their commas, so each row
    // has as many fields as the header. Lines end in CR LF, the last one too.
    QCOMPARE(trips::csvDocument({trip}, moscow),
             QByteArray("date,start time,end time,duration,distance km,max km/h,average km/h,"
                        "start latitude,start longitude,end latitude,end longitude,from,to,"
                        "from town,to town\r\n"
                        "2021-11-08,00:50:05,08:01:00,7:10:55,45.000,72.00,54.00,55.750000,"
                        "37.620000,55.800000,37.700000,,,,\r\n"));
    // The towns of the ends, as townName gives them.
    QCOMPARE(trips::csvDocument({trip}, moscow, {}, geo::Units::Kilometres,
                                [](const trips::Point& point) {
                                    // 55.78 lies between the start at 55.75 and the end at 55.8,
                                    // so each end gets its own name. The second name contains a
                                    // comma to show that town names are quoted as well. Splitting
                                    // at the line feed leaves the carriage return at the end of
                                    // the row.
                                    return point.latitude < 55.78 ? QStringLiteral("Moscow")
                                                                  : QStringLiteral("Mytishchi, RU");
                                })
                 .split('\n')[1],
             QByteArray("2021-11-08,00:50:05,08:01:00,7:10:55,45.000,72.00,54.00,55.750000,"
                        "37.620000,55.800000,37.700000,,,Moscow,\"Mytishchi, RU\"\r"));
}

void TestTrips::csvQuoting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("plain") << "12.5" << QByteArray("12.5");
    QTest::newRow("space") << "start time" << QByteArray("start time");
    QTest::newRow("comma") << "12,5" << QByteArray("\"12,5\"");
    // A quote inside the field is doubled and the whole field put in quotes. The space in the row
    // above needs neither.
    QTest::newRow("quote") << "say \"hi\"" << QByteArray("\"say \"\"hi\"\"\"");
    QTest::newRow("line break") << "a\r\nb" << QByteArray("\"a\r\nb\"");
    QTest::newRow("empty") << "" << QByteArray("");
}

// Tests a single field on its own, apart from the document that joins them.
void TestTrips::csvQuoting()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, field);
    QCOMPARE(trips::csvField(text), field);
}

QTEST_GUILESS_MAIN(TestTrips)
#include "test_trips.moc"

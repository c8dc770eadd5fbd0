// Places: a month of commuting in Berlin, across the change to summer time,
// gathered into a home, a work place and the others, named as the user
// names them.
#include "places/places.h"
#include "trips/trips.h"
#include "trips/tripstext.h"

#include "geo/distance.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

constexpr double metresPerDegree = 6371000.0 * M_PI / 180.0;

struct Spot {
    double latitude;
    double longitude;
};

const Spot home{52.5200, 13.4000};
const Spot work{52.5000, 13.3000}; // 7.3 km west-south-west
const Spot gym{52.4800, 13.4200};
const Spot market{52.5300, 13.4500};
const QTimeZone berlin("Europe/Berlin");

// March 2021 as the phone records it: a fix a second while the car drives
// and for five minutes after it parks (scattered round it, the speeds
// Doppler noise), then nothing until it drives again. Weekdays to work and
// back, the gym on Wednesday evenings, the market on Saturday mornings.
class Month {
public:
    Month()
    {
        for (QDate day(2021, 3, 1); day.month() == 3; day = day.addDays(1)) {
            if (day.dayOfWeek() <= 5) {
                drive(day, QTime(7, 30), home, work, 20);
                drive(day, QTime(17, 0), work, home, 20);
                if (day.dayOfWeek() == 3) {
                    drive(day, QTime(18, 30), home, gym, 10);
                    drive(day, QTime(20, 0), gym, home, 10);
                }
            } else if (day.dayOfWeek() == 6) {
                drive(day, QTime(10, 0), home, market, 12);
                drive(day, QTime(11, 0), market, home, 12);
            }
        }
    }
    const std::vector<store::TimedFix>& fixes() const { return fixes_; }

private:
    void drive(QDate day, QTime at, Spot from, Spot to, int minutes)
    {
        qint64 stamp = QDateTime(day, at, berlin).toMSecsSinceEpoch();
        const int seconds = minutes * 60;
        const double metres = geo::getDistance(from.latitude, from.longitude, to.latitude,
                                               to.longitude);
        for (int s = 1; s <= seconds; ++s) {
            const double f = double(s) / seconds;
            put(stamp += 1000, metres / seconds, from.latitude + f * (to.latitude - from.latitude),
                from.longitude + f * (to.longitude - from.longitude));
        }
        for (int s = 0; s < 300; ++s) {
            const double north = (random_.generateDouble() * 2 - 1) * 30;
            const double east = (random_.generateDouble() * 2 - 1) * 30;
            put(stamp += 1000, random_.generateDouble() * 0.6, to.latitude + north / metresPerDegree,
                to.longitude + east / (metresPerDegree * std::cos(to.latitude * M_PI / 180)));
        }
    }
    void put(qint64 stamp, double speed, double latitude, double longitude)
    {
        fixes_.push_back({stamp, latitude, longitude, speed, 40.0});
    }

    QRandomGenerator random_{20210301};
    std::vector<store::TimedFix> fixes_;
};

std::vector<places::Place> gathered(const Month& month)
{
    places::PlacesBuilder builder(berlin);
    builder.restart();
    for (const store::TimedFix& fix : month.fixes())
        builder.add(fix);
    builder.finish();
    return builder.take();
}

const places::Place* at(const std::vector<places::Place>& places, Spot spot)
{
    return places::placeAt(places, spot.latitude, spot.longitude);
}

} // namespace

class TestPlaces : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void homeWorkAndOthers();
    void nightsAcrossSummerTime();
    void givenNames_data();
    void givenNames();
    void namesSurviveReading();
    void theSplitsPlacesAreTheWalks();
    void tripsLogNamesPlaces();
    void texts();

private:
    Month month_;
    std::vector<places::Place> places_;
    QTemporaryDir dir_;
};

void TestPlaces::initTestCase()
{
    places_ = gathered(month_);
    places::namePlaces(places_, places::PlaceNames(dir_.filePath(QStringLiteral("none.ini"))));
}

void TestPlaces::homeWorkAndOthers()
{
    QCOMPARE(places_.size(), size_t(4));
    const places::Place* h = at(places_, home);
    const places::Place* w = at(places_, work);
    const places::Place* g = at(places_, gym);
    const places::Place* m = at(places_, market);
    QVERIFY(h && w && g && m);
    QCOMPARE(h->name, QStringLiteral("Home"));
    QCOMPARE(w->name, QStringLiteral("Work"));
    QCOMPARE(g->name, QString());
    QCOMPARE(m->name, QString());
    QVERIFY(!h->named && !w->named);
    // The middle of the stops, not one scattered fix of them.
    QVERIFY(geo::getDistance(h->latitude, h->longitude, home.latitude, home.longitude) < 15);
    // 23 weekdays, 5 Wednesdays, 4 Saturdays; home after every trip back
    // but the last, where the fixes end five minutes after arriving.
    QCOMPARE(w->visits, qsizetype(23));
    QCOMPARE(g->visits, qsizetype(5));
    QCOMPARE(m->visits, qsizetype(4));
    QCOMPARE(h->visits, qsizetype(23 + 5 + 4 - 1));
    // A working day at work: from the first fix standing, 07:50:01, to the
    // first fix of the drive home, 17:00:01; working hours from 08:00.
    QCOMPARE(w->spentMs, 23 * (9 * 3600 + 10 * 60) * qint64(1000));
    QCOMPARE(w->workdayMs, 23 * (9 * 3600 + 1) * qint64(1000));
    // The place of the most time first.
    QCOMPARE(places_.front().name, QStringLiteral("Home"));
    // The last visit: the arrival of the last stop there, in local time.
    QCOMPARE(QDateTime::fromMSecsSinceEpoch(w->lastVisit, berlin),
             QDateTime(QDate(2021, 3, 31), QTime(7, 50, 1), berlin));
}

void TestPlaces::nightsAcrossSummerTime()
{
    // Every night from the 2nd to the 31st at home, the one of 28 March
    // (four hours from midnight to five) included; none elsewhere.
    const places::Place* h = at(places_, home);
    QCOMPARE(h->nights, qsizetype(30));
    for (const places::Place& place : places_) {
        if (&place != h)
            QCOMPARE(place.nights, qsizetype(0));
    }
}

void TestPlaces::givenNames_data()
{
    QTest::addColumn<int>("spot"); // of spots(), or -1
    QTest::addColumn<double>("northM");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QStringList>("names"); // of home, work, gym, market
    QTest::newRow("none") << -1 << 0.0 << QString() << QStringList{"Home", "Work", "", ""};
    QTest::newRow("the gym") << 2 << 0.0 << "Gym" << QStringList{"Home", "Work", "Gym", ""};
    QTest::newRow("the gym, named 40 m off")
        << 2 << 40.0 << "Gym" << QStringList{"Home", "Work", "Gym", ""};
    QTest::newRow("home named") << 0 << 0.0 << "Flat" << QStringList{"Flat", "Work", "", ""};
    QTest::newRow("work corrected") << 3 << 0.0 << "Work" << QStringList{"Home", "", "", "Work"};
    // The place of the most working hours left is home's evenings.
    QTest::newRow("home corrected") << 1 << 0.0 << "home" << QStringList{"Work", "home", "", ""};
}

void TestPlaces::givenNames()
{
    QFETCH(int, spot);
    QFETCH(double, northM);
    QFETCH(QString, given);
    QFETCH(QStringList, names);
    const Spot spots[] = {home, work, gym, market};
    const QString file = dir_.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".ini");
    places::PlaceNames placeNames(file);
    if (spot >= 0)
        QVERIFY(placeNames.setName(spots[spot].latitude + northM / metresPerDegree,
                                   spots[spot].longitude, given));
    std::vector<places::Place> places = places_;
    places::namePlaces(places, placeNames);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(at(places, spots[i])->name, names[i]);
    if (spot >= 0)
        QVERIFY(at(places, spots[spot])->named);
}

void TestPlaces::namesSurviveReading()
{
    const QString file = dir_.filePath(QStringLiteral("config/drovanta/places.ini"));
    {
        places::PlaceNames names(file);
        QVERIFY(names.setName(gym.latitude, gym.longitude, QStringLiteral("Gym, \"north\"")));
        QVERIFY(names.setName(market.latitude, market.longitude, QStringLiteral("Market")));
    }
    // Read anew, and the fixes read anew.
    places::PlaceNames again(file);
    std::vector<places::Place> places = gathered(month_);
    places::namePlaces(places, again);
    QCOMPARE(at(places, gym)->name, QStringLiteral("Gym, \"north\""));
    QCOMPARE(at(places, market)->name, QStringLiteral("Market"));
    // Renamed near where it was named: one name, the new one.
    QVERIFY(again.setName(market.latitude + 30 / metresPerDegree, market.longitude,
                          QStringLiteral("Corner shop")));
    QCOMPARE(places::PlaceNames(file).nameAt(market.latitude, market.longitude),
             QStringLiteral("Corner shop"));
    // An empty name forgets it.
    QVERIFY(again.setName(market.latitude, market.longitude, QString()));
    QCOMPARE(places::PlaceNames(file).nameAt(market.latitude, market.longitude), QString());
    QCOMPARE(places::PlaceNames(file).nameAt(gym.latitude, gym.longitude),
             QStringLiteral("Gym, \"north\""));
    // Far from any name: none.
    QCOMPARE(again.nameAt(home.latitude, home.longitude), QString());
}

void TestPlaces::theSplitsPlacesAreTheWalks()
{
    // The trips' own split gathers the same places as a walk of their own.
    places::PlaceGatherer gatherer(berlin);
    trips::RangeSplitter splitter;
    splitter.listen(&gatherer);
    splitter.restart();
    for (const store::TimedFix& fix : month_.fixes())
        splitter.add(fix);
    splitter.finish();
    const std::vector<places::Place> shared = gatherer.take();
    const std::vector<places::Place> own = gathered(month_);
    QCOMPARE(shared.size(), own.size());
    for (size_t i = 0; i < own.size(); ++i) {
        QCOMPARE(shared[i].latitude, own[i].latitude);
        QCOMPARE(shared[i].visits, own[i].visits);
        QCOMPARE(shared[i].spentMs, own[i].spentMs);
        QCOMPARE(shared[i].nights, own[i].nights);
    }
    QCOMPARE(splitter.take().trips.size(), size_t(2 * 23 + 2 * 5 + 2 * 4));
}

void TestPlaces::tripsLogNamesPlaces()
{
    trips::RangeSplitter splitter;
    splitter.restart();
    for (const store::TimedFix& fix : month_.fixes())
        splitter.add(fix);
    splitter.finish();
    const std::vector<trips::Trip> found = splitter.take().trips;
    const QList<QByteArray> lines = trips::csvDocument(found, berlin, places::placeNames(places_)).split('\n');
    QVERIFY(lines[0].endsWith(",from,to\r"));
    QVERIFY2(lines[1].startsWith("2021-03-01,07:30:") && lines[1].endsWith(",Home,Work\r"),
             lines[1].constData());
    QVERIFY2(lines[2].endsWith(",Work,Home\r"), lines[2].constData());
    // Wednesday evening: to the gym, a place without a name, and back.
    QVERIFY2(lines[7].startsWith("2021-03-03,18:30:") && lines[7].endsWith(",Home,\r"),
             lines[7].constData());
    QVERIFY2(lines[8].endsWith(",,Home\r"), lines[8].constData());
}

void TestPlaces::texts()
{
    places::Place place;
    place.latitude = 52.52;
    place.longitude = 13.405;
    place.visits = 31;
    place.spentMs = (412 * 3600 + 33 * 60 + 10) * qint64(1000);
    place.lastVisit = QDateTime(QDate(2021, 6, 30), QTime(18, 5, 40), berlin).toMSecsSinceEpoch();
    place.name = QStringLiteral("Home");
    places::Place other = place;
    other.name = QStringLiteral("Aunt Ann, \"the farm\"");
    other.visits = 1;
    places::Place unnamed = place;
    unnamed.name.clear();
    QCOMPARE(places::placesTextLines({place, unnamed}, berlin),
             (QStringList{"Home  52.520000, 13.405000  31 visits  412:33:10 spent  last visit "
                          "2021-06-30 18:05",
                          "-  52.520000, 13.405000  31 visits  412:33:10 spent  last visit "
                          "2021-06-30 18:05"}));
    QCOMPARE(places::placesTextLines({other}, QTimeZone::utc()).first(),
             QStringLiteral("Aunt Ann, \"the farm\"  52.520000, 13.405000  1 visit  412:33:10 "
                            "spent  last visit 2021-06-30 16:05"));
    QCOMPARE(places::placesCsv({place, other, unnamed}, berlin),
             QByteArray("name,latitude,longitude,visits,time spent,last visit\r\n"
                        "Home,52.520000,13.405000,31,412:33:10,2021-06-30 18:05\r\n"
                        "\"Aunt Ann, \"\"the farm\"\"\",52.520000,13.405000,1,412:33:10,"
                        "2021-06-30 18:05\r\n"
                        ",52.520000,13.405000,31,412:33:10,2021-06-30 18:05\r\n"));
}

QTEST_GUILESS_MAIN(TestPlaces)
#include "test_places.moc"

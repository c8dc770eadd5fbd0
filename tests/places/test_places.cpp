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

Q_DECLARE_METATYPE(places::By)
Q_DECLARE_METATYPE(std::vector<places::Stay>)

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
    void keptStopsGiveTheWalksPlaces_data();
    void keptStopsGiveTheWalksPlaces();
    void tripsLogNamesPlaces();
    void texts();
    void timeByPeriod_data();
    void timeByPeriod();
    void gatheredVisitsAddUp();
    void periodTexts();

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

void TestPlaces::keptStopsGiveTheWalksPlaces_data()
{
    QTest::addColumn<QList<QDateTime>>("splits");
    QTest::newRow("one file") << QList<QDateTime>{};
    // Files of a year ending while the car stands: it stands once, from its
    // arrival in one file to its departure in the next.
    QTest::newRow("split while parked at night")
        << QList<QDateTime>{QDateTime(QDate(2021, 3, 10), QTime(2, 0), berlin)};
    QTest::newRow("split at work and at home")
        << QList<QDateTime>{QDateTime(QDate(2021, 3, 16), QTime(12, 0), berlin),
                            QDateTime(QDate(2021, 3, 27), QTime(0, 0), berlin)};
}

void TestPlaces::keptStopsGiveTheWalksPlaces()
{
    // The places of the history map's kept stops, made file by file, are
    // those of one walk over every fix.
    QFETCH(QList<QDateTime>, splits);
    historymap::HistoryMap map;
    const std::vector<store::TimedFix>& fixes = month_.fixes();
    auto from = fixes.begin();
    for (int i = 0; i <= splits.size(); ++i) {
        const auto to = i < splits.size()
                            ? std::lower_bound(from, fixes.end(), splits[i].toMSecsSinceEpoch(),
                                               [](const store::TimedFix& fix, qint64 stamp) {
                                                   return fix.stamp < stamp;
                                               })
                            : fixes.end();
        historymap::FileMapBuilder builder;
        builder.restart();
        for (auto fix = from; fix != to; ++fix)
            builder.add(*fix);
        builder.finish();
        map.files.push_back(std::make_shared<const historymap::FileMap>(builder.take()));
        from = to;
    }
    const std::vector<places::Place> kept = places::placesOf(map, berlin);
    const std::vector<places::Place> walked = gathered(month_);
    QCOMPARE(kept.size(), walked.size());
    for (size_t i = 0; i < walked.size(); ++i) {
        QCOMPARE(kept[i].latitude, walked[i].latitude);
        QCOMPARE(kept[i].longitude, walked[i].longitude);
        QCOMPARE(kept[i].visits, walked[i].visits);
        QCOMPARE(kept[i].spentMs, walked[i].spentMs);
        QCOMPARE(kept[i].nights, walked[i].nights);
        QCOMPARE(kept[i].workdayMs, walked[i].workdayMs);
    }
}

void TestPlaces::tripsLogNamesPlaces()
{
    trips::RangeSplitter splitter;
    splitter.restart();
    for (const store::TimedFix& fix : month_.fixes())
        splitter.add(fix);
    splitter.finish();
    const std::vector<trips::Trip> found = splitter.take().trips;
    const QList<QByteArray> lines =
        trips::csvDocument(found, berlin, places::placeNames(places_), geo::Units::Kilometres,
                           places::townNames(places_))
            .split('\n');
    QVERIFY(lines[0].endsWith(",from,to,from town,to town\r"));
    QVERIFY2(lines[1].startsWith("2021-03-01,07:30:")
                 && lines[1].endsWith(",Home,Work,Berlin,Berlin\r"),
             lines[1].constData());
    QVERIFY2(lines[2].endsWith(",Work,Home,Berlin,Berlin\r"), lines[2].constData());
    // Wednesday evening: to the gym, a place without a name, and back.
    QVERIFY2(lines[7].startsWith("2021-03-03,18:30:") && lines[7].endsWith(",Home,,Berlin,Berlin\r"),
             lines[7].constData());
    QVERIFY2(lines[8].endsWith(",,Home,Berlin,Berlin\r"), lines[8].constData());
    // Without towns to name, their columns stay empty.
    const QByteArray withoutTowns =
        trips::csvDocument(found, berlin, places::placeNames(places_)).split('\n')[1];
    QVERIFY2(withoutTowns.endsWith(",Home,Work,,\r"), withoutTowns.constData());

    // A town abroad, from where most of the time was spent, says its
    // country; a point far from any town has none.
    std::vector<places::Place> travels(2);
    travels[0].latitude = 52.52;
    travels[0].longitude = 13.405;
    travels[0].spentMs = 100;
    travels[1].latitude = 47.8;
    travels[1].longitude = 13.04;
    travels[1].spentMs = 99;
    QCOMPARE(places::homeCountry(travels), QStringLiteral("DE"));
    const trips::PointName town = places::townNames(travels);
    QCOMPARE(town(trips::Point{0, 52.52, 13.405}), QStringLiteral("Berlin"));
    QCOMPARE(town(trips::Point{0, 47.8, 13.04}), QStringLiteral("Salzburg, AT"));
    QCOMPARE(town(trips::Point{0, 0, -30}), QString());
    travels[1].spentMs = 101;
    QCOMPARE(places::townNames(travels)(trips::Point{0, 52.52, 13.405}),
             QStringLiteral("Berlin, DE"));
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
    places::Place atSea = unnamed;
    atSea.latitude = 0;
    atSea.longitude = -30;
    QCOMPARE(places::placesCsv({place, other, unnamed, atSea}, berlin),
             QByteArray("name,latitude,longitude,visits,time spent,last visit,town,country\r\n"
                        "Home,52.520000,13.405000,31,412:33:10,2021-06-30 18:05,Berlin,DE\r\n"
                        "\"Aunt Ann, \"\"the farm\"\"\",52.520000,13.405000,1,412:33:10,"
                        "2021-06-30 18:05,Berlin,DE\r\n"
                        ",52.520000,13.405000,31,412:33:10,2021-06-30 18:05,Berlin,DE\r\n"
                        ",0.000000,-30.000000,31,412:33:10,2021-06-30 18:05,,\r\n"));
}

namespace {

// A stay from and to local times in Berlin.
places::Stay stay(QDate fromDay, QTime from, QDate toDay, QTime to)
{
    return {QDateTime(fromDay, from, berlin).toMSecsSinceEpoch(),
            QDateTime(toDay, to, berlin).toMSecsSinceEpoch()};
}

places::Place placeOf(const std::vector<places::Stay>& stays)
{
    places::Place place;
    place.stays = stays;
    place.visits = qsizetype(stays.size());
    for (const places::Stay& s : stays)
        place.spentMs += s.departure - s.arrival;
    return place;
}

} // namespace

void TestPlaces::timeByPeriod_data()
{
    QTest::addColumn<std::vector<places::Stay>>("stays");
    QTest::addColumn<places::By>("by");
    QTest::addColumn<QStringList>("periods"); // "period time spent visits"
    using places::By;
    // Saturday evening to Monday morning over the change to summer time
    // (Sunday 28 March, 02:00 -> 03:00): the week ends at Monday's
    // midnight, 27 hours after Saturday's 20:00.
    const std::vector<places::Stay> spring{
        stay(QDate(2021, 3, 27), QTime(20, 0), QDate(2021, 3, 29), QTime(8, 0))};
    QTest::newRow("summer time, by week")
        << spring << By::Week << QStringList{"2021-W12 27:00:00 1", "2021-W13 8:00:00 1"};
    QTest::newRow("summer time, by month") << spring << By::Month
                                           << QStringList{"2021-03 35:00:00 1"};
    // Over the change back (Sunday 31 October, 03:00 -> 02:00), which is
    // also a month's and a week's last day.
    const std::vector<places::Stay> autumn{
        stay(QDate(2021, 10, 30), QTime(12, 0), QDate(2021, 11, 1), QTime(6, 0))};
    QTest::newRow("winter time, by week")
        << autumn << By::Week << QStringList{"2021-W43 37:00:00 1", "2021-W44 6:00:00 1"};
    QTest::newRow("winter time, by month")
        << autumn << By::Month << QStringList{"2021-10 37:00:00 1", "2021-11 6:00:00 1"};
    QTest::newRow("winter time, by year") << autumn << By::Year
                                          << QStringList{"2021 43:00:00 1"};
    // Thursday 31 December 2020 to Monday 4 January 2021: the last days of
    // 2020's week 53 are in 2021.
    const std::vector<places::Stay> newYear{
        stay(QDate(2020, 12, 31), QTime(18, 0), QDate(2021, 1, 4), QTime(9, 0))};
    QTest::newRow("new year, by week")
        << newYear << By::Week << QStringList{"2020-W53 78:00:00 1", "2021-W01 9:00:00 1"};
    QTest::newRow("new year, by month")
        << newYear << By::Month << QStringList{"2020-12 6:00:00 1", "2021-01 81:00:00 1"};
    QTest::newRow("new year, by year")
        << newYear << By::Year << QStringList{"2020 6:00:00 1", "2021 81:00:00 1"};
    // Sunday night to Monday: split at midnight; a stay that ends at the
    // week's midnight leaves the next week without a row.
    QTest::newRow("a week's midnight")
        << std::vector<places::Stay>{
               stay(QDate(2021, 3, 7), QTime(23, 30), QDate(2021, 3, 8), QTime(0, 45)),
               stay(QDate(2021, 3, 14), QTime(22, 0), QDate(2021, 3, 15), QTime(0, 0))}
        << By::Week << QStringList{"2021-W09 0:30:00 1", "2021-W10 2:45:00 2"};
    QTest::newRow("visits of one week together")
        << std::vector<places::Stay>{
               stay(QDate(2021, 3, 1), QTime(8, 0), QDate(2021, 3, 1), QTime(17, 0)),
               stay(QDate(2021, 3, 2), QTime(8, 0), QDate(2021, 3, 2), QTime(17, 30)),
               stay(QDate(2021, 3, 8), QTime(8, 0), QDate(2021, 3, 8), QTime(12, 0))}
        << By::Week << QStringList{"2021-W09 18:30:00 2", "2021-W10 4:00:00 1"};
}

void TestPlaces::timeByPeriod()
{
    QFETCH(std::vector<places::Stay>, stays);
    QFETCH(places::By, by);
    QFETCH(QStringList, periods);
    const std::vector<places::Place> places{placeOf(stays)};
    const std::vector<places::PeriodTime> times = places::timeByPeriod(places, by, berlin);
    QStringList found;
    qint64 sum = 0;
    for (const places::PeriodTime& time : times) {
        QCOMPARE(time.place, size_t(0));
        QCOMPARE(places::periodStart(time.first, by), time.first);
        found << QStringLiteral("%1 %2 %3")
                     .arg(places::periodName(time.first, by), trips::durationText(time.spentMs))
                     .arg(time.visits);
        sum += time.spentMs;
    }
    QCOMPARE(found, periods);
    QCOMPARE(sum, places.front().spentMs);
}

void TestPlaces::gatheredVisitsAddUp()
{
    // The month's places by each period: a visit is its arrival to its
    // departure, and the periods hold all of them.
    for (const places::Place& place : places_) {
        QCOMPARE(qsizetype(place.stays.size()), place.visits);
        QCOMPARE(place.stays.back().arrival, place.lastVisit);
        qint64 stays = 0;
        for (const places::Stay& s : place.stays)
            stays += s.departure - s.arrival;
        QCOMPARE(stays, place.spentMs);
    }
    // Work: 9:10 each weekday; March 2021 starts on a Monday, ends on a
    // Wednesday.
    const size_t workIndex = size_t(at(places_, work) - places_.data());
    for (const places::By by : {places::By::Week, places::By::Month, places::By::Year}) {
        std::vector<qint64> sums(places_.size());
        QStringList workWeeks;
        for (const places::PeriodTime& time : places::timeByPeriod(places_, by, berlin)) {
            sums[time.place] += time.spentMs;
            if (time.place == workIndex && by == places::By::Week)
                workWeeks << places::periodName(time.first, by) + QLatin1Char(' ')
                                 + trips::durationText(time.spentMs);
        }
        for (size_t i = 0; i < places_.size(); ++i)
            QCOMPARE(sums[i], places_[i].spentMs);
        if (by == places::By::Week)
            QCOMPARE(workWeeks, (QStringList{"2021-W09 45:50:00", "2021-W10 45:50:00",
                                             "2021-W11 45:50:00", "2021-W12 45:50:00",
                                             "2021-W13 27:30:00"}));
    }
}

void TestPlaces::periodTexts()
{
    places::Place home = placeOf(
        {stay(QDate(2021, 3, 6), QTime(20, 0), QDate(2021, 3, 8), QTime(7, 0))});
    home.latitude = 52.52;
    home.longitude = 13.405;
    home.name = QStringLiteral("Home");
    places::Place shop =
        placeOf({stay(QDate(2021, 3, 6), QTime(10, 0), QDate(2021, 3, 6), QTime(11, 0)),
                 stay(QDate(2021, 3, 13), QTime(10, 0), QDate(2021, 3, 13), QTime(10, 30))});
    shop.latitude = 52.53;
    shop.longitude = 13.45;
    shop.name = QStringLiteral("Shop, \"corner\"");
    places::Place unnamed = placeOf(
        {stay(QDate(2021, 3, 8), QTime(8, 0), QDate(2021, 3, 8), QTime(17, 0))});
    unnamed.latitude = 52.5;
    unnamed.longitude = 13.3;
    // In each week the places in the order of the list.
    const std::vector<places::Place> places{home, shop, unnamed};
    const std::vector<places::PeriodTime> times =
        places::timeByPeriod(places, places::By::Week, berlin);
    QCOMPARE(places::periodTextLines(places, times, places::By::Week),
             (QStringList{
                 "2021-W09  Home  52.520000, 13.405000  1 visit  28:00:00 spent",
                 "2021-W09  Shop, \"corner\"  52.530000, 13.450000  1 visit  1:00:00 spent",
                 "2021-W10  Home  52.520000, 13.405000  1 visit  7:00:00 spent",
                 "2021-W10  Shop, \"corner\"  52.530000, 13.450000  1 visit  0:30:00 spent",
                 "2021-W10  -  52.500000, 13.300000  1 visit  9:00:00 spent"}));
    QCOMPARE(places::periodCsv(places, places::timeByPeriod(places, places::By::Month, berlin),
                               places::By::Month),
             QByteArray("period,name,latitude,longitude,visits,time spent\r\n"
                        "2021-03,Home,52.520000,13.405000,1,35:00:00\r\n"
                        "2021-03,\"Shop, \"\"corner\"\"\",52.530000,13.450000,2,1:30:00\r\n"
                        "2021-03,,52.500000,13.300000,1,9:00:00\r\n"));
    QVERIFY(places::byNamed(QStringLiteral("month")) == places::By::Month);
    QVERIFY(!places::byNamed(QStringLiteral("day")));
}

QTEST_GUILESS_MAIN(TestPlaces)
#include "test_places.moc"

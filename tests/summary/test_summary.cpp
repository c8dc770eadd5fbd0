#include "map/range.h"
#include "store/history.h"
#include "store/indexcache.h"
#include "summary/daycache.h"
#include "summary/summary.h"
#include "trips/trips.h"

#include "yearfiles.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using testsupport::HistoryFix;

namespace {

qint64 utc(int y, int m, int d, int h, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone::utc()).toMSecsSinceEpoch();
}

// A drive of n minutes from start, a fix every 10 s at 15 m/s, 150 m apart
// northwards: 1.5 km a minute.
void drive(std::vector<HistoryFix>& fixes, qint64 start, int minutes, double latitude = 52.0)
{
    const int count = minutes * 6 + 1;
    for (int k = 0; k < count; ++k)
        fixes.push_back({start + k * 10000, 15.0, latitude + k * 150.0 / 111195.0, 13.0});
}

// The figures of two lists of days, field by field.
bool sameDays(const std::vector<summary::Day>& a, const std::vector<summary::Day>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const summary::Day& x, const summary::Day& y) {
                          return x.day == y.day && x.fixes == y.fixes
                                 && x.distanceM == y.distanceM && x.topSpeedMS == y.topSpeedMS
                                 && x.trips == y.trips && x.drivingMs == y.drivingMs
                                 && x.longestTripM == y.longestTripM;
                      });
}

} // namespace

class TestSummary : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }
    void totalsAddUp_data();
    void totalsAddUp();
    void drivenDistanceIsTheTrips_data();
    void drivenDistanceIsTheTrips();
    void strayFixAddsItsMonthOnly();
    void missingYearHasNoRow();
    void csv();
    void keptDays_data();
    void keptDays();

private:
    QTemporaryDir dir_;
};

void TestSummary::totalsAddUp_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("UTC") << QByteArray("UTC");
    // 28 March 2021 has 23 hours there, 31 October 25.
    QTest::newRow("Berlin") << QByteArray("Europe/Berlin");
}

// The distance of the trips of day, as the trips list and its CSV give them.
double tripsOfDay(const store::Source& source, QDate day, const QTimeZone& zone)
{
    double sum = 0;
    for (const trips::Trip& trip : trips::splitRange(source, store::dayRange(day, zone), {}).trips)
        sum += trip.figures.distance();
    return sum;
}

// A folder of two year files: a drive across New Year's Eve, drives around
// the clock changes. A year is the sum of its months and of its days; a day
// is the distance of its trips, never more than the map's line of it.
void TestSummary::totalsAddUp()
{
    QFETCH(QByteArray, zone);
    const QTimeZone tz(zone);
    const QString folder = dir_.filePath(QString::fromLatin1(zone).replace('/', '-'));
    QVERIFY(QDir().mkpath(folder));
    std::vector<HistoryFix> fixes;
    drive(fixes, utc(2020, 12, 31, 23, 40), 40); // across midnight UTC
    drive(fixes, utc(2021, 3, 27, 22, 30), 20);
    drive(fixes, utc(2021, 3, 28, 1, 50), 20); // across the change in Berlin
    drive(fixes, utc(2021, 3, 28, 9), 30);
    drive(fixes, utc(2021, 3, 28, 17), 10);
    drive(fixes, utc(2021, 10, 31, 0, 30), 45);
    testsupport::writeYearFiles(folder, fixes);

    store::History history;
    history.open(folder);
    const std::vector<summary::Day> days = summary::daysOf(history.source(), tz);
    QVERIFY(!days.empty());
    QCOMPARE(days.front().day, store::stampDay(fixes.front().stamp, tz));
    QCOMPARE(days.back().day, store::stampDay(fixes.back().stamp, tz));

    double sum = 0;
    qint64 fixCount = 0;
    for (const summary::Day& day : days) {
        sum += day.distanceM;
        fixCount += day.fixes;
        const std::optional<map::Drawing> alone =
            map::drawRange(history.source(), store::dayRange(day.day, tz), {}, {}, {});
        QCOMPARE(day.fixes > 0, alone.has_value());
        QCOMPARE(day.distanceM, tripsOfDay(history.source(), day.day, tz));
        if (alone)
            QVERIFY(day.distanceM <= alone->stats.totalDistance + 1e-6);
        QVERIFY2(day.longestTripM <= day.distanceM + 1e-6, qPrintable(day.day.toString()));
    }
    QCOMPARE(fixCount, qint64(fixes.size()));
    for (const summary::By by : {summary::By::Year, summary::By::Month, summary::By::Day}) {
        double total = 0;
        int trips = 0;
        for (const summary::Period& period : summary::addUp(days, by)) {
            total += period.distanceM;
            trips += period.trips;
        }
        QVERIFY(qAbs(total - sum) < 1e-6);
        // The New Year's drive is a trip of each of its days in UTC.
        QCOMPARE(trips, zone == "UTC" ? 7 : 6);
    }
    const std::vector<summary::Period> years = summary::addUp(days, summary::By::Year);
    // 23:40 UTC on New Year's Eve is already 2021 in Berlin.
    QCOMPARE(int(years.size()), zone == "UTC" ? 2 : 1);
    QCOMPARE(years[0].name(), zone == "UTC" ? QStringLiteral("2020") : QStringLiteral("2021"));
    // Only the months that hold fixes: December (in UTC), January, March
    // and October.
    const std::vector<summary::Period> months = summary::addUp(days, summary::By::Month);
    QCOMPARE(months.back().name(), QStringLiteral("2021-10"));
    QStringList names;
    for (const summary::Period& month : months)
        names << month.name();
    QCOMPARE(names.join(' '), zone == "UTC" ? QStringLiteral("2020-12 2021-01 2021-03 2021-10")
                                            : QStringLiteral("2021-01 2021-03 2021-10"));
    // Every day of those months from the first fix to the last, the empty
    // ones with zeros.
    const std::vector<summary::Period> daily = summary::addUp(days, summary::By::Day);
    QCOMPARE(int(daily.size()), zone == "UTC" ? 1 + 31 + 31 + 31 : 31 + 31 + 31);
    // The day of the clock change holds every drive of it, whole.
    for (const summary::Day& day : days) {
        if (day.day == QDate(2021, 3, 28))
            QCOMPARE(day.trips, 3);
    }
}

void TestSummary::drivenDistanceIsTheTrips_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("trips");
    QTest::newRow("parked between drives") << "parked" << 2;
    QTest::newRow("a jam") << "jam" << 1;
    QTest::newRow("across midnight") << "midnight" << 2;
    QTest::newRow("a glitch in a drive") << "glitch" << 1;
    QTest::newRow("parked all day") << "no trip" << 0;
}

// The summary answers "how far did I drive": the sum of the trips, as the
// trips CSV gives them, never the scatter of a parked phone.
void TestSummary::drivenDistanceIsTheTrips()
{
    QFETCH(QString, kind);
    QFETCH(int, trips);
    std::vector<HistoryFix> fixes;
    // Four hours of a parked phone: its positions scatter some 10 m around
    // the car, a fix every 30 s.
    const auto parked = [&](qint64 start, double latitude) {
        for (int k = 0; k < 4 * 120; ++k) {
            const double east = (k % 2 ? 10.0 : -10.0) / 68000.0;
            const double north = (k % 3 - 1) * 8.0 / 111195.0;
            fixes.push_back({start + k * 30000, 0.0, latitude + north, 13.0 + east});
        }
    };
    const double afterDrive = 52.0 + 20 * 6 * 150.0 / 111195.0;
    if (kind == "parked") {
        drive(fixes, utc(2021, 5, 3, 7), 20);
        parked(utc(2021, 5, 3, 7, 30), afterDrive);
        drive(fixes, utc(2021, 5, 3, 12), 20, afterDrive);
    } else if (kind == "jam") {
        // Walking pace for half an hour, a fix every 10 s.
        for (int k = 0; k < 180; ++k)
            fixes.push_back({utc(2021, 5, 3, 8) + k * 10000, 1.2, 52.0 + k * 12.0 / 111195.0, 13.0});
    } else if (kind == "midnight") {
        drive(fixes, utc(2021, 5, 3, 23, 40), 40);
    } else if (kind == "glitch") {
        drive(fixes, utc(2021, 5, 3, 8), 20);
        // One fix far off the track and back: a receiver that lost the car.
        fixes[60].latitude += 0.5;
    } else {
        parked(utc(2021, 5, 3, 9), 52.0);
    }
    const QString folder = dir_.filePath(QStringLiteral("driven-") + kind);
    QVERIFY(QDir().mkpath(folder));
    testsupport::writeYearFiles(folder, fixes);
    store::History history;
    history.open(folder);
    const std::vector<summary::Day> days = summary::daysOf(history.source(), QTimeZone::utc());
    int found = 0;
    for (const summary::Day& day : days) {
        QCOMPARE(day.distanceM, tripsOfDay(history.source(), day.day, QTimeZone::utc()));
        found += day.trips;
    }
    QCOMPARE(found, trips);
    if (kind == "parked" || kind == "no trip") {
        // The line drawn holds the scatter; what was driven does not.
        const std::optional<map::Drawing> line = map::drawRange(
            history.source(), store::dayRange(QDate(2021, 5, 3)), {}, {}, {});
        QVERIFY(line);
        const double driven = kind == "parked" ? 2 * 20 * 6 * 150.0 : 0.0;
        QVERIFY2(qAbs(days.front().distanceM - driven) < 200,
                 qPrintable(QString::number(days.front().distanceM)));
        QVERIFY(line->stats.totalDistance > driven + 5000);
    }
}

// A phone whose clock was reset writes a fix of 31 December 1969: the
// summary lists that month, not the fifty years up to the real fixes.
void TestSummary::strayFixAddsItsMonthOnly()
{
    std::vector<HistoryFix> fixes;
    fixes.push_back({-60000, 0.0, 52.0, 13.0});
    drive(fixes, utc(2020, 6, 1, 8), 10);
    drive(fixes, utc(2021, 2, 10, 8), 10);
    const QString folder = dir_.filePath(QStringLiteral("stray"));
    QVERIFY(QDir().mkpath(folder));
    testsupport::writeYearFiles(folder, fixes);
    store::History history;
    history.open(folder);
    const std::vector<summary::Day> days = summary::daysOf(history.source(), QTimeZone::utc());
    const auto names = [&](summary::By by) {
        QStringList list;
        for (const summary::Period& period : summary::addUp(days, by))
            list << period.name();
        return list;
    };
    QCOMPARE(names(summary::By::Year).join(' '), QStringLiteral("1969 2020 2021"));
    QCOMPARE(names(summary::By::Month).join(' '), QStringLiteral("1969-12 2020-06 2021-02"));
    // 31 December 1969, June 2020 from the 1st, February 2021 up to the 10th.
    QCOMPARE(names(summary::By::Day).size(), 1 + 30 + 10);
    QCOMPARE(int(summary::inMonthsWithFixes(days).size()), 1 + 30 + 10);
}

// A folder of the years 2019 and 2021, the file of 2020 missing: no row of
// 2020, nor of its months.
void TestSummary::missingYearHasNoRow()
{
    std::vector<HistoryFix> fixes;
    drive(fixes, utc(2019, 7, 1, 8), 10);
    drive(fixes, utc(2021, 7, 1, 8), 10);
    const QString folder = dir_.filePath(QStringLiteral("missing-year"));
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(testsupport::writeYearFiles(folder, fixes).size(), 2);
    store::History history;
    history.open(folder);
    const std::vector<summary::Day> days = summary::daysOf(history.source(), QTimeZone::utc());
    QStringList years, months;
    for (const summary::Period& period : summary::addUp(days, summary::By::Year))
        years << period.name();
    for (const summary::Period& period : summary::addUp(days, summary::By::Month))
        months << period.name();
    QCOMPARE(years.join(' '), QStringLiteral("2019 2021"));
    QCOMPARE(months.join(' '), QStringLiteral("2019-07 2021-07"));
}

void TestSummary::csv()
{
    summary::Period month;
    month.by = summary::By::Month;
    month.first = QDate(2021, 3, 1);
    month.distanceM = 12345.6789;
    month.drivingMs = (25 * 3600 + 61) * 1000;
    month.daysDriven = 3;
    month.trips = 4;
    month.longestTripM = 4000;
    month.topSpeedMS = 30;
    QCOMPARE(summary::csvDocument({month}, summary::By::Month),
             QByteArray("month,distance km,driving time,days driven,trips,longest trip km,"
                        "top speed km/h\r\n"
                        "2021-03,12.346,25:01:01,3,4,4.000,108.00\r\n"));
    QCOMPARE(summary::periodColumn(summary::By::Day), QStringLiteral("date"));
    QCOMPARE(summary::periodColumn(summary::By::Year), QStringLiteral("year"));
}

void TestSummary::keptDays_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("file, UTC") << false << QByteArray("UTC");
    QTest::newRow("file, Berlin") << false << QByteArray("Europe/Berlin");
    QTest::newRow("folder, UTC") << true << QByteArray("UTC");
    // New Year in Berlin is an hour before the UTC files change: a day of two files.
    QTest::newRow("folder, Berlin") << true << QByteArray("Europe/Berlin");
}

// The figures of each day kept in the cache give the summary the walk of
// everything gives: written cold, read warm, a file that grew read for its
// new days only, and entries that cannot be trusted (cut short, of an index
// built anew, of another zone) read anew.
void TestSummary::keptDays()
{
    QFETCH(bool, folder);
    QFETCH(QByteArray, zone);
    const QTimeZone tz(zone);
    const QString root = dir_.filePath(QStringLiteral("kept-%1-%2")
                                           .arg(folder)
                                           .arg(QString::fromLatin1(zone).replace('/', '-')));
    const QString cache = root + QStringLiteral("/cache");
    const QString tracks = root + QStringLiteral("/tracks");
    QVERIFY(QDir().mkpath(tracks));
    std::vector<HistoryFix> fixes = testsupport::yearsOfDriving(2020, 2021);
    drive(fixes, utc(2021, 12, 30, 22, 50), 20); // across midnight in Berlin
    std::sort(fixes.begin(), fixes.end(),
              [](const HistoryFix& a, const HistoryFix& b) { return a.stamp < b.stamp; });
    const QString last = testsupport::writeHistory(tracks, fixes, folder);
    const QString opened = folder ? tracks : last;

    store::IndexCache::setFolder(cache);
    const auto cleanup = qScopeGuard([] { store::IndexCache::setFolder({}); });
    QStringList lines;
    const geo::Log log = [&lines](const QString& line) { lines << line; };
    const auto summaryNow = [&](const QString& expectedLine) {
        store::History history;
        history.open(opened);
        lines.clear();
        const std::vector<summary::Day> kept = summary::cachedDaysOf(history.source(), tz, log);
        const std::vector<summary::Day> walked = summary::daysOf(history.source(), tz);
        QVERIFY(!walked.empty());
        QVERIFY2(sameDays(kept, walked), qPrintable(expectedLine));
        const QStringList said = lines.filter(QStringLiteral("Days of the summary"));
        QCOMPARE(said.size(), 1);
        QVERIFY2(QRegularExpression(expectedLine).match(said.front()).hasMatch(),
                 qPrintable(said.front()));
    };

    summaryNow(QStringLiteral(": 0 from the cache, [1-9]\\d* read"));
    // A day held by two files is read every time.
    const QString twoFileDays = folder && zone != "UTC" ? QStringLiteral("[1-9]") : QStringLiteral("0");
    summaryNow(QStringLiteral(": [1-9]\\d* from the cache, %1 read").arg(twoFileDays));

    // A day more, as the phone adds it: the new day and the one before are read.
    std::vector<HistoryFix> more;
    drive(more, utc(2022, 1, 2, 9), 30, 53.0);
    testsupport::append(last, more);
    summaryNow(QStringLiteral(": [1-9]\\d* from the cache, [1-9] read"));

    const QStringList entries =
        QDir(cache).entryList({QStringLiteral("*.days-*")}, QDir::Files);
    QCOMPARE(entries.size(), folder ? 2 : 1);
    // Cut short: read anew, and kept again.
    for (const QString& entry : entries)
        QVERIFY(QFile::resize(cache + QLatin1Char('/') + entry, 40));
    summaryNow(QStringLiteral(": 0 from the cache"));
    QVERIFY(lines.filter(QStringLiteral("the figures kept are not used (the entry is")).size() > 0);
    summaryNow(QStringLiteral(": [1-9]\\d* from the cache"));
    // The day indexes built anew: a new generation, and nothing kept holds.
    for (const QString& entry : QDir(cache).entryList({QStringLiteral("*.dayindex")}, QDir::Files))
        QVERIFY(QFile::remove(cache + QLatin1Char('/') + entry));
    summaryNow(QStringLiteral(": 0 from the cache"));
    QVERIFY(!lines.filter(QStringLiteral("the day index was built anew since")).isEmpty());
}

QTEST_GUILESS_MAIN(TestSummary)
#include "test_summary.moc"

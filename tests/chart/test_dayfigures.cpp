#include "chart/dayfigures.h"
#include "map/walk.h"
#include "store/history.h"
#include "store/rangewalk.h"
#include "summary/summary.h"
#include "trips/trips.h"

#include "yearfiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using testsupport::HistoryFix;

namespace {

const QDate day(2021, 5, 3);

qint64 at(const QTimeZone& zone, QDate date, int hour, int minute = 0)
{
    return QDateTime(date, QTime(hour, minute), zone).toMSecsSinceEpoch();
}

// A drive of n minutes from start, a fix every 10 s at 15 m/s, 150 m apart
// northwards: 1.5 km a minute.
void drive(std::vector<HistoryFix>& fixes, qint64 start, int minutes, double latitude = 52.0)
{
    for (int k = 0; k <= minutes * 6; ++k)
        fixes.push_back({start + k * 10000, 15.0, latitude + k * 150.0 / 111195.0, 13.0});
}

// Hours of a parked phone: its positions scatter some 10 m around the car,
// a fix every 30 s, at no speed.
void parked(std::vector<HistoryFix>& fixes, qint64 start, int hours, double latitude)
{
    for (int k = 0; k < hours * 120; ++k) {
        const double east = (k % 2 ? 10.0 : -10.0) / 68000.0;
        const double north = (k % 3 - 1) * 8.0 / 111195.0;
        fixes.push_back({start + k * 30000, 0.0, latitude + north, 13.0 + east});
    }
}

// The distance and the number of the trips of one day, as its trip list
// gives them.
std::pair<double, int> tripsOfDay(const store::Source& source, QDate date, const QTimeZone& zone)
{
    double sum = 0;
    const trips::RangeTrips found = trips::splitRange(source, store::dayRange(date, zone), {});
    for (const trips::Trip& trip : found.trips)
        sum += trip.figures.distance();
    return {sum, int(found.trips.size())};
}

} // namespace

class TestDayFigures : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }
    void drivenIsTheTrips_data();
    void drivenIsTheTrips();

private:
    QTemporaryDir dir_;
};

void TestDayFigures::drivenIsTheTrips_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<int>("trips");
    QTest::newRow("parked between drives") << "parked" << QByteArray("UTC") << 2;
    QTest::newRow("a jam") << "jam" << QByteArray("UTC") << 1;
    QTest::newRow("across midnight") << "midnight" << QByteArray("UTC") << 2;
    QTest::newRow("across midnight in Berlin") << "midnight" << QByteArray("Europe/Berlin") << 2;
    QTest::newRow("a glitch in a drive") << "glitch" << QByteArray("UTC") << 1;
    QTest::newRow("parked all day") << "no trip" << QByteArray("UTC") << 0;
}

// A day bar is what the day's trips drove, as the summary and the trip list
// of that day count it, never the scatter of a parked phone; the bars read
// from a drawing's rows are those read for the chart alone.
void TestDayFigures::drivenIsTheTrips()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, zone);
    QFETCH(int, trips);
    const QTimeZone tz(zone);
    std::vector<HistoryFix> fixes;
    const double afterDrive = 52.0 + 20 * 6 * 150.0 / 111195.0;
    if (kind == "parked") {
        drive(fixes, at(tz, day, 7), 20);
        parked(fixes, at(tz, day, 7, 30), 4, afterDrive);
        drive(fixes, at(tz, day, 12), 20, afterDrive);
    } else if (kind == "jam") {
        // Walking pace for half an hour, a fix every 10 s.
        for (int k = 0; k < 180; ++k)
            fixes.push_back({at(tz, day, 8) + k * 10000, 1.2, 52.0 + k * 12.0 / 111195.0, 13.0});
    } else if (kind == "midnight") {
        drive(fixes, at(tz, day, 23, 40), 40);
    } else if (kind == "glitch") {
        drive(fixes, at(tz, day, 8), 20);
        // One fix far off the track and back: a receiver that lost the car.
        fixes[60].latitude += 0.5;
    } else {
        parked(fixes, at(tz, day, 9), 4, 52.0);
    }
    const QString folder =
        dir_.filePath(kind + QLatin1Char('-') + QString::fromLatin1(zone).replace('/', '-'));
    QVERIFY(QDir().mkpath(folder));
    testsupport::writeYearFiles(folder, fixes);
    store::History history;
    history.open(folder);
    const store::Source& source = history.source();

    // A range of more than two days around the fixes, as the bars show it.
    const store::StampRange range = store::dateRange(day.addDays(-1), day.addDays(2), tz);
    chart::DayFiguresBuilder timed(range, tz);
    store::walkRange(source, range, {&timed});
    const std::vector<chart::DayFigures> bars = timed.take();
    chart::DayFiguresOfDrawing ofDrawing(range, tz);
    store::walkRange(source, range, store::Need::PositionSpeedAndStamp, {&ofDrawing});
    const std::vector<chart::DayFigures> drawnBars = ofDrawing.take();
    const std::vector<summary::Day> summary = summary::daysOf(source, tz, day.year());

    QCOMPARE(int(bars.size()), 4);
    QCOMPARE(int(drawnBars.size()), 4);
    int found = 0;
    for (size_t i = 0; i < bars.size(); ++i) {
        const chart::DayFigures& bar = bars[i];
        const QByteArray date = bar.day.toString(Qt::ISODate).toLatin1();
        const chart::DayFigures& drawn = drawnBars[i];
        QCOMPARE(drawn.day, bar.day);
        QCOMPARE(drawn.drivenM, bar.drivenM);
        QCOMPARE(drawn.trips, bar.trips);
        const auto [tripsM, tripCount] = tripsOfDay(source, bar.day, tz);
        QVERIFY2(bar.drivenM == tripsM, date.constData());
        QVERIFY2(bar.trips == tripCount, date.constData());
        const auto ofSummary = std::find_if(summary.begin(), summary.end(),
                                            [&](const summary::Day& d) { return d.day == bar.day; });
        QVERIFY2(ofSummary != summary.end(), date.constData());
        QVERIFY2(ofSummary->distanceM == bar.drivenM, date.constData());
        QVERIFY2(ofSummary->trips == bar.trips, date.constData());
        QVERIFY(bar.longestTripM <= bar.drivenM);
        QVERIFY(bar.drivenM <= bar.figures.distance() + 1e-6);
        found += bar.trips;
    }
    QCOMPARE(found, trips);
    if (kind == "parked" || kind == "no trip") {
        // The day's line holds the scatter; what was driven does not.
        const chart::DayFigures& parkedDay = bars[1];
        const double driven = kind == "parked" ? 2 * 20 * 6 * 150.0 : 0.0;
        QVERIFY2(qAbs(parkedDay.drivenM - driven) < 200,
                 qPrintable(QString::number(parkedDay.drivenM)));
        QVERIFY(parkedDay.figures.distance() > driven + 5000);
    }
}

QTEST_GUILESS_MAIN(TestDayFigures)
#include "test_dayfigures.moc"

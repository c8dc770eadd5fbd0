#include "chart/dayfigures.h"
#include "map/range.h"
#include "chart/speedprofile.h"
#include "store/database.h"
#include "store/session.h"

#include "trackfile.h"

#include <QTemporaryDir>
#include <QTest>

using testsupport::TrackFile;
using testsupport::utcStamp;

namespace {

const QDate day(2021, 3, 8);
// About 11 m north per step.
constexpr double step = 0.0001;

qint64 at(int hour, int minute = 0, int second = 0)
{
    return utcStamp(day.year(), day.month(), day.day(), hour, minute, second);
}

} // namespace

class TestSpeedProfile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }
    void columns();
    void columnOf_data();
    void columnOf();
    void emptyRange();
    void badRow();
    void chartedRange();
    void dayFigures_data();
    void dayFigures();

private:
    QTemporaryDir dir_;
};

// A day in 24 columns of an hour each.
void TestSpeedProfile::columns()
{
    const QString path = dir_.filePath(QStringLiteral("columns.db"));
    {
        TrackFile track(path);
        // 01:xx: three speeds, the fastest twice; on into 02:xx unbroken.
        track.add(1, at(1, 10), 5, 48.0, 16.0);
        track.add(2, at(1, 20), 10, 48.0 + step, 16.0);
        track.add(3, at(1, 30), 7, 48.0 + 2 * step, 16.0);
        track.add(4, at(1, 40), 10, 48.0 + 3 * step, 16.0);
        track.add(5, at(2, 5), 8, 48.0 + 4 * step, 16.0);
        // Nothing at 03:xx. 04:xx, then 05:xx after a jump of 1 km.
        track.add(6, at(4, 59, 59), 3, 48.0 + 5 * step, 16.0);
        track.add(7, at(5), 4, 48.01, 16.0);
        // 06:xx: a fix without a speed, then one of its own at 07:xx, on from it.
        track.insert(QStringLiteral("id, stamp, latitude, longitude"),
                     {8, at(6, 30), 48.01 + step, 16.0});
        track.add(9, at(7), 6, 48.01 + 2 * step, 16.0);
        // The next day is not in the range.
        track.add(10, utcStamp(2021, 3, 9), 99, 48.01 + 3 * step, 16.0);
    }
    const store::Database db = store::Database::open(path);
    const chart::SpeedProfile profile = chart::speedProfile(db, store::dayRange(day), 24);
    QCOMPARE(profile.rows, 9);
    QCOMPARE(int(profile.columns.size()), 24);
    QCOMPARE(profile.maxSpeedMS, 10.0);

    // Per column: fixes with a speed, lowest, highest, joined to the one before.
    struct Seen {
        qsizetype fixes;
        double low, high;
        bool joins;
        bool operator==(const Seen&) const = default;
    };
    QList<Seen> seen;
    for (int c = 0; c < 8; ++c) {
        const chart::ProfileColumn& column = profile.columns[size_t(c)];
        seen << Seen{column.fixes, column.minSpeedMS, column.maxSpeedMS, column.joinsPrevious};
    }
    QCOMPARE(seen, (QList<Seen>{{0, 0, 0, false},
                                {4, 5, 10, false},
                                {1, 8, 8, true},
                                {0, 0, 0, false},
                                {1, 3, 3, false},
                                {1, 4, 4, false},
                                {0, 0, 0, false},
                                {1, 6, 6, false}}));
    for (size_t c = 8; c < 24; ++c)
        QCOMPARE(profile.columns[c].fixes, 0);

    // The fastest fix stands for its column: the first of equal speeds.
    const chart::ProfileFix& fastest = profile.columns[1].fastest;
    QCOMPARE(fastest.stamp, at(1, 20));
    QCOMPARE(fastest.latitude, 48.0 + step);
    QCOMPARE(fastest.longitude, 16.0);
    QCOMPARE(fastest.speedMS, 10.0);
    QCOMPARE(profile.columns[5].fastest.stamp, at(5));
}

void TestSpeedProfile::columnOf_data()
{
    QTest::addColumn<qint64>("stamp");
    QTest::addColumn<int>("column");
    QTest::newRow("the range's first millisecond") << at(0) << 0;
    QTest::newRow("the last of the first column") << at(0, 59, 59) + 999 << 0;
    QTest::newRow("the first of the second") << at(1) << 1;
    QTest::newRow("the range's last millisecond") << utcStamp(2021, 3, 9) - 1 << 23;
}

void TestSpeedProfile::columnOf()
{
    QFETCH(qint64, stamp);
    QFETCH(int, column);
    chart::SpeedProfile profile;
    profile.range = store::dayRange(day);
    profile.columns.resize(24);
    QCOMPARE(profile.columnOf(stamp), column);
}

void TestSpeedProfile::emptyRange()
{
    const QString path = dir_.filePath(QStringLiteral("empty.db"));
    {
        TrackFile track(path);
        track.add(1, utcStamp(2021, 3, 9, 12), 3, 48.0, 16.0);
    }
    const store::Database db = store::Database::open(path);
    const chart::SpeedProfile profile = chart::speedProfile(db, store::dayRange(day), 100);
    QCOMPARE(profile.rows, 0);
    QCOMPARE(profile.maxSpeedMS, 0.0);
    for (const chart::ProfileColumn& column : profile.columns)
        QCOMPARE(column.fixes, 0);
}

void TestSpeedProfile::badRow()
{
    const QString path = dir_.filePath(QStringLiteral("bad.db"));
    {
        TrackFile track(path);
        track.add(1, at(9), 3, 48.0, 16.0);
        track.insert(QStringLiteral("id, stamp, speedMS, latitude, longitude"),
                     {52, at(9, 0, 1), 3.0, QStringLiteral("north"), 16.0});
    }
    const store::Database db = store::Database::open(path);
    try {
        chart::speedProfile(db, store::dayRange(day), 24);
        QFAIL("a bad latitude was charted");
    } catch (const store::Error& e) {
        QVERIFY2(e.message().contains(QLatin1String("id 52")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QLatin1String("\"latitude\"")), qPrintable(e.message()));
    }
}

// With the day index, a day's columns go to the quarter hours that hold its
// fixes, and the profile knows its first and last fix.
void TestSpeedProfile::chartedRange()
{
    const QString path = dir_.filePath(QStringLiteral("charted.db"));
    {
        TrackFile track(path);
        track.add(1, at(7, 20), 5, 48.0, 16.0);
        track.add(2, at(7, 40), 5, 48.0 + step, 16.0);
        track.add(3, at(8, 10), 5, 48.0 + 2 * step, 16.0);
    }
    store::Session session;
    session.open(path);
    const store::StampRange range = store::dayRange(day);
    QCOMPARE(chart::chartedRange(session.index().get(), range),
             (store::StampRange{at(7, 15), at(8, 15)}));
    QCOMPARE(chart::chartedRange(nullptr, range), range);
    // A range without fixes keeps its own span.
    const store::StampRange evening{at(20), at(21)};
    QCOMPARE(chart::chartedRange(session.index().get(), evening), evening);

    const chart::SpeedProfile profile =
        chart::speedProfile(session.database(), range, 60);
    QCOMPARE(profile.range, (store::StampRange{at(7, 15), at(8, 15)}));
    QCOMPARE(profile.firstStamp, at(7, 20));
    QCOMPARE(profile.lastStamp, at(8, 10));
    QCOMPARE(profile.columns[5].fixes, 1); // 07:20 in the minute columns from 07:15
}

void TestSpeedProfile::dayFigures_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("UTC") << QByteArray("UTC");
    // 14 March 2021 has 23 hours there.
    QTest::newRow("New York, across the change to summer time") << QByteArray("America/New_York");
}

// Each day's figures are the statistics of that day drawn alone; days
// without fixes are there with none, and the days add up to no more than the
// whole range.
void TestSpeedProfile::dayFigures()
{
    QFETCH(QByteArray, zone);
    const QTimeZone tz(zone);
    const QString path = dir_.filePath(QStringLiteral("days-%1.db").arg(QString::fromLatin1(zone).replace('/', '-')));
    {
        TrackFile track(path);
        qint64 id = 1;
        // Drives every other day from 12 to 16 March, one of them from 23:00
        // to 01:00 UTC, and a fast fix whose speed no car reaches.
        for (int d : {12, 14, 16}) {
            for (int k = 0; k < 120; ++k, ++id)
                track.add(id, utcStamp(2021, 3, d, d == 14 ? 23 : 10) + k * 60000, 10 + k % 7,
                          48.0 + k * step, 16.0 + (k % 3) * step);
        }
        track.add(id, utcStamp(2021, 3, 16, 12), 200, 48.0 + 121 * step, 16.0);
    }
    const store::Database db = store::Database::open(path);
    const store::StampRange range = store::dateRange(QDate(2021, 3, 11), QDate(2021, 3, 17), tz);
    chart::DayFiguresBuilder builder(range, tz);
    store::walkRange(db, range, {&builder});
    const std::vector<chart::DayFigures> days = builder.take();
    QCOMPARE(int(days.size()), 7);
    double sum = 0;
    for (const chart::DayFigures& found : days) {
        const std::optional<map::Drawing> alone =
            map::drawRange(db, store::dayRange(found.day, tz), {}, {}, {});
        QCOMPARE(found.fixes > 0, alone.has_value());
        if (!alone) {
            QCOMPARE(found.figures.distance(), 0.0);
            continue;
        }
        QCOMPARE(found.figures.distance(), alone->stats.totalDistance);
        QCOMPARE(found.figures.maxSpeed(), alone->stats.maxSpeed);
        sum += found.figures.distance();
    }
    QCOMPARE(days.front().day, QDate(2021, 3, 11));
    QCOMPARE(days.front().fixes, 0);
    const std::optional<map::Drawing> whole = map::drawRange(db, range, {}, {}, {});
    QVERIFY(whole);
    QVERIFY(sum <= whole->stats.totalDistance + 1e-6);
}

QTEST_GUILESS_MAIN(TestSpeedProfile)
#include "test_speedprofile.moc"

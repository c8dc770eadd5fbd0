// drovanta-tracks visits: when the car was at a place, for a person or a
// spreadsheet, in local time, over a file or a folder, and the wrong usages.
#include "cli.h"
#include "trackfile.h"
#include "yearfiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using testsupport::HistoryFix;
using testsupport::runCli;
using testsupport::utcStamp;

namespace {

constexpr double metresPerDegree = 6371000.0 * M_PI / 180.0;
// The place asked about, as --at gives it.
constexpr double placeLatitude = 52.52;
constexpr double placeLongitude = 13.405;
const QString place = QStringLiteral("52.52,13.405");

// Fixes one a second, metres north and east of the place: driving along
// its meridian, or parked with the scatter of a phone standing still.
class Writer {
public:
    void at(qint64 stamp, double north)
    {
        stamp_ = stamp;
        north_ = north;
    }
    void drive(int seconds, double northMS)
    {
        for (int i = 0; i < seconds; ++i) {
            north_ += northMS;
            put(std::abs(northMS), north_, 0);
        }
    }
    // Up to 20 m north or south, 15 m east or west.
    void park(int seconds)
    {
        for (int i = 0; i < seconds; ++i)
            put((i % 7) * 0.1, north_ + double((i * 37) % 41 - 20), double((i * 53) % 31 - 15));
    }
    const std::vector<HistoryFix>& fixes() const { return fixes_; }

private:
    void put(double speedMS, double north, double east)
    {
        stamp_ += 1000;
        fixes_.push_back(
            {stamp_, speedMS, placeLatitude + north / metresPerDegree,
             placeLongitude + east / (metresPerDegree * std::cos(placeLatitude * M_PI / 180))});
    }

    qint64 stamp_ = 0;
    double north_ = 0;
    std::vector<HistoryFix> fixes_;
};

QStringList outputLines(const testsupport::CliRun& run)
{
    QStringList lines = QString::fromUtf8(run.out).split(QLatin1Char('\n'));
    if (lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class TestVisitsCli : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void visits_data();
    void visits();
    void csvForSpreadsheets();
    void aFolderReadsAsTheFile();
    void failures_data();
    void failures();

private:
    QTemporaryDir dir_;
    QString track_;
    QString folder_;
};

void TestVisitsCli::initTestCase()
{
    QVERIFY(!qEnvironmentVariableIsEmpty("DROVANTA_CLI"));
    // 10 June 2021, Berlin (+02:00): parked 2 km south of the place from
    // 07:00:21, through it northwards at 07:12 (the fixes 97.5 m before it
    // to 97.5 m past it inside), parked 2 km north; at 18:00 back to 7.5 m
    // from it, parked the night with the phone asleep from 18:12 to 07:00,
    // and off northwards at 07:06:40.
    Writer w;
    w.at(utcStamp(2021, 6, 10, 5, 0, 20), -2002.5);
    w.park(600);
    w.drive(267, 15);
    w.park(600);
    w.at(utcStamp(2021, 6, 10, 16, 0, 20), 2002.5);
    w.drive(133, -15);
    w.park(600);
    w.at(utcStamp(2021, 6, 11, 5, 0, 20), 7.5);
    w.park(400);
    w.drive(134, 15);
    w.park(600);
    track_ = dir_.filePath(QStringLiteral("berlin.db"));
    testsupport::writeTrack(track_, w.fixes());
    folder_ = dir_.filePath(QStringLiteral("history"));
    QVERIFY(QDir().mkpath(folder_));
    QCOMPARE(testsupport::writeYearFiles(folder_, w.fixes()).size(), 1);
}

void TestVisitsCli::visits_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("lines");

    const QString berlin = QStringLiteral("Europe/Berlin");
    // The night ends on the next day; the pass belongs to the morning's trip.
    QTest::newRow("local time") << QStringList{"--tz", berlin}
                                << QStringList{
                                       "2021-06-10 18:02:27 - 2021-06-11 07:07:06  13:04:39  "
                                       "1013 fixes",
                                       "2021-06-10 07:12:27 - 07:12:40  passed through  trip "
                                       "07:10\u201307:14  14 fixes",
                                       "Total: 2 visits (1 passed through), 13:04:52 spent"};
    QTest::newRow("UTC") << QStringList{}
                         << QStringList{
                                "2021-06-10 16:02:27 - 2021-06-11 05:07:06  13:04:39  1013 fixes",
                                "2021-06-10 05:12:27 - 05:12:40  passed through  trip "
                                "05:10\u201305:14  14 fixes",
                                "Total: 2 visits (1 passed through), 13:04:52 spent"};
    // The night from the first fix of 11 June on.
    const QStringList morning{"2021-06-11 07:00:21 - 07:07:06  0:06:45  406 fixes",
                              "Total: 1 visit (0 passed through), 0:06:45 spent"};
    QTest::newRow("one day") << QStringList{"--from",     "2021-06-11", "--to",
                                            "2021-06-11", "--tz",       berlin}
                             << morning;
    QTest::newRow("from a day on")
        << QStringList{"--from", "2021-06-11", "--tz", berlin} << morning;
    // The night up to the last fix of 10 June.
    QTest::newRow("up to a day") << QStringList{"--to", "2021-06-10", "--tz", berlin}
                                 << QStringList{
                                        "2021-06-10 18:02:27 - 18:12:33  0:10:06  607 fixes",
                                        "2021-06-10 07:12:27 - 07:12:40  passed through  trip "
                                        "07:10\u201307:14  14 fixes",
                                        "Total: 2 visits (1 passed through), 0:10:19 spent"};
    // 3 km holds every fix: one visit from the first to the last.
    QTest::newRow("a wide radius")
        << QStringList{"--radius", "3000", "--tz", berlin}
        << QStringList{"2021-06-10 07:00:21 - 2021-06-11 07:19:14  24:18:53  3334 fixes",
                       "Total: 1 visit (0 passed through), 24:18:53 spent"};
    // A town by its name: the circle as wide as the town (Berlin's 20 km
    // hold every fix), or as --radius says (100 m of Berlin's middle, 370 m
    // east of the road, none).
    QTest::newRow("a town")
        << QStringList{"--at", "berlin, de", "--tz", berlin}
        << QStringList{"2021-06-10 07:00:21 - 2021-06-11 07:19:14  24:18:53  3334 fixes",
                       "Total: 1 visit (0 passed through), 24:18:53 spent"};
    // Not "nan" as a latitude: a town.
    QTest::newRow("a town far away") << QStringList{"--at", "Nantes"}
                                     << QStringList{"Total: 0 visits (0 passed through), "
                                                    "0:00:00 spent"};
    QTest::newRow("a town with a radius")
        << QStringList{"--at", "Berlin, DE", "--radius", "100"}
        << QStringList{"Total: 0 visits (0 passed through), 0:00:00 spent"};
    QTest::newRow("a place never visited")
        << QStringList{"--at", "-52.52,-13.405"}
        << QStringList{"Total: 0 visits (0 passed through), 0:00:00 spent"};
}

void TestVisitsCli::visits()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, lines);
    QStringList args{QStringLiteral("visits"), track_};
    if (!options.contains(QStringLiteral("--at")))
        args << QStringLiteral("--at") << place;
    const testsupport::CliRun run = runCli(args + options);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(outputLines(run), lines);
}

void TestVisitsCli::csvForSpreadsheets()
{
    const testsupport::CliRun run =
        runCli({QStringLiteral("visits"), track_, QStringLiteral("--at"), place,
                QStringLiteral("--tz"), QStringLiteral("Europe/Berlin"), QStringLiteral("--csv")});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out,
             QStringLiteral("date,arrival,departure,time spent,passed through,trip,fixes\r\n"
                            "2021-06-10,18:02:27,07:07:06,13:04:39,no,,1013\r\n"
                            "2021-06-10,07:12:27,07:12:40,0:00:13,yes,07:10\u201307:14,14\r\n")
                 .toUtf8());
}

void TestVisitsCli::aFolderReadsAsTheFile()
{
    for (const QStringList& options :
         {QStringList{}, QStringList{QStringLiteral("--csv")},
          QStringList{QStringLiteral("--from"), QStringLiteral("2021-06-11")}}) {
        const QStringList args{QStringLiteral("visits"), QStringLiteral("--at"), place};
        const testsupport::CliRun file = runCli(args + QStringList{track_} + options);
        const testsupport::CliRun folder = runCli(args + QStringList{folder_} + options);
        QCOMPARE(folder.status, 0);
        QCOMPARE(folder.out, file.out);
    }
}

void TestVisitsCli::failures_data()
{
    testsupport::addFailureColumns();
    const QString visits = QStringLiteral("visits");
    const QString at = QStringLiteral("--at");
    const QString radius = QStringLiteral("--radius");

    QTest::newRow("no place") << QStringList{visits, track_} << 2 << QStringList{at};
    for (const char* text : {"abc", "91,13.4", "52.5,181", "52.52", "1,2,3", "nan,0", "52.5;13.4"})
        QTest::addRow("place \"%s\"", text)
            << QStringList{visits, track_, at, QString::fromLatin1(text)} << 2
            << QStringList{at, QString::fromLatin1(text)};
    // A name that several towns have lists them, biggest first.
    QTest::newRow("a town of a name that several have")
        << QStringList{visits, track_, at, "Potsdam"} << 2
        << QStringList{"2 towns are called \"Potsdam\"",
                       "\n  Potsdam, 11, DE, 145292 people\n  Potsdam, NY, US, 9688 people\n"};
    QTest::newRow("no such town") << QStringList{visits, track_, at, "Nowhereville, DE"} << 2
                                  << QStringList{"no town is called \"Nowhereville, DE\""};
    for (const char* text : {"0", "-5", "inf", "ten", ""})
        QTest::addRow("radius \"%s\"", text)
            << QStringList{visits, track_, at, place, radius, QString::fromLatin1(text)} << 2
            << QStringList{radius};
    QTest::newRow("start after end")
        << QStringList{visits, track_, at, place, "--from", "2021-06-12", "--to", "2021-06-10"} << 2
        << QStringList{"the start date is after the end date"};
    QTest::newRow("not a date") << QStringList{visits, track_, at, place, "--from", "10.06.2021"}
                                << 2 << QStringList{"--from", "10.06.2021"};
    QTest::newRow("unknown zone") << QStringList{visits, track_, at, place, "--tz", "Moon/Base"}
                                  << 2 << QStringList{"\"Moon/Base\" is not a time zone"};
    QTest::newRow("no file") << QStringList{visits, at, place} << 2 << QStringList{"argument"};
    QTest::newRow("the track file as output")
        << QStringList{visits, track_, at, place, "-o", track_} << 2
        << QStringList{"it is the track file"};
    QTest::newRow("days without fixes")
        << QStringList{visits, track_, at, place, "--from", "2022-01-01"} << 1
        << QStringList{"No track."};
}

void TestVisitsCli::failures()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QStringList, messageHolds);
    testsupport::checkFailure(args, exitCode, messageHolds, dir_.path());
}

QTEST_GUILESS_MAIN(TestVisitsCli)
#include "test_visits_cli.moc"

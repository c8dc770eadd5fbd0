// drovanta-tracks --units: the figures of stats, summary, trips and the map
// page's legend in miles and mph, the CSV columns named for them; kilometres
// stay the default.
#include "cli.h"
#include "trackfile.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using testsupport::runCli;
using testsupport::TrackFile;
using testsupport::utcStamp;

// The expected texts are written out in full, so a change in wording, rounding or column order of
// these commands shows up here. All tests read the one track that initTestCase writes.
class TestUnitsCli : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void figures_data();
    void figures();
    void page();
    void failures_data();
    void failures();

private:
    QTemporaryDir dir_;
    QString track_;
};

void TestUnitsCli::initTestCase()
{
    // Without the path to the CLI nothing below can run; failing here stops the whole test.
    QVERIFY(!qEnvironmentVariableIsEmpty("DROVANTA_CLI"));
    track_ = dir_.filePath(QStringLiteral("drives.db"));
    TrackFile file(track_);
    file.exec(QStringLiteral("BEGIN"));
    // 10 June 2021 (UTC): ten minutes north at 25 m/s (90 km/h, 55.92 mph)
    // from 08:00, and at 10:00 five minutes at 15 m/s (54 km/h, 33.55 mph).
    constexpr double metresPerDegree = 6371000.0 * M_PI / 180.0;
    qint64 id = 0;
    // Shared by both drives: the second sets out where the first left off.
    double latitude = 52.0;
    // Writes seconds + 1 fixes, so a drive of 600 s has 601 fixes and 600 hops of 25 m, 15.000 km
    // in all.
    const auto drive = [&](qint64 start, int seconds, double speed) {
        for (int i = 0; i <= seconds; ++i) {
            file.add(++id, start + qint64(i) * 1000, speed, latitude, 13.4);
            // Also steps on after the last fix. The second drive therefore starts 25 m north of
            // the end of the first, 52.135123 against 52.134898 degrees, and those 25 m are the
            // gap that stats counts in.
            latitude += speed / metresPerDegree;
        }
    };
    drive(utcStamp(2021, 6, 10, 8), 600, 25);
    drive(utcStamp(2021, 6, 10, 10), 300, 15);
    // Needed before the CLI, a process of its own, can see the rows.
    file.exec(QStringLiteral("COMMIT"));
}

// Each command in miles, text and CSV; in kilometres, given or not, each
// prints what it always has (the commands' own tests hold the text).
void TestUnitsCli::figures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("out");
    // FILE is replaced by the path of the track in figures().
    const QStringList day{"FILE", "--day", "2021-06-10"};
    const QStringList miles{"--units", "mi"};
    // The line over the gap between the drives counts too: 19.525 km.
    QTest::newRow("stats") << QStringList{"stats"} + day + miles
                           << QByteArray("Total distance: 12 mi, Max speed: 55.92 mph Avr speed: "
                                         "48.45 mph\n");
    // The average takes one speed for each hop, the one between the drives at 54: (600 × 90 + 301
    // × 54) / 901 = 77.97 km/h, which is 48.45 mph.
    QTest::newRow("stats in km") << QStringList{"stats"} + day + QStringList{"--units", "km"}
                                 << QByteArray("Total distance: 20 km, Max speed: 90.00 km/h Avr "
                                               "speed: 77.97 km/h\n");
    // Trips leave out the 25 m between the drives: 15.0 + 4.5 = 19.5 km, or 12.12 mi, where stats
    // has 19.525 km.
    QTest::newRow("trips")
        << QStringList{"trips"} + day + miles
        << QByteArray("2021-06-10 08:00:00 - 08:10:00  0:10:00  moving 0:10:00  9.32 mi  max "
                      "55.92 mph  avg 55.92 mph\n"
                      "2021-06-10 10:00:00 - 10:05:00  0:05:00  moving 0:05:00  2.80 mi  max "
                      "33.55 mph  avg 33.55 mph\n"
                      "Total: 2 trips, 12.12 mi in 0:15:00\n");
    // CSV lines end in CR LF, the plain text in LF alone. The unit stands in the column names, so
    // the cells hold bare numbers.
    QTest::newRow("trips csv")
        << QStringList{"trips", "--csv"} + day + miles
        << QByteArray("date,start time,end time,duration,distance mi,max mph,average mph,start "
                      "latitude,start longitude,end latitude,end longitude,from,to,from town,to town\r\n"
                      "2021-06-10,08:00:00,08:10:00,0:10:00,9.321,55.92,55.92,52.000000,"
                      "13.400000,52.134898,13.400000,,,Baruth,Sperenberg\r\n"
                      "2021-06-10,10:00:00,10:05:00,0:05:00,2.796,33.55,33.55,52.135123,"
                      "13.400000,52.175593,13.400000,,,Sperenberg,Sperenberg\r\n");
    QTest::newRow("trips csv in km")
        << QStringList{"trips", "--csv", "--units", "km"} + day
        << QByteArray("date,start time,end time,duration,distance km,max km/h,average km/h,start "
                      "latitude,start longitude,end latitude,end longitude,from,to,from town,to town\r\n"
                      "2021-06-10,08:00:00,08:10:00,0:10:00,15.000,90.00,90.00,52.000000,"
                      "13.400000,52.134898,13.400000,,,Baruth,Sperenberg\r\n"
                      "2021-06-10,10:00:00,10:05:00,0:05:00,4.500,54.00,54.00,52.135123,"
                      "13.400000,52.175593,13.400000,,,Sperenberg,Sperenberg\r\n");
    // Without a range the summary covers the whole file. Distances have one decimal here and three
    // in the CSV: 12.1 and 12.117.
    QTest::newRow("summary")
        << QStringList{"summary", "FILE"} + miles
        << QByteArray("2021-06  12.1 mi  driving 0:15:00  1 days  2 trips  longest 9.3 mi  top "
                      "55.9 mph\n"
                      "Total: 12.1 mi, driving 0:15:00, 1 days, 2 trips\n");
    QTest::newRow("summary csv")
        << QStringList{"summary", "FILE", "--csv", "--by", "year"} + miles
        << QByteArray("year,distance mi,driving time,days driven,trips,longest trip mi,top speed "
                      "mph\r\n"
                      "2021,12.117,0:15:00,1,2,9.321,55.92\r\n");
    // By day, the countries of each day last.
    QTest::newRow("summary csv by day")
        << QStringList{"summary", "FILE", "--csv", "--by", "day"} + miles
        << QByteArray("date,distance mi,driving time,days driven,trips,longest trip mi,top speed "
                      "mph,countries\r\n"
                      "2021-06-10,12.117,0:15:00,1,2,9.321,55.92,DE\r\n");
    // The hops at a driving pace in the country; not the one across the
    // hours between the drives.
    QTest::newRow("countries csv")
        << QStringList{"countries", "FILE", "--csv"} + miles
        << QByteArray("country,code,days,distance mi,first day,last day\r\n"
                      "Germany,DE,1,12.117,2021-06-10,2021-06-10\r\n");
    // No --units at all: kilometres are the default.
    QTest::newRow("countries")
        << QStringList{"countries", "FILE"}
        << QByteArray("Germany (DE)  1 days  19.5 km  2021-06-10 to 2021-06-10\n");
}

void TestUnitsCli::figures()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, out);
    // Works on this row's own copy of the arguments.
    args.replaceInStrings(QStringLiteral("FILE"), track_);
    const testsupport::CliRun run = runCli(args);
    QCOMPARE(run.status, 0);
    // Nothing on standard error: choosing units must not bring a warning.
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.out, out);
}

// The page in miles: the scale bar in miles, the legend of the speed colours
// in mph, the same bands with their limits in whole mph; the colours of the
// segments stay those of the bands.
void TestUnitsCli::page()
{
    QStringList args{"page", track_, "--day", "2021-06-10", "--speed-colors", "--legend", "--scale"};
    const testsupport::CliRun km = runCli(args);
    const testsupport::CliRun miles = runCli(args + QStringList{"--units", "mi"});
    QCOMPARE(km.status, 0);
    QCOMPARE(miles.status, 0);
    // These three checks also guard the replacements below: QByteArray::replace leaves the text as
    // it is when it finds nothing, so a changed page would otherwise fail in a less telling way.
    QVERIFY(km.out.contains("['<b>Speed, km/h</b>']"));
    QVERIFY(km.out.contains("})([[100, '#00d131'], [80, '#69d100'], [60, '#a4d100'], [40, "
                            "'#d1c300'], [20, '#d19d00'], [10, '#d14600'], [null, '#570000']]);"));
    QVERIFY(km.out.contains("L.control.scale({imperial: false})"));
    // The miles page is expected to be the page in kilometres with three places changed. Comparing
    // the whole proves that the segments, their colours and the rest stay the same.
    QByteArray expected = km.out;
    // The limits are converted and rounded to whole mph: 100 km/h is 62.14 and shows as 62, 80 is
    // 49.71 and shows as 50, 10 is 6.21 and shows as 6.
    expected.replace("L.control.scale({imperial: false})", "L.control.scale({metric: false})")
        .replace("Speed, km/h", "Speed, mph")
        .replace("[[100, '#00d131'], [80, '#69d100'], [60, '#a4d100'], [40, '#d1c300'], [20, "
                 "'#d19d00'], [10, '#d14600']",
                 "[[62, '#00d131'], [50, '#69d100'], [37, '#a4d100'], [25, '#d1c300'], [12, "
                 "'#d19d00'], [6, '#d14600']");
    QCOMPARE(miles.out, expected);
}

void TestUnitsCli::failures_data()
{
    testsupport::addFailureColumns();
    // Five commands with three bad values each, 15 rows. The empty value has to be refused like
    // the others and not be taken for the default.
    for (const char* command : {"stats", "page", "trips", "summary", "countries"}) {
        for (const char* units : {"miles", "MI", ""})
            QTest::addRow("%s --units \"%s\"", command, units)
                << QStringList{command, track_, "--day", "2021-06-10", "--units", units} << 2
                << QStringList{QStringLiteral("--units takes km or mi, not \"%1\".").arg(units)};
    }
}

// The table gives every command --day; the two that are asked for their period in another way get
// their own option here, so that the bad unit is the one thing wrong with the command line.
void TestUnitsCli::failures()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QStringList, messageHolds);
    // Turns "--day 2021-06-10" into "--by day".
    if (args.first() == QLatin1String("summary"))
        args.replaceInStrings(QStringLiteral("--day"), QStringLiteral("--by"))
            .replaceInStrings(QStringLiteral("2021-06-10"), QStringLiteral("day"));
    // Turns "--day 2021-06-10" into "--year 2021".
    if (args.first() == QLatin1String("countries"))
        args.replaceInStrings(QStringLiteral("--day"), QStringLiteral("--year"))
            .replaceInStrings(QStringLiteral("2021-06-10"), QStringLiteral("2021"));
    testsupport::checkFailure(args, exitCode, messageHolds, dir_.path());
}

// Makes a main without a GUI application, so the test runs on machines with no display.
QTEST_GUILESS_MAIN(TestUnitsCli)

#include "test_units_cli.moc"

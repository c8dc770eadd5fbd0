// drovanta-tracks trips: the drives of a day or range in local time, for a
// person or as a mileage log that spreadsheets (and Python's csv module) read.
#include "cli.h"
#include "trackfile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using testsupport::runCli;
using testsupport::TrackFile;
using testsupport::utcStamp;

namespace {

constexpr double metresPerDegree = 6371000.0 * M_PI / 180.0;

// Fixes one a second into a track file: driving north, or parked with the
// scatter of a phone standing still.
class Writer {
public:
    explicit Writer(TrackFile& file)
        : file_(file)
    {
    }
    void at(qint64 stamp, double latitude)
    {
        stamp_ = stamp;
        latitude_ = latitude;
    }
    void drive(int seconds, double speed)
    {
        for (int i = 0; i < seconds; ++i) {
            stamp_ += 1000;
            latitude_ += speed / metresPerDegree;
            file_.add(++id_, stamp_, speed, latitude_, 37.6);
        }
    }
    void park(int seconds)
    {
        for (int i = 0; i < seconds; ++i) {
            stamp_ += 1000;
            const double north = double((i * 37) % 41 - 20); // -20 .. 20 m
            const double east = double((i * 53) % 31 - 15) * 1e-5;
            file_.add(++id_, stamp_, (i % 7) * 0.1, latitude_ + north / metresPerDegree,
                      37.6 + east);
        }
    }
    void silence(int seconds, double metres)
    {
        stamp_ += qint64(seconds - 1) * 1000;
        latitude_ += metres / metresPerDegree;
    }
    void glitch() { file_.add(++id_, stamp_ + 500, 10, 91, 37.6); }

private:
    TrackFile& file_;
    qint64 id_ = 0;
    qint64 stamp_ = 0;
    double latitude_ = 0;
};

} // namespace

class TestTripsCli : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void dayInLocalTime();
    void midnightDriveInARange();
    void utcDays();
    void csvForSpreadsheets();
    void outputFile();
    void places();
    void placesByPeriod();
    void placeNames();
    void failures_data();
    void failures();

private:
    QTemporaryDir dir_;
    QTemporaryDir config_;
    QString track_;
};

void TestTripsCli::initTestCase()
{
    QVERIFY(!qEnvironmentVariableIsEmpty("DROVANTA_CLI"));
    // Place names are read from the user's configuration folder: the runs
    // get one of their own.
    QVERIFY(config_.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    track_ = dir_.filePath(QStringLiteral("moscow.db"));
    TrackFile file(track_);
    file.exec(QStringLiteral("BEGIN"));
    Writer w(file);
    // 10 June 2021, Moscow (+03:00): parked from 07:00, a drive of 20
    // minutes at 07:30 with a glitch past the pole in it, parked again until 08:10.
    w.at(utcStamp(2021, 6, 10, 4), 55.7);
    w.park(1800);
    w.drive(600, 15);
    w.glitch();
    w.drive(600, 15);
    w.park(1200);
    // The evening drive home over local midnight: 23:50 to 00:20.
    w.silence(15 * 3600 + 40 * 60, 0);
    w.drive(1800, 12);
    // 11 June, 10:00: a drive through a tunnel, three minutes without fixes.
    w.silence(9 * 3600 + 40 * 60, 0);
    w.drive(180, 20);
    w.silence(180, 3600);
    w.drive(180, 20);
    file.exec(QStringLiteral("COMMIT"));
}

void TestTripsCli::dayInLocalTime()
{
    const testsupport::CliRun run = runCli({QStringLiteral("trips"), track_, QStringLiteral("--day"),
                            QStringLiteral("2021-06-10"), QStringLiteral("--tz"),
                            QStringLiteral("Europe/Moscow")});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QByteArray("1 fix left out as GPS glitches: 1 with a latitude outside -90 to 90\n"));
    const QList<QByteArray> lines = run.out.split('\n');
    QCOMPARE(lines.size(), 4); // two trips, the total, and the end of the last line
    // Leaving the parking place at 07:30 and standing again at 07:50.
    // 18 km and some metres of the parked phone's scatter at either end.
    QCOMPARE(lines[0], QByteArray("2021-06-10 07:30:00 - 07:50:01  0:20:01  moving 0:20:00  "
                                  "18.02 km  max 54.00 km/h  avg 54.00 km/h"));
    // The day ends at local midnight, and so does the drive in it.
    QCOMPARE(lines[1], QByteArray("2021-06-10 23:50:00 - 23:59:59  0:09:59  moving 0:09:59  "
                                  "7.19 km  max 43.20 km/h  avg 43.20 km/h"));
    QCOMPARE(lines[2], QByteArray("Total: 2 trips, 25.21 km in 0:30:00"));
    QCOMPARE(lines[3], QByteArray());
}

void TestTripsCli::midnightDriveInARange()
{
    const testsupport::CliRun run =
        runCli({QStringLiteral("trips"), track_, QStringLiteral("--from"),
                QStringLiteral("2021-06-10"), QStringLiteral("--to"), QStringLiteral("2021-06-11"),
                QStringLiteral("--tz"), QStringLiteral("Europe/Moscow"), QStringLiteral("--csv")});
    QCOMPARE(run.status, 0);
    const QList<QByteArray> lines = run.out.split('\n');
    QCOMPARE(lines.size(), 5); // header, three trips, the end of the last line
    QCOMPARE(lines[0], QByteArray("date,start time,end time,duration,distance km,max km/h,"
                                  "average km/h,start latitude,start longitude,end latitude,"
                                  "end longitude,from,to,from town,to town\r"));
    // The whole drive home, on the day it started: from where the car
    // stood all Thursday to where it spent the night; the towns nearest.
    QCOMPARE(lines[2], QByteArray("2021-06-10,23:50:00,00:19:59,0:29:59,21.588,43.20,43.20,"
                                  "55.861986,37.600000,56.056131,37.600000,Work,Home,Moscow,"
                                  "Marfino\r"));
    // The tunnel is driven through: one trip, its 3.6 km counted.
    QCOMPARE(lines[3], QByteArray("2021-06-11,09:59:59,10:08:57,0:08:58,10.780,72.00,72.00,"
                                  "56.056311,37.600000,56.153258,37.600000,Home,,Marfino,"
                                  "Iksha\r"));
    QCOMPARE(lines[4], QByteArray());
}

void TestTripsCli::utcDays()
{
    // In UTC the evening drive (20:50 to 21:20) lies within 10 June.
    const testsupport::CliRun run = runCli(
        {QStringLiteral("trips"), track_, QStringLiteral("--day"), QStringLiteral("2021-06-10")});
    QCOMPARE(run.status, 0);
    const QList<QByteArray> lines = run.out.split('\n');
    QCOMPARE(lines.size(), 4);
    QVERIFY2(lines[0].startsWith("2021-06-10 04:30:00 - 04:50:01  0:20:01"), lines[0]);
    QVERIFY2(lines[1].startsWith("2021-06-10 20:50:00 - 21:19:59  0:29:59  moving 0:29:59  21.59 km"), lines[1]);
}

void TestTripsCli::csvForSpreadsheets()
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        QSKIP("python3 is not installed");
    const testsupport::CliRun run = runCli({QStringLiteral("trips"), track_, QStringLiteral("--from"),
                            QStringLiteral("2021-06-09"), QStringLiteral("--to"),
                            QStringLiteral("2021-06-12"), QStringLiteral("--tz"),
                            QStringLiteral("America/New_York"), QStringLiteral("--csv")});
    QCOMPARE(run.status, 0);
    // Read as a spreadsheet would: every row of fifteen fields, numbers that
    // are numbers, dates and times that parse, and no total row.
    const char* script = R"(
import csv, datetime, io, sys
rows = list(csv.DictReader(io.TextIOWrapper(sys.stdin.buffer, encoding="utf-8", newline="")))
assert len(rows) == 3, rows
for row in rows:
    assert len(row) == 15 and None not in row, row
    datetime.date.fromisoformat(row["date"])
    datetime.time.fromisoformat(row["start time"])
    datetime.time.fromisoformat(row["end time"])
    h, m, s = map(int, row["duration"].split(":"))
    for key in ("distance km", "max km/h", "average km/h", "start latitude",
                "start longitude", "end latitude", "end longitude"):
        float(row[key])
print(sum(float(r["distance km"]) for r in rows))
)";
    QProcess py;
    py.start(python, {QStringLiteral("-c"), QString::fromLatin1(script)});
    QVERIFY(py.waitForStarted());
    py.write(run.out);
    py.closeWriteChannel();
    QVERIFY(py.waitForFinished());
    QVERIFY2(py.exitCode() == 0, py.readAllStandardError().constData());
    QVERIFY(std::abs(py.readAllStandardOutput().trimmed().toDouble() - 50.36) < 0.1);
}

void TestTripsCli::outputFile()
{
    const QString out = dir_.filePath(QStringLiteral("trips.csv"));
    const QStringList args{QStringLiteral("trips"), track_, QStringLiteral("--day"),
                           QStringLiteral("2021-06-11"), QStringLiteral("--csv")};
    const testsupport::CliRun toStdout = runCli(args);
    const testsupport::CliRun toFile = runCli(args + QStringList{QStringLiteral("-o"), out});
    QCOMPARE(toFile.status, 0);
    QCOMPARE(toFile.out, QByteArray());
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), toStdout.out);
}

void TestTripsCli::places()
{
    // Where the car stood on 10 and 11 June: all Thursday where the morning
    // drive ended, the night where the drive home did, and half an hour
    // before the morning drive.
    const QStringList args{QStringLiteral("places"), track_, QStringLiteral("--tz"),
                           QStringLiteral("Europe/Moscow")};
    const testsupport::CliRun run = runCli(args);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QByteArray("1 fix left out as GPS glitches: 1 with a latitude outside -90 to 90\n"));
    const QList<QByteArray> lines = run.out.split('\n');
    QCOMPARE(lines.size(), 4);
    QVERIFY2(lines[0].startsWith("Work  55.861") && lines[0].endsWith("  1 visit  15:59:59 spent  "
                                                                      "last visit 2021-06-10 07:50"),
             lines[0].constData());
    QVERIFY2(lines[1].startsWith("Home  56.056") && lines[1].endsWith("  1 visit  9:40:00 spent  "
                                                                      "last visit 2021-06-11 00:19"),
             lines[1].constData());
    QVERIFY2(lines[2].startsWith("-  55.700") && lines[2].endsWith("  1 visit  0:29:59 spent  "
                                                                   "last visit 2021-06-10 07:00"),
             lines[2].constData());
    const testsupport::CliRun csv = runCli(args + QStringList{QStringLiteral("--csv")});
    QCOMPARE(csv.status, 0);
    const QList<QByteArray> rows = csv.out.split('\n');
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows[0], QByteArray("name,latitude,longitude,visits,time spent,last visit,town,"
                                 "country\r"));
    QVERIFY2(rows[1].startsWith("Work,55.861")
                 && rows[1].endsWith(",1,15:59:59,2021-06-10 07:50,Moscow,RU\r"),
             rows[1].constData());
    // Nothing written beside the track file.
    QCOMPARE(QDir(dir_.path()).entryList({QStringLiteral("*.ini"), QStringLiteral("drovanta")},
                                         QDir::AllEntries | QDir::Hidden),
             QStringList());
}

void TestTripsCli::placesByPeriod()
{
    // The places of 10 and 11 June, a Thursday and a Friday: all in one
    // week and one month, in the order of the places' list.
    const QStringList args{QStringLiteral("places"), track_, QStringLiteral("--tz"),
                           QStringLiteral("Europe/Moscow"), QStringLiteral("--by")};
    const testsupport::CliRun csv =
        runCli(args + QStringList{QStringLiteral("week"), QStringLiteral("--csv")});
    QCOMPARE(csv.status, 0);
    const QList<QByteArray> rows = csv.out.split('\n');
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows[0], QByteArray("period,name,latitude,longitude,visits,time spent\r"));
    QVERIFY2(rows[1].startsWith("2021-W23,Work,55.861") && rows[1].endsWith(",1,15:59:59\r"),
             rows[1].constData());
    QVERIFY2(rows[3].startsWith("2021-W23,,55.700") && rows[3].endsWith(",1,0:29:59\r"),
             rows[3].constData());
    const testsupport::CliRun text = runCli(args + QStringList{QStringLiteral("month")});
    QCOMPARE(text.status, 0);
    const QList<QByteArray> lines = text.out.split('\n');
    QCOMPARE(lines.size(), 4);
    QVERIFY2(lines[1].startsWith("2021-06  Home  56.056")
                 && lines[1].endsWith("  1 visit  9:40:00 spent"),
             lines[1].constData());
}

void TestTripsCli::placeNames()
{
    const QStringList args{QStringLiteral("places"), track_, QStringLiteral("--tz"),
                           QStringLiteral("Europe/Moscow")};
    const QString names = config_.filePath(QStringLiteral("drovanta/places.ini"));
    // Named where the morning drive started; "Home" given to the place of
    // Thursday, which leaves no place for "Work".
    testsupport::CliRun run = runCli(args + QStringList{"--name", "55.7,37.6=Garage, east",
                                                        "--name", "55.8617,37.5999=Home"});
    QCOMPARE(run.status, 0);
    QVERIFY(QFile::exists(names));
    QList<QByteArray> lines = run.out.split('\n');
    QVERIFY2(lines[0].startsWith("Home  55.861"), lines[0].constData());
    QVERIFY2(lines[1].startsWith("-  56.056"), lines[1].constData());
    QVERIFY2(lines[2].startsWith("Garage, east  55.700"), lines[2].constData());
    // The names stay for the next reading, and for the mileage log.
    QCOMPARE(runCli(args).out, run.out);
    const testsupport::CliRun log =
        runCli({QStringLiteral("trips"), track_, QStringLiteral("--day"),
                QStringLiteral("2021-06-10"), QStringLiteral("--tz"),
                QStringLiteral("Europe/Moscow"), QStringLiteral("--csv")});
    QVERIFY2(log.out.split('\n').value(1).endsWith(",\"Garage, east\",Home,Moscow,Moscow\r"),
             log.out.constData());
    // Forgotten again: found as before.
    run = runCli(args + QStringList{"--name", "55.7,37.6=", "--name", "55.8617,37.5999="});
    QCOMPARE(run.status, 0);
    lines = run.out.split('\n');
    QVERIFY2(lines[0].startsWith("Work  55.861"), lines[0].constData());
    QVERIFY2(lines[2].startsWith("-  55.700"), lines[2].constData());
    // A position that is none is wrong usage, and names nothing.
    run = runCli(args + QStringList{"--name", "95,37.6=Pole"});
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains("--name takes LATITUDE,LONGITUDE=NAME"), run.err.constData());
}

void TestTripsCli::failures_data()
{
    testsupport::addFailureColumns();
    const QString trips = QStringLiteral("trips");
    QTest::newRow("a day without fixes")
        << QStringList{trips, track_, "--day", "2021-06-12"} << 1
        << QStringList{"No track. Please choose another date."};
    QTest::newRow("the track file as output")
        << QStringList{trips, track_, "--day", "2021-06-10", "-o", track_} << 2
        << QStringList{"it is the track file"};
    QTest::newRow("unknown zone")
        << QStringList{trips, track_, "--day", "2021-06-10", "--tz", "Moon/Base"} << 2
        << QStringList{"\"Moon/Base\" is not a time zone"};
    testsupport::addRangeUsageRows(trips, track_);
    QTest::newRow("places by a period that is none")
        << QStringList{"places", track_, "--by", "day"} << 2
        << QStringList{"--by takes week, month or year, not \"day\"."};
}

void TestTripsCli::failures()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QStringList, messageHolds);
    testsupport::checkFailure(args, exitCode, messageHolds, dir_.path());
}

QTEST_GUILESS_MAIN(TestTripsCli)
#include "test_trips_cli.moc"

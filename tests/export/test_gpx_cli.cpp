#include "export/gpx.h"
#include "store/database.h"

#include "cli.h"
#include "digest.h"
#include "messages.h"
#include "trackfile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using testsupport::contents;
using testsupport::digest;
using testsupport::noTrack;
using testsupport::runCli;
using testsupport::TrackFile;
using testsupport::utcStamp;

namespace {

// Another program (xmllint, ogrinfo) run as the tool is.
testsupport::CliRun run(const QString& program, const QStringList& args)
{
    return testsupport::runProgram(program, args, testsupport::cliEnvironment());
}

} // namespace

class TestGpxCli : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void documentIsTheCores_data();
    void documentIsTheCores();
    void debugLog();
    void failures_data();
    void failures();
    void trackFileIsNeverTheOutput();
    void wellFormed();
    void readBackByGdal();

private:
    QByteArray expected(store::StampRange range);
    // The three days of the track as a file.
    QString exported();

    QTemporaryDir dir_;
    QString track_;
    QString bad_;
};

void TestGpxCli::initTestCase()
{
    QVERIFY(!qEnvironmentVariableIsEmpty("DROVANTA_CLI"));
    QVERIFY(dir_.isValid());
    track_ = dir_.filePath(QStringLiteral("track.db"));
    TrackFile track(track_);
    track.exec(QStringLiteral("BEGIN"));
    // 1969-12-31 up to the epoch: 20 fixes, every fifth without an altitude,
    // a jump of several km after the tenth. 1970-01-01: 5 fixes at odd
    // milliseconds, the last without a speed.
    qint64 id = 1;
    for (int i = 0; i < 20; ++i) {
        const double latitude = 48.1 + i * 0.0002 + (i >= 10 ? 0.05 : 0.0);
        track.insert(QStringLiteral("id, stamp, speedMS, latitude, longitude, altitude"),
                     {id++, -20000 + i * 1000, 10 + i * 0.25, latitude, -11.5,
                      i % 5 == 4 ? QVariant() : QVariant(200.0 + i)});
    }
    for (int i = 0; i < 5; ++i)
        track.insert(QStringLiteral("id, stamp, speedMS, latitude, longitude, altitude"),
                     {id++, utcStamp(1970, 1, 1, 9) + i * 1250, i == 4 ? QVariant() : 12.0,
                      48.5 + i * 0.0005, -11.6, 300.5});
    track.exec(QStringLiteral("COMMIT"));

    bad_ = dir_.filePath(QStringLiteral("bad.db"));
    TrackFile bad(bad_);
    bad.add(1, utcStamp(2021, 6, 15, 6), 1, 48.1, 11.5);
    bad.insert(QStringLiteral("id, stamp, latitude, longitude"),
               {77, utcStamp(2021, 6, 15, 6, 0, 1), QVariant(), 11.5});
    bad.add(78, utcStamp(2021, 6, 15, 6, 0, 2), 1, 48.1002, 11.5);
}

QByteArray TestGpxCli::expected(store::StampRange range)
{
    const store::Database db = store::Database::open(track_);
    QByteArray bytes;
    gpx::writeDocument(db, range,
                       [&](const char* data, qsizetype size) { bytes.append(data, size); }, {});
    return bytes;
}

QString TestGpxCli::exported()
{
    const QString out = dir_.filePath(QStringLiteral("days.gpx"));
    if (!QFile::exists(out)) {
        const testsupport::CliRun result = runCli(
            {QStringLiteral("gpx"), track_, QStringLiteral("--from"), QStringLiteral("1969-12-31"),
             QStringLiteral("--to"), QStringLiteral("1970-01-02"), QStringLiteral("-o"), out});
        if (result.status != 0)
            qWarning("%s", result.err.constData());
    }
    return out;
}

void TestGpxCli::documentIsTheCores_data()
{
    QTest::addColumn<QStringList>("range");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    const QDate day(1969, 12, 31);
    QTest::newRow("day") << QStringList{QStringLiteral("--day"), QStringLiteral("1969-12-31")}
                         << day << day;
    QTest::newRow("range, the last day included")
        << QStringList{QStringLiteral("--from"), QStringLiteral("1969-12-31"),
                       QStringLiteral("--to"), QStringLiteral("1970-01-01")}
        << day << day.addDays(1);
}

void TestGpxCli::documentIsTheCores()
{
    QFETCH(QStringList, range);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    const QByteArray document = expected(store::dateRange(from, to));
    QVERIFY(document.startsWith("<?xml"));

    const testsupport::CliRun toStdout = runCli(QStringList{QStringLiteral("gpx"), track_} + range);
    QCOMPARE(toStdout.status, 0);
    QCOMPARE(toStdout.err, QByteArray());
    QCOMPARE(toStdout.out, document);

    // -o replaces an existing file with the same bytes.
    const QString out = dir_.filePath(QStringLiteral("out.gpx"));
    {
        QFile old(out);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older export");
    }
    const testsupport::CliRun toFile =
        runCli(QStringList{QStringLiteral("gpx"), track_, QStringLiteral("-o"), out} + range);
    QCOMPARE(toFile.status, 0);
    QCOMPARE(toFile.out, QByteArray());
    QCOMPARE(contents(out), document);
}

void TestGpxCli::debugLog()
{
    const store::StampRange range = store::dayRange(QDate(1969, 12, 31));
    const testsupport::CliRun result =
        runCli({QStringLiteral("gpx"), track_, QStringLiteral("--day"),
                QStringLiteral("1969-12-31"), QStringLiteral("--debug"), QStringLiteral("-o"),
                dir_.filePath(QStringLiteral("log.gpx"))});
    QCOMPARE(result.status, 0);
    QCOMPARE(QString::fromUtf8(result.err).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             (QStringList{QStringLiteral("OpenFile: ") + track_, QStringLiteral("export to GPX"),
                          store::rangeRowsQuery(range), QStringLiteral("found: 20 records")}));
}

void TestGpxCli::failures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("messageHolds");
    const QString gpx = QStringLiteral("gpx");
    const QString day = QStringLiteral("--day");
    const QString missing = dir_.filePath(QStringLiteral("missing.db"));
    QTest::newRow("empty day") << QStringList{gpx, track_, day, QStringLiteral("1970-01-02")} << 1
                               << QStringList{noTrack};
    QTest::newRow("NULL latitude")
        << QStringList{gpx, bad_, day, QStringLiteral("2021-06-15")} << 1
        << QStringList{bad_, QStringLiteral("id 77"), QStringLiteral("\"latitude\""),
                       QStringLiteral("NULL")};
    QTest::newRow("missing track file")
        << QStringList{gpx, missing, day, QStringLiteral("2021-06-15")} << 1
        << QStringList{missing};
    QTest::newRow("no range") << QStringList{gpx, track_} << 2
                              << QStringList{QStringLiteral("--day")};
    QTest::newRow("not a date") << QStringList{gpx, track_, day, QStringLiteral("31.12.1969")} << 2
                                << QStringList{QStringLiteral("31.12.1969")};
}

void TestGpxCli::failures()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QStringList, messageHolds);
    const QByteArray trackBefore = digest(track_);
    const QByteArray badBefore = digest(bad_);

    // Standard output gets nothing; with -o an existing file keeps its bytes
    // and no other file appears.
    const testsupport::CliRun toStdout = runCli(args);
    QCOMPARE(toStdout.status, exitCode);
    QCOMPARE(toStdout.out, QByteArray());
    const QString err = QString::fromLocal8Bit(toStdout.err);
    for (const QString& part : messageHolds)
        QVERIFY2(err.contains(part), qPrintable(err));

    QTemporaryDir place;
    const QString out = place.filePath(QStringLiteral("kept.gpx"));
    {
        QFile old(out);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the export of last week");
    }
    const testsupport::CliRun toFile = runCli(args + QStringList{QStringLiteral("-o"), out});
    QCOMPARE(toFile.status, exitCode);
    QCOMPARE(contents(out), QByteArray("the export of last week"));
    QCOMPARE(QDir(place.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("kept.gpx")});

    QCOMPARE(digest(track_), trackBefore);
    QCOMPARE(digest(bad_), badBefore);
}

void TestGpxCli::trackFileIsNeverTheOutput()
{
    const QByteArray before = digest(track_);
    const testsupport::CliRun result = runCli(
        {QStringLiteral("gpx"), track_, QStringLiteral("--day"), QStringLiteral("1969-12-31"),
         QStringLiteral("-o"), QDir(dir_.path()).filePath(QStringLiteral("./track.db"))});
    QCOMPARE(result.status, 2);
    QVERIFY2(QString::fromLocal8Bit(result.err).contains(QLatin1String("track file")),
             result.err.constData());
    QCOMPARE(digest(track_), before);
}

void TestGpxCli::wellFormed()
{
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty())
        QSKIP("xmllint (libxml2-utils) is not installed");
    const testsupport::CliRun result = run(xmllint, {QStringLiteral("--noout"), exported()});
    QVERIFY2(result.status == 0, result.err.constData());
    QCOMPARE(result.err, QByteArray());
}

// GDAL's GPX driver reads the points back with their times, elevations,
// speeds and segments.
void TestGpxCli::readBackByGdal()
{
    const QString ogrinfo = QStandardPaths::findExecutable(QStringLiteral("ogrinfo"));
    if (ogrinfo.isEmpty())
        QSKIP("GDAL's ogrinfo is not installed");
    const testsupport::CliRun result =
        run(ogrinfo,
            {QStringLiteral("-ro"), QStringLiteral("-q"), QStringLiteral("-oo"),
             QStringLiteral("GPX_USE_EXTENSIONS=YES"), exported(), QStringLiteral("track_points")});
    const QString info = QString::fromUtf8(result.out);
    QVERIFY2(result.status == 0, result.err.constData());

    // Per point: its segment, time, elevation and speed ("" when left out).
    struct Point {
        int segment;
        QString time, ele, speed;
        bool operator==(const Point&) const = default;
    };
    QList<Point> points;
    const QRegularExpression field(QStringLiteral("^\\s+(\\w+) \\(\\w+\\) = (.*)$"),
                                   QRegularExpression::MultilineOption);
    const QRegularExpression speed(QStringLiteral("<gpxtpx:speed>([^<]*)</gpxtpx:speed>"));
    for (const QString& feature : info.split(QStringLiteral("OGRFeature(track_points)"))) {
        if (!feature.contains(QLatin1String("track_seg_id")))
            continue;
        Point point{-1, {}, {}, {}};
        for (auto it = field.globalMatch(feature); it.hasNext();) {
            const auto match = it.next();
            const QString name = match.captured(1);
            if (name == QLatin1String("track_seg_id"))
                point.segment = match.captured(2).toInt();
            else if (name == QLatin1String("time"))
                point.time = match.captured(2);
            else if (name == QLatin1String("ele"))
                point.ele = match.captured(2);
            else if (name == QLatin1String("gpxtpx_TrackPointExtension"))
                point.speed = speed.match(match.captured(2)).captured(1);
        }
        points << point;
    }
    QCOMPARE(points.size(), 25);
    // Before the epoch, up to it, after the jump; points without altitude.
    QCOMPARE(points[0], (Point{0, QStringLiteral("1969/12/31 23:59:40+00"), QStringLiteral("200"),
                               QStringLiteral("10")}));
    QCOMPARE(points[4].ele, QString());
    QCOMPARE(points[9], (Point{0, QStringLiteral("1969/12/31 23:59:49+00"), QString(),
                               QStringLiteral("12.25")}));
    QCOMPARE(points[10], (Point{1, QStringLiteral("1969/12/31 23:59:50+00"), QStringLiteral("210"),
                                QStringLiteral("12.5")}));
    QCOMPARE(points[19].time, QStringLiteral("1969/12/31 23:59:59+00"));
    // A jump of 40 km to the next day's fixes, at odd milliseconds; the last
    // one without a speed.
    QCOMPARE(points[20].segment, 2);
    QCOMPARE(points[21].time, QStringLiteral("1970/01/01 09:00:01.250+00"));
    QCOMPARE(points[24], (Point{2, QStringLiteral("1970/01/01 09:00:05+00"),
                                QStringLiteral("300.5"), QString()}));
}

QTEST_GUILESS_MAIN(TestGpxCli)
#include "test_gpx_cli.moc"

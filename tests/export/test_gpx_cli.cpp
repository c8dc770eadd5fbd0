/*
 * Runs the command line tool's gpx export on a small track and has two independent programs judge
 * the result. initTestCase writes 25 fixes around the epoch to a database in a temporary
 * directory. Both tests get the GPX file through exported(), which runs the tool when the file is
 * not there yet, so they work in either order. xmllint then checks that the XML parses, and
 * ogrinfo prints the track points, which are parsed back and compared with the fixes put in. A
 * test is skipped when its program is not installed.
 */
#include "cli.h"
#include "trackfile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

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
    // QtTest calls this slot by its name before the tests; if a check in it fails, the tests do
    // not run.
    void initTestCase();
    void wellFormed();
    void readBackByGdal();

private:
    // The three days of the track as a file.
    QString exported();

    // Holds both the database and the exported file, and removes them when the test object is
    // destroyed.
    QTemporaryDir dir_;
    QString track_;
};

void TestGpxCli::initTestCase()
{
    QVERIFY(!qEnvironmentVariableIsEmpty("DROVANTA_CLI"));
    QVERIFY(dir_.isValid());
    track_ = dir_.filePath(QStringLiteral("track.db"));
    TrackFile track(track_);
    // One transaction holds the 25 inserts, which would otherwise be committed one by one.
    track.exec(QStringLiteral("BEGIN"));
    // 1969-12-31 up to the epoch: 20 fixes, every fifth without an altitude,
    // a jump of several km after the tenth. 1970-01-01: 5 fixes at odd
    // milliseconds, the last without a speed.
    qint64 id = 1;
    for (int i = 0; i < 20; ++i) {
        // From i = 9 to i = 10 the latitude goes from 48.1018 to 48.1520, about 5.6 km, while
        // other steps are about 22 m. That jump has to start segment 1.
        const double latitude = 48.1 + i * 0.0002 + (i >= 10 ? 0.05 : 0.0);
        // Stamps are milliseconds since the epoch and negative here: i = 0 is -20000, or 23:59:40,
        // and i = 19 is -1000, or 23:59:59. The fixes 4, 9, 14 and 19 get a NULL altitude.
        track.insert(QStringLiteral("id, stamp, speedMS, latitude, longitude, altitude"),
                     {id++, -20000 + i * 1000, 10 + i * 0.25, latitude, -11.5,
                      i % 5 == 4 ? QVariant() : QVariant(200.0 + i)});
    }
    // Steps of 1250 ms give 09:00:01.250 for the second fix and a whole second, 09:00:05, for the
    // last, so times with and without a fraction are both covered.
    for (int i = 0; i < 5; ++i)
        track.insert(QStringLiteral("id, stamp, speedMS, latitude, longitude, altitude"),
                     {id++, utcStamp(1970, 1, 1, 9) + i * 1250, i == 4 ? QVariant() : 12.0,
                      48.5 + i * 0.0005, -11.6, 300.5});
    track.exec(QStringLiteral("COMMIT"));
}

QString TestGpxCli::exported()
{
    const QString out = dir_.filePath(QStringLiteral("days.gpx"));
    // The file doubles as the mark that the export has been done; a second call returns the same
    // path without running the tool again.
    if (!QFile::exists(out)) {
        const testsupport::CliRun result = runCli(
            {QStringLiteral("gpx"), track_, QStringLiteral("--from"), QStringLiteral("1969-12-31"),
             QStringLiteral("--to"), QStringLiteral("1970-01-02"), QStringLiteral("-o"), out});
        // QVERIFY cannot be used in a function that returns a value, so a failure is only printed
        // here and the caller's own checks have to notice it.
        if (result.status != 0)
            qWarning("%s", result.err.constData());
    }
    return out;
}

void TestGpxCli::wellFormed()
{
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty())
        QSKIP("xmllint (libxml2-utils) is not installed");
    const testsupport::CliRun result = run(xmllint, {QStringLiteral("--noout"), exported()});
    QVERIFY2(result.status == 0, result.err.constData());
    // xmllint can print a warning and still exit with 0, so its error output has to be empty as
    // well.
    QCOMPARE(result.err, QByteArray());
}

// GDAL's GPX driver reads the points back with their times, elevations,
// speeds and segments.
void TestGpxCli::readBackByGdal()
{
    const QString ogrinfo = QStandardPaths::findExecutable(QStringLiteral("ogrinfo"));
    if (ogrinfo.isEmpty())
        QSKIP("GDAL's ogrinfo is not installed");
    // GPX_USE_EXTENSIONS makes the driver show the extension elements as fields; without it the
    // speeds would be missing from the output.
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
        // QCOMPARE needs this to compare whole points. A null and an empty QString count as equal,
        // so QString() stands for a value left out.
        bool operator==(const Point&) const = default;
    };
    QList<Point> points;
    // With MultilineOption ^ and $ match at each line, so "  ele (Real) = 200" yields "ele" and
    // "200".
    const QRegularExpression field(QStringLiteral("^\\s+(\\w+) \\(\\w+\\) = (.*)$"),
                                   QRegularExpression::MultilineOption);
    const QRegularExpression speed(QStringLiteral("<gpxtpx:speed>([^<]*)</gpxtpx:speed>"));
    // The text before the first feature becomes a piece of its own; it has no track_seg_id and is
    // passed over.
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
    // QCOMPARE leaves the function on a mismatch, so the fixed indices below are reached only when
    // the 20 + 5 points are there.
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

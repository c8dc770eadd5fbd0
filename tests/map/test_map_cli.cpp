/*
 * Runs the command line program as a separate process on small track files and holds its exit
 * status, standard output and standard error against what the library gives for the same rows
 * inside the test. The reference comes from expected(), the program's answer from run(), and both
 * carry the same tile token so that whole pages can be compared byte for byte. The track files are
 * written once, before the tests that read them, except for the long one that cutDrawing makes for
 * itself. Everything the tests write lies in one temporary directory.
 */
#include "map/range.h"
#include "store/fixes.h"

#include "heldrows.h"
#include "cli.h"
#include "messages.h"
#include "trackfile.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using testsupport::TrackFile;
using testsupport::utcStamp;

namespace {

using Run = testsupport::CliRun;

// The space, quotes, ampersand and angle brackets would all do harm if they reached a URL or
// script unencoded. The start, pk.token, is the same raw or percent-encoded, so debugLog can
// search for either form with it.
const char tileToken[] = "pk.token with \"quotes\" & <tags>";
using testsupport::noTrack;

} // namespace

class TestMapCli : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void pageIsTheWindowsPage_data();
    void pageIsTheWindowsPage();
    void statsLabel_data();
    void statsLabel();
    void debugLog();
    void cutDrawing();
    void failures_data();
    void failures();

private:
    // The default locale prints a decimal point and takes UTF-8; statsLabel is the test that asks
    // for another one.
    QProcessEnvironment environment(const QString& locale = QStringLiteral("C.UTF-8")) const;
    Run run(const QStringList& args, const QString& locale = QStringLiteral("C.UTF-8"));
    map::Drawing expected(const QString& path, store::StampRange range, map::DrawOptions options);

    // Deletes its directory when the test object goes, so tracks, pages and settings need no
    // clean-up of their own.
    QTemporaryDir dir_;
    QString track_;
    QString bad_;
};

void TestMapCli::initTestCase()
{
    // Qt Test runs no test function after initTestCase has failed, so a missing setting gives one
    // clear failure here and not one per row.
    QVERIFY(!qEnvironmentVariableIsEmpty("DROVANTA_CLI"));
    track_ = dir_.filePath(QStringLiteral("track.db"));
    TrackFile track(track_);
    // Without a transaction SQLite would commit each of the 1505 inserts by itself, which is far
    // slower.
    track.exec(QStringLiteral("BEGIN"));
    // 1500 fixes on 2021-06-15 (thinned by default), one jump, speeds 0..35 m/s;
    // a few on the next day.
    qint64 id = 1;
    for (int i = 0; i < 1500; ++i) {
        // Steps are 0.0003 degrees, about 33 m north. The extra 0.05 stays on from fix 700, so
        // only the hop from 699 to 700 is long, about 5.6 km.
        const double latitude = 48.1 + i * 0.0003 + (i >= 700 ? 0.05 : 0.0);
        track.add(id++, utcStamp(2021, 6, 15, 6) + i * 1000, (i * 7) % 36, latitude,
                  11.5 + i * 0.0001);
    }
    // These make the two-day range differ from the single day, 1505 fixes against 1500.
    for (int i = 0; i < 5; ++i)
        track.add(id++, utcStamp(2021, 6, 16, 9) + i * 1000, 12, 48.5 + i * 0.0005, 11.6);
    track.exec(QStringLiteral("COMMIT"));

    bad_ = dir_.filePath(QStringLiteral("bad.db"));
    TrackFile bad(bad_);
    bad.add(1, utcStamp(2021, 6, 15, 6), 1, 48.1, 11.5);
    bad.add(2, utcStamp(2021, 6, 15, 6, 0, 1), 1, 48.1001, 11.5);
    // An invalid QVariant is stored as NULL. Good rows stand on both sides, so the error comes up
    // in the middle of the walk and has to name id 3 itself.
    bad.insert(QStringLiteral("id, stamp, speedMS, latitude, longitude"),
               {3, utcStamp(2021, 6, 15, 6, 0, 2), 1, QVariant(), 11.5});
    bad.add(4, utcStamp(2021, 6, 15, 6, 0, 3), 1, 48.1003, 11.5);
}

QProcessEnvironment TestMapCli::environment(const QString& locale) const
{
    QProcessEnvironment environment = testsupport::cliEnvironment(locale);
    // Settings of whoever runs the tests must not change the program's output.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("DROVANTA_TILE_TOKEN"), QString::fromUtf8(tileToken));
    // A value inherited from the shell would reach the program but not expected(), and the two
    // pages could then differ.
    environment.remove(QStringLiteral("DROVANTA_MAPS_KEY"));
    // LANGUAGE can outrank the other locale variables when messages are chosen, which would undo
    // the locale asked for here.
    environment.remove(QStringLiteral("LANGUAGE"));
    return environment;
}

Run TestMapCli::run(const QStringList& args, const QString& locale)
{
    return testsupport::runCli(args, environment(locale));
}

// The caller must pass options that match the program's switches, since nothing here derives one
// from the other.
map::Drawing TestMapCli::expected(const QString& path, store::StampRange range,
                                  map::DrawOptions options)
{
    // The window's way: every row fetched, then drawn.
    const store::Database db = store::Database::open(path);
    const testsupport::FixRows rows = testsupport::fetchFixes(db, range, map::rowsNeeded(options));
    return testsupport::drawTrack(rows, options, {QString::fromUtf8(tileToken), QString()},
                          [](const QString&) {});
}

void TestMapCli::pageIsTheWindowsPage_data()
{
    QTest::addColumn<QStringList>("options");
    // oneColor and optimize restate the switches for the library: --speed-colors goes with
    // oneColor false, --no-thinning with optimize false. A new row has to keep both sides in step.
    QTest::addColumn<bool>("oneColor");
    QTest::addColumn<bool>("optimize");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    const QDate day(2021, 6, 15);
    const QStringList dayOption{QStringLiteral("--day"), QStringLiteral("2021-06-15")};
    QTest::newRow("day") << dayOption << true << true << day << day;
    QTest::newRow("speed colours")
        << dayOption + QStringList{QStringLiteral("--speed-colors")} << false << true << day << day;
    QTest::newRow("no thinning") << dayOption + QStringList{QStringLiteral("--no-thinning")} << true
                                 << false << day << day;
    QTest::newRow("range, both days included")
        << QStringList{QStringLiteral("--from"), QStringLiteral("2021-06-15"),
                       QStringLiteral("--to"), QStringLiteral("2021-06-16"),
                       QStringLiteral("--speed-colors")}
        << false << true << day << day.addDays(1);
    // The window's additions: fitted view, end markers, legend, scale bar.
    QTest::newRow("with the additions")
        << QStringList{QStringLiteral("--from"), QStringLiteral("2021-06-15"),
                       QStringLiteral("--to"), QStringLiteral("2021-06-16"),
                       QStringLiteral("--speed-colors"), QStringLiteral("--fit"),
                       QStringLiteral("--markers"), QStringLiteral("--legend"),
                       QStringLiteral("--scale")}
        << false << true << day << day.addDays(1);
}

void TestMapCli::pageIsTheWindowsPage()
{
    QFETCH(QStringList, options);
    QFETCH(bool, oneColor);
    QFETCH(bool, optimize);
    QFETCH(QDate, from);
    QFETCH(QDate, to);

    map::DrawOptions drawOptions{oneColor, optimize};
    // The four additions are read off the row's own switches, so they need no columns.
    drawOptions.fit = options.contains(QStringLiteral("--fit"));
    drawOptions.markers = options.contains(QStringLiteral("--markers"));
    drawOptions.legend = options.contains(QStringLiteral("--legend"));
    drawOptions.scale = options.contains(QStringLiteral("--scale"));
    const map::Drawing drawing = expected(track_, store::dateRange(from, to), drawOptions);
    const Run toStdout = run(QStringList{QStringLiteral("page"), track_} + options);
    // Status and standard error come first because QCOMPARE leaves the function at the first
    // mismatch, and they explain a failed run better than two differing pages.
    QCOMPARE(toStdout.status, 0);
    QCOMPARE(toStdout.err, QByteArray());
    QCOMPARE(toStdout.out, drawing.html);
    // The token reaches the page only percent-encoded.
    QVERIFY(
        toStdout.out.contains("access_token=pk.token%20with%20%22quotes%22%20%26%20%3Ctags%3E'"));
    // Without the additions' options the page ends with the centring line and
    // the after half, as it always did.
    QCOMPARE(toStdout.out.contains("fitBounds"), drawOptions.fit);
    // The one row with markers, legend or scale also has --fit, so this flag stands for all the
    // additions.
    if (!drawOptions.fit)
        QVERIFY(toStdout.out.endsWith(");\r\n</script>\r\n</body>\r\n</html>\r\n"));

    // All rows write to the same page.html. From the second row on the program has to replace an
    // existing file, and a remainder of a longer page would fail the comparison.
    const QString out = dir_.filePath(QStringLiteral("page.html"));
    const Run toFile =
        run(QStringList{QStringLiteral("page"), track_, QStringLiteral("-o"), out} + options);
    QCOMPARE(toFile.status, 0);
    QCOMPARE(toFile.out, QByteArray());
    QFile file(out);
    // Opened without QIODevice::Text, which would turn the page's CRLF line ends into LF on
    // reading.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), drawing.html);
}

void TestMapCli::statsLabel_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QLocale>("expectedLocale");
    QTest::newRow("decimal point") << QStringLiteral("C.UTF-8") << QLocale::c();
    QTest::newRow("decimal comma") << QStringLiteral("de_DE.UTF-8") << QLocale(QLocale::German);
}

void TestMapCli::statsLabel()
{
    QFETCH(QString, locale);
    QFETCH(QLocale, expectedLocale);
    // Default options here, no drawing switches below: the program's defaults have to be the
    // library's.
    const map::Drawing drawing = expected(track_, store::dayRange(QDate(2021, 6, 15)), {});
    const Run result = run(
        {QStringLiteral("stats"), track_, QStringLiteral("--day"), QStringLiteral("2021-06-15")},
        locale);
    QCOMPARE(result.status, 0);
    const QString label = map::statsLabel(drawing.stats, expectedLocale);
    QCOMPARE(QString::fromUtf8(result.out), label + QLatin1Char('\n'));
    // These two checks keep the test from passing when both sides agree on an empty or zero label.
    QVERIFY(label.startsWith(QLatin1String("Total distance: ")));
    QVERIFY(!label.contains(QLatin1String("Total distance: 0 km")));
}

void TestMapCli::debugLog()
{
    const store::StampRange range = store::dayRange(QDate(2021, 6, 15));
    const map::Drawing drawing = expected(track_, range, {});
    const Run result = run({QStringLiteral("stats"), track_, QStringLiteral("--day"),
                            QStringLiteral("2021-06-15"), QStringLiteral("--debug")});
    QCOMPARE(result.status, 0);
    const QStringList lines =
        QString::fromUtf8(result.err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The whole log is compared, order included. Both counts are 1500 although thinning is on; the
    // number of segments depends on the thinning, so it is taken from the reference drawing.
    QCOMPARE(lines, (QStringList{
                        QStringLiteral("OpenFile: ") + track_, store::rangeRowsQuery(range),
                        QStringLiteral("found: 1500 records"), QStringLiteral("Build points: 1500"),
                        QStringLiteral("Use optimization counter: 5"),
                        QStringLiteral("total points on map: %1").arg(drawing.segments)}));
    // Credentials are never logged.
    QVERIFY(!result.err.contains("pk.token"));
}

void TestMapCli::cutDrawing()
{
    // 60,100 close fixes: unthinned, the drawing stops at 60,001 segments and
    // says so on standard error; the page stays as it was, the figures cover
    // every row.
    const QString path = dir_.filePath(QStringLiteral("long.db"));
    {
        // Fixes are a second apart, so 60,100 of them span under 17 hours and stay within one day.
        // The 60,001st segment ends at i = 60001, the last short hop, and the 98 long hops after
        // it add about 9.8 km that only the figures can show. The block closes the track before it
        // is read.
        TrackFile track(path);
        // About 1.1 m a hop up to row 60,001, then 100 m hops: 66.7 km drawn,
        // 76.5 km driven.
        track.exec(QStringLiteral(
                       "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < "
                       "60099) INSERT INTO points (id, battery, stamp, speedMS, latitude, "
                       "longitude, altitude) SELECT i + 1, 90, %1 + i * 1000, i % 30, "
                       "40.0 + min(i, 60001) * 0.00001 + max(i - 60001, 0) * 0.0009, -3.7, 600 "
                       "FROM n")
                       .arg(utcStamp(2022, 3, 1)));
    }
    const store::StampRange range = store::dayRange(QDate(2022, 3, 1));
    const QStringList day{path, QStringLiteral("--day"), QStringLiteral("2022-03-01")};
    // The curly quotes are spelt as UTF-8 bytes because standard error is compared as bytes.
    const QByteArray note =
        "Drawn: the first 60,000 segments; turn on \xe2\x80\x9cOptimize long tracks\xe2\x80\x9d to "
        "see all\n";
    const map::Drawing cut = expected(path, range, {true, false});
    QVERIFY(cut.cut);
    QCOMPARE(cut.segments, 60001);
    const Run page = run(QStringList{QStringLiteral("page")} + day
                         + QStringList{QStringLiteral("--no-thinning")});
    QCOMPARE(page.status, 0);
    QCOMPARE(page.out, cut.html);
    // A cut drawing is no failure: the status stays 0 and the note keeps out of the page.
    QCOMPARE(page.err, note);
    const Run stats = run(QStringList{QStringLiteral("stats")} + day
                          + QStringList{QStringLiteral("--no-thinning")});
    QCOMPARE(stats.status, 0);
    QCOMPARE(stats.err, note);
    QCOMPARE(QString::fromUtf8(stats.out),
             map::statsLabel(cut.stats, QLocale::c()) + QLatin1Char('\n'));
    // Figures that stopped at the cut would give 67 km. The top speed is 29 m/s, from i % 30,
    // times 3.6.
    QVERIFY(stats.out.startsWith("Total distance: 77 km, Max speed: 104.40 km/h"));

    // Thinning changes what is drawn, not what is summed: the note is gone and the figures are the
    // same.
    const Run thinned = run(QStringList{QStringLiteral("stats")} + day);
    QCOMPARE(thinned.status, 0);
    QCOMPARE(thinned.err, QByteArray());
    QCOMPARE(thinned.out, stats.out);
}

void TestMapCli::failures_data()
{
    testsupport::addFailureColumns();

    const QString page = QStringLiteral("page");
    const QString stats = QStringLiteral("stats");
    const QString day = QStringLiteral("--day");
    // The empty days lie just outside the track, 14 June before its first fix and 17 June after
    // its last.
    QTest::newRow("page of an empty day")
        << QStringList{page, track_, day, QStringLiteral("2021-06-14")} << 1
        << QStringList{noTrack};
    QTest::newRow("stats of an empty day")
        << QStringList{stats, track_, day, QStringLiteral("2021-06-17")} << 1
        << QStringList{noTrack};
    QTest::newRow("NULL latitude mid-walk")
        << QStringList{page, bad_, day, QStringLiteral("2021-06-15")} << 1
        << QStringList{bad_, QStringLiteral("id 3"), QStringLiteral("\"latitude\"")};
    QTest::newRow("missing file") << QStringList{stats, dir_.filePath(QStringLiteral("missing.db")),
                                                 day, QStringLiteral("2021-06-15")}
                                  << 1 << QStringList{dir_.filePath(QStringLiteral("missing.db"))};
    // Both commands get the same shared rows, so their range options have to fail alike.
    testsupport::addRangeUsageRows(page, track_);
    testsupport::addRangeUsageRows(stats, track_);
}

void TestMapCli::failures()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QStringList, messageHolds);
    // A page that fails is not written, not even in part.
    if (args.first() == QLatin1String("page"))
        args << QStringLiteral("-o") << dir_.filePath(QStringLiteral("failed.html"));
    // The directory passed here is the one in which failed.html would turn up.
    testsupport::checkFailure(args, exitCode, messageHolds, dir_.path(), environment());
}

// No window is opened, so the tests run without a display.
QTEST_GUILESS_MAIN(TestMapCli)
#include "test_map_cli.moc"

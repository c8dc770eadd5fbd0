/*
 * Runs the CLI's kml command as a child process and holds its exit status, both streams and the
 * files it leaves against what the core library gives for the same track. initTestCase writes two
 * track files into a temporary folder, a good one and one with a broken row, and the later tests
 * share them, so none may change them. The expected document is built in this process by
 * kml::buildDocument, which makes the comparison one of bytes. The failure tests also compare
 * folder listings and digests from before and after a run.
 */
#include "export/kml.h"
#include "store/database.h"

#include "cli.h"
#include "digest.h"
#include "messages.h"
#include "trackfile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using testsupport::contents;
using testsupport::digest;
using testsupport::TrackFile;
using testsupport::utcStamp;

namespace {

using Run = testsupport::CliRun;

using testsupport::noTrack;

// A failed check in here returns from this helper only: the test is marked as failed but the
// caller runs on. The file is closed on return, so its bytes are on disk before a CLI process is
// started.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

// Qt Test runs initTestCase first and calls each _data slot before the slot of the same name, so
// the tables can already use track_ and bad_.
class TestKmlCli : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void documentIsTheCores_data();
    void documentIsTheCores();
    void debugLog();
    void failures_data();
    void failures();
    void unwritableTarget_data();
    void unwritableTarget();
    void readOnlyFolder();
    void trackFileIsNeverTheOutput();
    void readsAsOneLineString();

private:
    Run run(const QStringList& args);
    // The bytes the core builds for the range from track_, the yardstick for the CLI's output.
    QByteArray expected(store::StampRange range);

    // Goes with its contents when the test object is destroyed. Exports written here stay until
    // then, so each test uses an output name of its own.
    QTemporaryDir dir_;
    QString track_;
    // A track with one unreadable row between two good ones.
    QString bad_;
    // Fixes written to track_: 600 + 5 + 1 = 606.
    int trackFixes_ = 0;
};

void TestKmlCli::initTestCase()
{
    // A failed check in initTestCase keeps the other tests from running, so a missing CLI path
    // shows up once, here.
    QVERIFY(!qEnvironmentVariableIsEmpty("DROVANTA_CLI"));
    QVERIFY(dir_.isValid());
    track_ = dir_.filePath(QStringLiteral("track.db"));
    TrackFile track(track_);
    // One transaction for all the inserts. The CLI is another process and sees the rows only once
    // the COMMIT below is through.
    track.exec(QStringLiteral("BEGIN"));
    // 600 fixes on 2021-06-15 with one jump of several km, a few on the 16th,
    // one on the 18th.
    qint64 id = 1;
    // One fix a second from 06:00:00 to 06:09:59. A step of 0.0002 degrees north is about 22 m;
    // between i = 299 (48.1598) and i = 300 (48.21) it is 0.0502 degrees, about 5.6 km, the first
    // of the three jumps that readsAsOneLineString counts on.
    for (int i = 0; i < 600; ++i) {
        const double latitude = 48.1 + i * 0.0002 + (i >= 300 ? 0.05 : 0.0);
        track.add(id++, utcStamp(2021, 6, 15, 6) + i * 1000, 10, latitude, -11.5 - i * 0.0001);
    }
    // The second jump lies before these: from 48.2698 on the 15th to 48.5, over 25 km. Among
    // themselves they are some 56 m apart.
    for (int i = 0; i < 5; ++i)
        track.add(id++, utcStamp(2021, 6, 16, 9) + i * 1000, 12, 48.5 + i * 0.0005, -11.6);
    // The third jump, about 11 km. The last second of the day shows whether a range ending on the
    // 18th takes in the whole of that day.
    track.add(id++, utcStamp(2021, 6, 18, 23, 59, 59), 12, 48.6, -11.6);
    track.exec(QStringLiteral("COMMIT"));
    // id is already the next free one, 607, hence the minus one.
    trackFixes_ = int(id - 1);

    // Row 77 holds text where a number belongs. The good rows around it mean that the export has
    // begun reading before it meets the fault, and that the message has to pick out the right id.
    bad_ = dir_.filePath(QStringLiteral("bad.db"));
    TrackFile bad(bad_);
    bad.add(1, utcStamp(2021, 6, 15, 6), 1, 48.1, 11.5);
    bad.insert(QStringLiteral("id, stamp, latitude, longitude"),
               {77, utcStamp(2021, 6, 15, 6, 0, 1), 48.1001, QStringLiteral("east")});
    bad.add(78, utcStamp(2021, 6, 15, 6, 0, 2), 1, 48.1002, 11.5);
}

Run TestKmlCli::run(const QStringList& args)
{
    const QProcessEnvironment environment = testsupport::cliEnvironment();
    return testsupport::runCli(args, environment);
}

// Opens the track anew on each call and drops the database on return, before the test starts the
// CLI. The empty options stand for a command line without further switches.
QByteArray TestKmlCli::expected(store::StampRange range)
{
    const store::Database db = store::Database::open(track_);
    return kml::buildDocument(db, range, {}).bytes;
}

void TestKmlCli::documentIsTheCores_data()
{
    QTest::addColumn<QStringList>("range");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    const QDate day(2021, 6, 15);
    QTest::newRow("day") << QStringList{QStringLiteral("--day"), QStringLiteral("2021-06-15")}
                         << day << day;
    // day.addDays(3) is the 18th, the same last day as in --to. A CLI that stopped at the start of
    // that day would lose the fix at 23:59:59 and differ from the core.
    QTest::newRow("range, the last day included")
        << QStringList{QStringLiteral("--from"), QStringLiteral("2021-06-15"),
                       QStringLiteral("--to"), QStringLiteral("2021-06-18")}
        << day << day.addDays(3);
}

void TestKmlCli::documentIsTheCores()
{
    QFETCH(QStringList, range);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    // Both dates count as included; for a single day they are equal.
    const QByteArray document = expected(store::dateRange(from, to));
    // Without this, two equally empty results would pass the comparisons below.
    QVERIFY(document.startsWith("<?xml"));

    const Run toStdout = run(QStringList{QStringLiteral("kml"), track_} + range);
    QCOMPARE(toStdout.status, 0);
    QCOMPARE(toStdout.err, QByteArray());
    QCOMPARE(toStdout.out, document);

    // -o replaces an existing file with the same bytes.
    const QString out = dir_.filePath(QStringLiteral("out.kml"));
    writeFile(out, "an older export");
    const Run toFile =
        run(QStringList{QStringLiteral("kml"), track_, QStringLiteral("-o"), out} + range);
    QCOMPARE(toFile.status, 0);
    QCOMPARE(toFile.out, QByteArray());
    QCOMPARE(contents(out), document);
}

// The log goes to standard error, one entry a line. The query is compared as one element of the
// split text, so rangeRowsQuery must give it without line breaks. All 600 fixes of the 15th count
// as found, the one after the jump included, though the line drawn leaves that one out.
void TestKmlCli::debugLog()
{
    const store::StampRange range = store::dayRange(QDate(2021, 6, 15));
    const Run result = run({QStringLiteral("kml"), track_, QStringLiteral("--day"),
                            QStringLiteral("2021-06-15"), QStringLiteral("--debug"),
                            QStringLiteral("-o"), dir_.filePath(QStringLiteral("log.kml"))});
    QCOMPARE(result.status, 0);
    const QStringList lines =
        QString::fromUtf8(result.err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines,
             (QStringList{QStringLiteral("OpenFile: ") + track_, QStringLiteral("export to KML"),
                          store::rangeRowsQuery(range), QStringLiteral("found: 600 records")}));
}

// Exit status 1 goes with a request that is well formed but fails on the data or the file, 2 with
// a wrong command line. An empty messageHolds leaves the wording unchecked.
void TestKmlCli::failures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("messageHolds");
    const QString kml = QStringLiteral("kml");
    const QString day = QStringLiteral("--day");
    const QString missing = dir_.filePath(QStringLiteral("missing.db"));

    // The 17th lies between the fixes of the 16th and the 18th, so the file has a track but none
    // on this day.
    QTest::newRow("empty day") << QStringList{kml, track_, day, QStringLiteral("2021-06-17")} << 1
                               << QStringList{noTrack};
    // Status 1 and not 2: equal dates are a valid range that merely holds nothing.
    QTest::newRow("From equal to To is one day, here empty")
        << QStringList{kml,
                       track_,
                       QStringLiteral("--from"),
                       QStringLiteral("2021-06-17"),
                       QStringLiteral("--to"),
                       QStringLiteral("2021-06-17")}
        << 1 << QStringList{noTrack};
    // The message has to lead the user to the cell: file, row id, column and the value found
    // there.
    QTest::newRow("bad longitude")
        << QStringList{kml, bad_, day, QStringLiteral("2021-06-15")} << 1
        << QStringList{bad_, QStringLiteral("id 77"), QStringLiteral("\"longitude\""),
                       QStringLiteral("east")};
    QTest::newRow("missing track file")
        << QStringList{kml, missing, day, QStringLiteral("2021-06-15")} << 1
        << QStringList{missing};
    QTest::newRow("two files") << QStringList{kml, track_, bad_, day, QStringLiteral("2021-06-15")}
                               << 2 << QStringList{};
    QTest::newRow("unknown option")
        << QStringList{kml, track_, day, QStringLiteral("2021-06-15"), QStringLiteral("--kmz")} << 2
        << QStringList{QStringLiteral("kmz")};
    // The shared rows fill the columns declared above, so the call has to come after them and
    // their order must stay.
    testsupport::addRangeUsageRows(kml, track_);
}

// Each command line runs twice, first to standard output and then with -o, and has to fail with
// the same status both times.
void TestKmlCli::failures()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QStringList, messageHolds);
    const QByteArray trackBefore = digest(track_);
    const QByteArray badBefore = digest(bad_);

    // Standard output gets nothing; with -o an existing file keeps its bytes
    // and no other file appears.
    const Run toStdout = run(args);
    QCOMPARE(toStdout.status, exitCode);
    QCOMPARE(toStdout.out, QByteArray());
    const QString err = QString::fromLocal8Bit(toStdout.err);
    for (const QString& part : messageHolds)
        QVERIFY2(err.contains(part), qPrintable(err));

    const QString out = dir_.filePath(QStringLiteral("kept.kml"));
    writeFile(out, "the export of last week");
    // Listed once kept.kml exists, so only something the failed run leaves behind, such as a
    // partial or temporary file, makes a difference.
    const QStringList before = QDir(dir_.path()).entryList(QDir::Files, QDir::Name);
    const Run toFile = run(args + QStringList{QStringLiteral("-o"), out});
    QCOMPARE(toFile.status, exitCode);
    QCOMPARE(contents(out), QByteArray("the export of last week"));
    QCOMPARE(QDir(dir_.path()).entryList(QDir::Files, QDir::Name), before);

    // Covers both runs: even a failing export only reads its track.
    QCOMPARE(digest(track_), trackBefore);
    QCOMPARE(digest(bad_), badBefore);
}

// Targets are relative to the folder that unwritableTarget makes for each row, which holds an
// empty "folder" and a plain.txt. An empty checkDir means there is no folder to look into.
void TestKmlCli::unwritableTarget_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("checkDir"); // stays as it is
    QTest::newRow("inside a missing folder")
        << QStringLiteral("no-such-folder/out.kml") << QString();
    QTest::newRow("a folder") << QStringLiteral("folder") << QStringLiteral("folder");
    QTest::newRow("below a file") << QStringLiteral("plain.txt/out.kml") << QString();
}

void TestKmlCli::unwritableTarget()
{
    QFETCH(QString, target);
    QFETCH(QString, checkDir);
    QTemporaryDir place;
    QVERIFY(QDir(place.path()).mkdir(QStringLiteral("folder")));
    writeFile(place.filePath(QStringLiteral("plain.txt")), "text");
    // Folders are listed too, so creating no-such-folder on the way to the target would be
    // noticed.
    const QStringList before =
        QDir(place.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);

    const QString path = place.filePath(target);
    const Run result = run({QStringLiteral("kml"), track_, QStringLiteral("--day"),
                            QStringLiteral("2021-06-15"), QStringLiteral("-o"), path});
    QCOMPARE(result.status, 1);
    QVERIFY2(QString::fromLocal8Bit(result.err).contains(path), result.err.constData());
    QCOMPARE(QDir(place.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
             before);
    QCOMPARE(contents(place.filePath(QStringLiteral("plain.txt"))), QByteArray("text"));
    // The listing above covers the top level only; a file left inside the target folder needs this
    // look of its own.
    if (!checkDir.isEmpty())
        QVERIFY(QDir(place.filePath(checkDir)).isEmpty());
}

void TestKmlCli::readOnlyFolder()
{
    if (::geteuid() == 0)
        QSKIP("permissions do not hold for root");
    QTemporaryDir place;
    const QString out = place.filePath(QStringLiteral("old.kml"));
    writeFile(out, "older");
    // Without write permission on the folder no entry can be added, renamed or removed in it,
    // while old.kml itself stays writable. Status 1 therefore depends on the export needing a new
    // entry there; writing straight into the old file would succeed.
    QVERIFY(QFile::setPermissions(place.path(), QFile::ReadOwner | QFile::ExeOwner));
    const Run result = run({QStringLiteral("kml"), track_, QStringLiteral("--day"),
                            QStringLiteral("2021-06-15"), QStringLiteral("-o"), out});
    // Comes before the checks, because a failing one returns at once and QTemporaryDir could then
    // not remove its contents.
    QFile::setPermissions(place.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(result.status, 1);
    QCOMPARE(contents(out), QByteArray("older"));
    QCOMPARE(QDir(place.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.kml")});
}

// Naming the track as its own output is a usage error, status 2, and the track keeps its bytes.
void TestKmlCli::trackFileIsNeverTheOutput()
{
    const QByteArray before = digest(track_);
    // QDir::filePath keeps the "./", so the two paths differ as text and name one file. A plain
    // string comparison would miss that.
    const QString sameFile = QDir(dir_.path()).filePath(QStringLiteral("./track.db"));
    const Run result = run({QStringLiteral("kml"), track_, QStringLiteral("--day"),
                            QStringLiteral("2021-06-15"), QStringLiteral("-o"), sameFile});
    QCOMPARE(result.status, 2);
    QVERIFY2(QString::fromLocal8Bit(result.err).contains(QLatin1String("track file")),
             result.err.constData());
    QCOMPARE(digest(track_), before);
}

// Has GDAL read the export, as a check that does not rest on the project's own code; without
// ogrinfo the test is skipped.
void TestKmlCli::readsAsOneLineString()
{
    const QString ogrinfo = QStandardPaths::findExecutable(QStringLiteral("ogrinfo"));
    if (ogrinfo.isEmpty())
        QSKIP("GDAL's ogrinfo is not installed");
    const QString out = dir_.filePath(QStringLiteral("gdal.kml"));
    const Run result =
        run({QStringLiteral("kml"), track_, QStringLiteral("--from"), QStringLiteral("2021-06-15"),
             QStringLiteral("--to"), QStringLiteral("2021-06-18"), QStringLiteral("-o"), out});
    QCOMPARE(result.status, 0);
    // The first fix after each of the three jumps is left out of the line.
    const int points = trackFixes_ - 3;

    QProcess process;
    process.start(ogrinfo, {QStringLiteral("-ro"), QStringLiteral("-al"),
                            QStringLiteral("-geom=ISO_WKT"), out});
    // False as well when the program could not be started.
    QVERIFY(process.waitForFinished(60000));
    const QString info = QString::fromUtf8(process.readAllStandardOutput());
    QVERIFY2(process.exitCode() == 0,
             qPrintable(info + QString::fromUtf8(process.readAllStandardError())));
    QVERIFY2(info.contains(QLatin1String("Feature Count: 1")), qPrintable(info));
    // The part before the bracket lets a dimension tag such as Z through; the capture is the
    // vertex list up to the closing bracket.
    const QRegularExpression lineString(QStringLiteral("LINESTRING[^(]*\\(([^)]*)\\)"));
    const auto matches = lineString.globalMatch(info);
    QStringList geometries;
    for (auto it = matches; it.hasNext();)
        geometries << it.next().captured(1);
    QCOMPARE(geometries.size(), 1);
    const QStringList vertices = geometries.first().split(QLatin1Char(','));
    // 606 - 3 = 603. One geometry with that many vertices means the jumps drop fixes but do not
    // split the line.
    QCOMPARE(vertices.size(), points);
    // Longitude comes first, as in KML. Cutting to two numbers leaves out a height if there is
    // one.
    QCOMPARE(vertices.first().trimmed().split(QLatin1Char(' ')).mid(0, 2),
             (QStringList{QStringLiteral("-11.5"), QStringLiteral("48.1")}));
}

QTEST_GUILESS_MAIN(TestKmlCli)
#include "test_kml_cli.moc"

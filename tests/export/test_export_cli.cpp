/*
 * Runs the kml and gpx commands of the command-line program and checks exit status, standard
 * output, standard error and the files left behind. The expected document is built in this process
 * from the same track file, so the program must give byte for byte what the export code gives.
 * initTestCase writes two track files, one good and one with a bad row, into a temporary folder
 * that the later tests share; it has to run first. Most tests take the command from a data row,
 * and the last one hands a KML file to GDAL as an independent reader.
 */
#include "export/gpx.h"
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

// The export commands share their arguments, output and refusal rules: each
// case runs for both.
const QStringList commands = {QStringLiteral("kml"), QStringLiteral("gpx")};

// The column name has to match the QFETCH of the tests, which look it up by this text.
void addCommandColumn()
{
    QTest::addColumn<QString>("command");
}

// One row per command for the cases without data of their own.
void commandRows()
{
    // Columns must exist before the first row is added, so this call comes ahead of the loop.
    addCommandColumn();
    for (const QString& command : commands)
        QTest::newRow(qPrintable(command)) << command;
}

using testsupport::noTrack;

// A failed check here marks the running test as failed but returns from this helper alone; the
// caller carries on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    // The file closes when the function returns, which flushes the bytes before another process
    // looks at the path.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

// Qt Test calls initTestCase first and then the private slots in the order of declaration, running
// a slot once per row of its _data partner. The helpers below are not slots, so they are not taken
// for tests.
class TestExportCli : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void documentIsTheCores_data();
    void documentIsTheCores();
    void debugLog_data() { commandRows(); }
    void debugLog();
    void failures_data();
    void failures();
    void unwritableTarget_data();
    void unwritableTarget();
    void readOnlyFolder_data() { commandRows(); }
    void readOnlyFolder();
    void trackFileIsNeverTheOutput_data() { commandRows(); }
    void trackFileIsNeverTheOutput();
    void readsAsOneLineString();

private:
    Run run(const QStringList& args);
    QByteArray expected(const QString& command, store::StampRange range);

    // Shared by the tests and removed with the object. Output names differ from test to test (out,
    // log, kept, gdal), so a leftover of one is not taken for the result of another.
    QTemporaryDir dir_;
    // Path of the good track file, which the tests read and must leave unchanged.
    QString track_;
    // Path of the track file whose middle row, id 77, has text for a longitude.
    QString bad_;
    // Number of fixes in the good file over all its days: 600 + 5 + 1 = 606.
    int trackFixes_ = 0;
};

// A failure in here keeps Qt Test from running the test functions, so they can rely on both files
// being complete.
void TestExportCli::initTestCase()
{
    QVERIFY(!qEnvironmentVariableIsEmpty("DROVANTA_CLI"));
    QVERIFY(dir_.isValid());
    track_ = dir_.filePath(QStringLiteral("track.db"));
    TrackFile track(track_);
    // One transaction around the 606 inserts spares a commit per row. It has to be committed
    // before another connection can see the rows.
    track.exec(QStringLiteral("BEGIN"));
    // 600 fixes on 2021-06-15 with one jump of several km, a few on the 16th,
    // one on the 18th.
    qint64 id = 1;
    for (int i = 0; i < 600; ++i) {
        // A step of 0.0002 degrees is about 22 m, well short of a jump. At i = 300 the extra 0.05
        // degrees moves the track about 5.6 km north and stays added from there on.
        const double latitude = 48.1 + i * 0.0002 + (i >= 300 ? 0.05 : 0.0);
        track.add(id++, utcStamp(2021, 6, 15, 6) + i * 1000, 10, latitude, -11.5 - i * 0.0001);
    }
    for (int i = 0; i < 5; ++i)
        track.add(id++, utcStamp(2021, 6, 16, 9) + i * 1000, 12, 48.5 + i * 0.0005, -11.6);
    // The last second of the 18th lies inside a range only if its final day counts in full. The
    // 17th stays empty for the failure rows.
    track.add(id++, utcStamp(2021, 6, 18, 23, 59, 59), 12, 48.6, -11.6);
    track.exec(QStringLiteral("COMMIT"));
    // The id has already moved past the last fix: 607 - 1 = 606.
    trackFixes_ = int(id - 1);

    bad_ = dir_.filePath(QStringLiteral("bad.db"));
    TrackFile bad(bad_);
    bad.add(1, utcStamp(2021, 6, 15, 6), 1, 48.1, 11.5);
    // Good rows stand before and after this one, so an error has to pick out id 77 rather than the
    // first or the last row.
    bad.insert(QStringLiteral("id, stamp, latitude, longitude"),
               {77, utcStamp(2021, 6, 15, 6, 0, 1), 48.1001, QStringLiteral("east")});
    bad.add(78, utcStamp(2021, 6, 15, 6, 0, 2), 1, 48.1002, 11.5);
}

Run TestExportCli::run(const QStringList& args)
{
    const QProcessEnvironment environment = testsupport::cliEnvironment();
    return testsupport::runCli(args, environment);
}

// Builds the reference document without the program under test. KML comes back as one buffer,
// whereas GPX arrives in pieces through a callback and is joined here.
QByteArray TestExportCli::expected(const QString& command, store::StampRange range)
{
    const store::Database db = store::Database::open(track_);
    if (command == QLatin1String("kml"))
        return kml::buildDocument(db, range, {}).bytes;
    QByteArray bytes;
    // The callback appends at once, so the pieces keep the order in which they are written. The
    // empty last argument leaves out the log.
    gpx::writeDocument(db, range,
                       [&](const char* data, qsizetype size) { bytes.append(data, size); }, {});
    return bytes;
}

void TestExportCli::documentIsTheCores_data()
{
    addCommandColumn();
    QTest::addColumn<QStringList>("range");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    const QDate day(2021, 6, 15);
    for (const QString& command : commands) {
        QTest::addRow("%s: day", qPrintable(command))
            << command << QStringList{QStringLiteral("--day"), QStringLiteral("2021-06-15")} << day
            << day;
        // From the 15th to the 18th takes in three days with fixes and the empty 17th;
        // day.addDays(3) is the same last day as the --to argument.
        QTest::addRow("%s: range, the last day included", qPrintable(command))
            << command
            << QStringList{QStringLiteral("--from"), QStringLiteral("2021-06-15"),
                           QStringLiteral("--to"), QStringLiteral("2021-06-18")}
            << day << day.addDays(3);
    }
}

void TestExportCli::documentIsTheCores()
{
    QFETCH(QString, command);
    QFETCH(QStringList, range);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    const QByteArray document = expected(command, store::dateRange(from, to));
    // Guards the comparisons below: with an empty reference document, a program that printed
    // nothing would pass.
    QVERIFY(document.startsWith("<?xml"));

    const Run toStdout = run(QStringList{command, track_} + range);
    QCOMPARE(toStdout.status, 0);
    // Without --debug a successful export leaves standard error empty.
    QCOMPARE(toStdout.err, QByteArray());
    QCOMPARE(toStdout.out, document);

    // -o replaces an existing file with the same bytes.
    const QString out = dir_.filePath(QStringLiteral("out.") + command);
    writeFile(out, "an older export");
    const Run toFile = run(QStringList{command, track_, QStringLiteral("-o"), out} + range);
    QCOMPARE(toFile.status, 0);
    // With -o the document goes to the file alone, and standard output stays empty.
    QCOMPARE(toFile.out, QByteArray());
    QCOMPARE(contents(out), document);
}

void TestExportCli::debugLog()
{
    QFETCH(QString, command);
    const store::StampRange range = store::dayRange(QDate(2021, 6, 15));
    const Run result = run({command, track_, QStringLiteral("--day"), QStringLiteral("2021-06-15"),
                            QStringLiteral("--debug"), QStringLiteral("-o"),
                            dir_.filePath(QStringLiteral("log.") + command)});
    QCOMPARE(result.status, 0);
    // Dropping empty parts keeps the final line break from adding an extra entry to the list.
    const QStringList lines =
        QString::fromUtf8(result.err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The whole list is compared, so an added, missing or reordered line fails. The query must
    // also fit on one line, as the output was split at line breaks. The 600 records are the fixes
    // of the 15th.
    QCOMPARE(lines,
             (QStringList{QStringLiteral("OpenFile: ") + track_,
                          QStringLiteral("export to ") + command.toUpper(),
                          store::rangeRowsQuery(range), QStringLiteral("found: 600 records")}));
}

// Exit status 1 stands for an export that could not be made from well-formed arguments, and 2 for
// arguments that are refused. The last column lists texts the message must contain; an empty list
// asks for none.
void TestExportCli::failures_data()
{
    testsupport::addFailureColumns();
    const QString day = QStringLiteral("--day");
    // No test creates this file.
    const QString missing = dir_.filePath(QStringLiteral("missing.db"));
    for (const QString& command : commands) {
        // Each row's name starts with its command.
        const auto newRow = [&](const char* name) -> QTestData& {
            return QTest::newRow(qPrintable(command + QStringLiteral(": ") + QLatin1String(name)));
        };

        // The 17th lies between days that have fixes, so the file holds a track but nothing for
        // the day asked for.
        newRow("empty day") << QStringList{command, track_, day, QStringLiteral("2021-06-17")} << 1
                            << QStringList{noTrack};
        newRow("From equal to To is one day, here empty")
            << QStringList{command,
                           track_,
                           QStringLiteral("--from"),
                           QStringLiteral("2021-06-17"),
                           QStringLiteral("--to"),
                           QStringLiteral("2021-06-17")}
            << 1 << QStringList{noTrack};
        // The message has to lead to the faulty value: the file, the row, the column and the text
        // found there.
        newRow("bad longitude") << QStringList{command, bad_, day, QStringLiteral("2021-06-15")}
                                << 1
                                << QStringList{bad_, QStringLiteral("id 77"),
                                               QStringLiteral("\"longitude\""),
                                               QStringLiteral("east")};
        newRow("missing track file")
            << QStringList{command, missing, day, QStringLiteral("2021-06-15")} << 1
            << QStringList{missing};
        newRow("two files") << QStringList{command, track_, bad_, day, QStringLiteral("2021-06-15")}
                            << 2 << QStringList{};
        newRow("unknown option") << QStringList{command, track_, day, QStringLiteral("2021-06-15"),
                                                QStringLiteral("--kmz")}
                                 << 2 << QStringList{QStringLiteral("kmz")};
        testsupport::addRangeUsageRows(command, track_);
    }
}

void TestExportCli::failures()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QStringList, messageHolds);
    // Standard output gets nothing; with -o an existing file keeps its bytes
    // and no other file appears. The track files are in the same folder.
    testsupport::checkFailure(args, exitCode, messageHolds, dir_.path());
    // A failed check inside a helper does not end this function, so the state is asked for before
    // the second run.
    if (QTest::currentTestFailed())
        return;
    // The first argument is the command, which gives kept.kml or kept.gpx.
    const QString out = dir_.filePath(QStringLiteral("kept.") + args.first());
    writeFile(out, "the export of last week");
    testsupport::checkFailure(args + QStringList{QStringLiteral("-o"), out}, exitCode,
                              messageHolds, dir_.path());
}

// Three targets that cannot become a file: the parent is missing, the target is itself a folder,
// or the parent is a plain file. The third column names a folder that must stay empty, and is
// empty itself where there is none to look at.
void TestExportCli::unwritableTarget_data()
{
    addCommandColumn();
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("checkDir"); // stays as it is
    for (const QString& command : commands) {
        const QByteArray name = command.toLatin1();
        QTest::addRow("%s: inside a missing folder", name.constData())
            << command << QStringLiteral("no-such-folder/out.kml") << QString();
        QTest::addRow("%s: a folder", name.constData())
            << command << QStringLiteral("folder") << QStringLiteral("folder");
        QTest::addRow("%s: below a file", name.constData())
            << command << QStringLiteral("plain.txt/out.kml") << QString();
    }
}

void TestExportCli::unwritableTarget()
{
    QFETCH(QString, command);
    QFETCH(QString, target);
    QFETCH(QString, checkDir);
    // A new folder per row, so the listing below holds just the two entries made here.
    QTemporaryDir place;
    QVERIFY(QDir(place.path()).mkdir(QStringLiteral("folder")));
    writeFile(place.filePath(QStringLiteral("plain.txt")), "text");
    // Sorting by name makes the two listings comparable whatever order the file system gives.
    const QStringList before =
        QDir(place.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);

    const QString path = place.filePath(target);
    const Run result = run({command, track_, QStringLiteral("--day"), QStringLiteral("2021-06-15"),
                            QStringLiteral("-o"), path});
    QCOMPARE(result.status, 1);
    QVERIFY2(QString::fromLocal8Bit(result.err).contains(path), result.err.constData());
    // The same listing afterwards shows that no partial or temporary file was left beside the
    // target.
    QCOMPARE(QDir(place.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
             before);
    QCOMPARE(contents(place.filePath(QStringLiteral("plain.txt"))), QByteArray("text"));
    // The listing above does not go into subfolders, so a file dropped inside the target folder
    // needs its own check.
    if (!checkDir.isEmpty())
        QVERIFY(QDir(place.filePath(checkDir)).isEmpty());
}

void TestExportCli::readOnlyFolder()
{
    QFETCH(QString, command);
    if (::geteuid() == 0)
        QSKIP("permissions do not hold for root");
    QTemporaryDir place;
    const QString out = place.filePath(QStringLiteral("old.kml"));
    writeFile(out, "older");
    // Without write permission on the folder no file can be created or renamed in it, yet old.kml
    // itself can still be opened for writing. Overwriting it in place would succeed, and the
    // checks below would catch that.
    QVERIFY(QFile::setPermissions(place.path(), QFile::ReadOwner | QFile::ExeOwner));
    const Run result = run({command, track_, QStringLiteral("--day"), QStringLiteral("2021-06-15"),
                            QStringLiteral("-o"), out});
    // Restored before the checks because a failing one returns at once, and QTemporaryDir needs
    // write permission to delete the file.
    QFile::setPermissions(place.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(result.status, 1);
    QCOMPARE(contents(out), QByteArray("older"));
    QCOMPARE(QDir(place.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.kml")});
}

void TestExportCli::trackFileIsNeverTheOutput()
{
    QFETCH(QString, command);
    const QByteArray before = digest(track_);
    // QDir::filePath does not clean the path, so the "./" stays and the text differs from track_.
    // Comparing the two strings would not show that they are one file.
    const QString sameFile = QDir(dir_.path()).filePath(QStringLiteral("./track.db"));
    const Run result = run({command, track_, QStringLiteral("--day"), QStringLiteral("2021-06-15"),
                            QStringLiteral("-o"), sameFile});
    // Refused like a wrong argument, with 2, rather than reported as a failed write.
    QCOMPARE(result.status, 2);
    QVERIFY2(QString::fromLocal8Bit(result.err).contains(QLatin1String("track file")),
             result.err.constData());
    QCOMPARE(digest(track_), before);
}

// Checks that another program reads the KML as a single feature with one line, which comparing
// bytes with the project's own code cannot show.
void TestExportCli::readsAsOneLineString()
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
    // Also false when the program could not be started, so the exit code below belongs to a
    // finished run.
    QVERIFY(process.waitForFinished(60000));
    const QString info = QString::fromUtf8(process.readAllStandardOutput());
    QVERIFY2(process.exitCode() == 0,
             qPrintable(info + QString::fromUtf8(process.readAllStandardError())));
    QVERIFY2(info.contains(QLatin1String("Feature Count: 1")), qPrintable(info));
    // Skips whatever stands between the word and the bracket, such as a Z for altitudes, and
    // captures the coordinates up to the closing bracket.
    const QRegularExpression lineString(QStringLiteral("LINESTRING[^(]*\\(([^)]*)\\)"));
    const auto matches = lineString.globalMatch(info);
    QStringList geometries;
    for (auto it = matches; it.hasNext();)
        geometries << it.next().captured(1);
    QCOMPARE(geometries.size(), 1);
    // WKT separates vertices by commas and the numbers within a vertex by spaces.
    const QStringList vertices = geometries.first().split(QLatin1Char(','));
    QCOMPARE(vertices.size(), points);
    // WKT gives longitude before latitude. Taking two numbers leaves out an altitude if there is
    // one; the values are those of the fix with i = 0.
    QCOMPARE(vertices.first().trimmed().split(QLatin1Char(' ')).mid(0, 2),
             (QStringList{QStringLiteral("-11.5"), QStringLiteral("48.1")}));
}

// Generates a main without a GUI, so no display is needed. The moc output is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestExportCli)
#include "test_export_cli.moc"

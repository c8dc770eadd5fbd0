// Every command that takes a track file takes a folder of year files too,
// and prints what it prints for one file holding the same rows.
#include "cli.h"
#include "trackfile.h"
#include "yearfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Runs the command-line tool on a folder of year files and on a single file with the same fixes,
// and holds the two runs against each other. Qt Test calls initTestCase() first; it writes both
// tracks into dir_, and the test functions after it read folder_ and one_ without changing them.
// The comparing test is driven by a table of argument lists, into which the track's path is put
// just before the run. The others check what is particular to a folder: stray files in it, the
// debug log of the joined files, and the refusal to write an output there.
class TestHistoryCli : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void folderAsOneFile_data();
    void folderAsOneFile();
    void junkIsNamedOnce();
    void debugLogNamesTheFiles();
    void nothingIsWrittenInTheFolder();

private:
    QTemporaryDir dir_;
    QString folder_;
    QString one_;
};

void TestHistoryCli::initTestCase()
{
    // A check that fails in initTestCase() keeps Qt Test from running the test functions, so a
    // missing tool is reported once, here.
    QVERIFY(!qEnvironmentVariableIsEmpty("DROVANTA_CLI"));
    // Both tracks come from this one list, so a difference in the output can come only from how
    // the rows are stored.
    const auto fixes = testsupport::yearsOfDriving(2019, 2021);
    folder_ = dir_.filePath(QStringLiteral("history"));
    QVERIFY(QDir().mkpath(folder_));
    testsupport::writeYearFiles(folder_, fixes);
    one_ = dir_.filePath(QStringLiteral("all.db"));
    testsupport::writeTrack(one_, fixes);
}

void TestHistoryCli::folderAsOneFile_data()
{
    QTest::addColumn<QStringList>("args"); // FILE goes after the command
    // The two days lie in different year files, 2019.db and 2020.db, so a range of just two days
    // needs both.
    const QStringList boundary{"--from", "2019-12-31", "--to", "2020-01-01"};
    QTest::newRow("count") << QStringList{"count"};
    QTest::newRow("days of December") << QStringList{"days", "2019-12"};
    QTest::newRow("days of January") << QStringList{"days", "2020-01"};
    QTest::newRow("days of June") << QStringList{"days", "2021-06"};
    QTest::newRow("page of New Year's Eve") << QStringList{"page", "--day", "2019-12-31"};
    QTest::newRow("page across the boundary")
        << QStringList{"page", "--speed-colors", "--no-thinning", "--markers", "--fit"} + boundary;
    QTest::newRow("page of every year")
        << QStringList{"page", "--from", "2019-01-01", "--to", "2021-12-31"};
    QTest::newRow("stats across the boundary") << QStringList{"stats"} + boundary;
    QTest::newRow("stats of every year")
        << QStringList{"stats", "--from", "2019-06-01", "--to", "2021-06-30"};
    QTest::newRow("kml across the boundary") << QStringList{"kml"} + boundary;
    QTest::newRow("kml of December to June")
        << QStringList{"kml", "--from", "2020-12-01", "--to", "2021-06-30"};
    QTest::newRow("gpx across the boundary") << QStringList{"gpx"} + boundary;
    QTest::newRow("trips across the boundary") << QStringList{"trips"} + boundary;
    QTest::newRow("trips of every year, as CSV")
        << QStringList{"trips", "--csv", "--from", "2019-01-01", "--to", "2021-12-31"};
    // A day without rows: the two runs must also fail alike, with the same status and message.
    QTest::newRow("no track") << QStringList{"kml", "--day", "2020-07-01"};
}

void TestHistoryCli::folderAsOneFile()
{
    QFETCH(QStringList, args);
    QStringList withFolder = args;
    // Index 1 is the place after the command: "days", "2019-12" becomes "days", folder, "2019-12".
    withFolder.insert(1, folder_);
    QStringList withFile = args;
    withFile.insert(1, one_);
    const testsupport::CliRun folder = testsupport::runCli(withFolder);
    const testsupport::CliRun file = testsupport::runCli(withFile);
    QCOMPARE(folder.status, file.status);
    QVERIFY2(folder.out == file.out, folder.err.constData());
    // The two runs get different paths, so this also fails if the messages name the track, or if
    // the folder adds a notice of its own.
    QCOMPARE(folder.err, file.err);
    // Two empty outputs would compare equal, so the other rows must print something. The row
    // without a track is known by its last argument; a new row ending in that date would escape
    // this check.
    if (args.constFirst() != QLatin1String("count") && args.constLast() != QLatin1String("2020-07-01"))
        QVERIFY(file.out.size() > 0);
}

void TestHistoryCli::junkIsNamedOnce()
{
    const QString folder = dir_.filePath(QStringLiteral("junk"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/old")));
    QVERIFY(QFile::copy(folder_ + QStringLiteral("/2020.db"), folder + QStringLiteral("/2020.db")));
    // Opening and closing makes a file of no bytes whose name fits a year file, so the name alone
    // cannot make it a track.
    QFile empty(folder + QStringLiteral("/2021.db"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QFile notes(folder + QStringLiteral("/notes.txt"));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("hello");
    notes.close();

    const testsupport::CliRun run = testsupport::runCli({"count", folder});
    QCOMPARE(run.status, 0);
    // The total is that of 2020.db alone; the stray files neither add rows nor fail the command.
    QCOMPARE(run.out, QByteArray("Total: 2460 points\n"));
    // The whole error output is compared, so a second notice, or another order of the names,
    // fails.
    QCOMPARE(run.err, (QStringLiteral("Left out of the folder \"%1\", not track files: 2021.db (an "
                                      "empty file); notes.txt (not an SQLite database); old (a "
                                      "folder)\n")
                           .arg(folder)
                           .toUtf8()));

    // The subfolder holds nothing at all, and a folder without a track file is an error, where one
    // with some stray files is not.
    const testsupport::CliRun none = testsupport::runCli({"count", folder + QStringLiteral("/old")});
    QCOMPARE(none.status, 1);
    QVERIFY2(none.err.contains("No track file in the folder"), none.err.constData());
}

void TestHistoryCli::debugLogNamesTheFiles()
{
    const testsupport::CliRun run =
        testsupport::runCli({"kml", folder_, "--debug", "--from", "2019-12-31", "--to", "2020-01-01"});
    QCOMPARE(run.status, 0);
    const QList<QByteArray> lines = run.err.split('\n');
    // The log was split at line ends, so this matches a whole line and not a part of one.
    QVERIFY(lines.contains("OpenFile: " + folder_.toUtf8()));
    // All three files are joined on opening, though the range needs only two of them.
    for (const char* year : {"2019", "2020", "2021"})
        QVERIFY2(lines.contains("File joined: " + folder_.toUtf8() + "/" + year + ".db"),
                 run.err.constData());
    // One query for each file the range touches.
    QCOMPARE(run.err.count(" FROM points where"), 2);
    // The count is for the range as a whole, across both files.
    QVERIFY(lines.contains("found: 960 records"));
}

void TestHistoryCli::nothingIsWrittenInTheFolder()
{
    // Taken before the refused runs and compared after them, so a file left behind by a refusal
    // shows.
    const QString before = testsupport::folderListing(folder_);
    for (const QString& command : {QStringLiteral("kml"), QStringLiteral("page")}) {
        const testsupport::CliRun run = testsupport::runCli(
            {command, folder_, "--day", "2019-12-31", "-o", folder_ + QStringLiteral("/out.kml")});
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains("where nothing is written"), run.err.constData());
        // The same refusal for a file that is there already: here the output would replace one of
        // the track's own files.
        const testsupport::CliRun over = testsupport::runCli(
            {command, folder_, "--day", "2019-12-31", "-o", folder_ + QStringLiteral("/2019.db")});
        QCOMPARE(over.status, 2);
    }
    QCOMPARE(testsupport::folderListing(folder_), before);
    // Beside the folder is fine.
    const testsupport::CliRun run = testsupport::runCli(
        {"kml", folder_, "--day", "2019-12-31", "-o", dir_.filePath(QStringLiteral("out.kml"))});
    QCOMPARE(run.status, 0);
    QVERIFY(QFile::exists(dir_.filePath(QStringLiteral("out.kml"))));
}

QTEST_GUILESS_MAIN(TestHistoryCli)
#include "test_history_cli.moc"

// A folder of year files reads as one file holding the same rows: pages,
// statistics, documents, day lists and the opening days; junk in the folder
// is named and left out, nothing in the folder is written, files that share
// days are merged in time order, and a new year file joins.
#include "export/gpx.h"
#include "export/kml.h"
#include "map/range.h"
#include "map/stats.h"
#include "nav/month.h"
#include "store/history.h"
#include "store/trackcursor.h"

#include "trackfile.h"
#include "yearfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <mutex>

using testsupport::HistoryFix;
using testsupport::TrackFile;
using testsupport::utcStamp;

namespace {

// Everything a range gives that the user sees or saves.
struct Outputs {
    QByteArray thinned;
    QByteArray plain;
    QString stats;
    QByteArray kml;
    // KML and GPX are kept as whole documents, so a comparison covers the order and formatting of
    // the rows as well as their number.
    QByteArray gpx;
    // Taken from the KML document alone; the map drawings and the GPX text do not feed it.
    qsizetype rows = 0;

    // Runs one range through both map drawings, the statistics label and both exports. It takes a
    // Source, so a folder, a single file and a plain Database go through the same calls and the
    // results can be compared field by field.
    static Outputs of(const store::Source& source, store::StampRange range)
    {
        Outputs out;
        map::DrawOptions options;
        options.markers = true;
        // When drawRange gives nothing, thinned and stats stay empty. Two sources then agree only
        // if both gave nothing.
        if (auto drawing = map::drawRange(source, range, options, {}, [](const QString&) {})) {
            out.thinned = drawing->html;
            // The C locale keeps the label's number format independent of the machine the test
            // runs on.
            out.stats = map::statsLabel(drawing->stats, QLocale::c());
        }
        // The same options object is used again, so markers stay on and only these two settings
        // differ from the first drawing.
        options.optimize = false;
        options.oneColor = false;
        if (auto drawing = map::drawRange(source, range, options, {}, [](const QString&) {}))
            out.plain = drawing->html;
        const kml::Document document = kml::buildDocument(source, range, {});
        out.kml = document.bytes;
        out.rows = document.rows;
        // The writer hands out the document through a callback, possibly in several pieces.
        // Appending them gives text that does not depend on where the pieces were cut.
        gpx::writeDocument(
            source, range, [&](const char* data, qsizetype size) { out.gpx.append(data, size); },
            {});
        return out;
    }
};

// Joins each file's name and reason into one string, so a single list comparison checks names,
// reasons and order together.
QStringList names(const std::vector<store::PassedOver>& files)
{
    QStringList list;
    for (const auto& file : files)
        list << file.name + QStringLiteral(": ") + file.reason;
    return list;
}

} // namespace

// Several slots write the same fixes twice, as year files in a folder and as one file, and expect
// equal results. The single file thus serves as the reference, and few expected values need to be
// written out by hand.
class TestHistory : public QObject {
    Q_OBJECT

private slots:
    void folderReadsAsOneFile_data();
    void folderReadsAsOneFile();
    void monthsAndOpeningSpanTheFiles();
    void queriesOfTheFilesARangeTouches();
    void junkIsNamedAndLeftOut();
    void nothingInTheFolderIsWritten();
    void pendingRowsOfAWriteAheadLog();
    void folderWithoutTrackFiles();
    void openingProgressRunsOnce();
    void sharedDaysAreMergedInTimeOrder();
    void newYearFileJoins();
    void badRowNamesItsFile();

private:
    // Shared by all slots. Each slot uses folder and file names of its own below it, because a
    // leftover track file in a folder would be read as part of that history.
    QTemporaryDir dir_;
};

// Gives seven ranges for each of two folder sizes. Those around New Year touch the place where one
// file ends and the next begins.
void TestHistory::folderReadsAsOneFile_data()
{
    QTest::addColumn<int>("lastYear");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    for (const int last : {2020, 2021}) {
        // 2020 gives "2 files: " and 2021 gives "3 files: ". The prefix keeps the row names
        // distinct between the two turns of the loop.
        const QByteArray years = QByteArray::number(last - 2019 + 1) + " files: ";
        QTest::newRow(years + "New Year's Eve")
            << last << QDate(2019, 12, 31) << QDate(2019, 12, 31);
        QTest::newRow(years + "New Year's Day") << last << QDate(2020, 1, 1) << QDate(2020, 1, 1);
        QTest::newRow(years + "across the boundary")
            << last << QDate(2019, 12, 31) << QDate(2020, 1, 1);
        QTest::newRow(years + "December to June")
            << last << QDate(2019, 12, 1) << QDate(2020, 6, 30);
        // The end stays at 2021 even when the last file is 2020.db, so the range then reaches past
        // the last fix.
        QTest::newRow(years + "every year") << last << QDate(2019, 1, 1) << QDate(2021, 12, 31);
        QTest::newRow(years + "a June day") << last << QDate(2019, 6, 10) << QDate(2019, 6, 10);
        // The empty case: the range lies between the 10 June and New Year's Eve fixes of 2019, so
        // a file whose span covers it still has nothing to give.
        QTest::newRow(years + "nothing") << last << QDate(2019, 7, 1) << QDate(2019, 7, 2);
    }
}

void TestHistory::folderReadsAsOneFile()
{
    QFETCH(int, lastYear);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    const std::vector<HistoryFix> fixes = testsupport::yearsOfDriving(2019, lastYear);
    const QString folder = dir_.filePath(QStringLiteral("years%1").arg(lastYear));
    const QString one = dir_.filePath(QStringLiteral("one%1.db").arg(lastYear));
    // The rows with the same lastYear share these files, and whichever runs first writes them. The
    // single file is written last, so its existence also means that the folder is complete.
    if (!QFileInfo::exists(one)) {
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(testsupport::writeYearFiles(folder, fixes).size(), lastYear - 2019 + 1);
        testsupport::writeTrack(one, fixes);
    }

    store::History history;
    history.open(folder);
    QVERIFY(history.isFolder());
    QCOMPARE(history.filePaths().size(), lastYear - 2019 + 1);
    store::History file;
    file.open(one);
    QVERIFY(!file.isFolder());
    QCOMPARE(history.total(), file.total());
    // Checked against the generated fixes too, since two readers that lost the same rows would
    // still agree with each other.
    QCOMPARE(history.total(), qint64(fixes.size()));

    const store::StampRange range = store::dateRange(from, to);
    const Outputs expected = Outputs::of(file.source(), range);
    const Outputs actual = Outputs::of(history.source(), range);
    QCOMPARE(actual.rows, expected.rows);
    QCOMPARE(actual.stats, expected.stats);
    // QVERIFY reports only the expression on a mismatch, so a failure does not say where the
    // documents differ. The rows and stats compared before it give the first hint.
    QVERIFY(actual.thinned == expected.thinned);
    QVERIFY(actual.plain == expected.plain);
    QVERIFY(actual.kml == expected.kml);
    QVERIFY(actual.gpx == expected.gpx);
    // The one-shot reader of a single file agrees too.
    const store::Database plain = store::Database::open(one);
    // The Database is passed where a Source is expected, so it takes the same path through
    // Outputs::of. Only its KML is compared here.
    QVERIFY(Outputs::of(plain, range).kml == expected.kml);
}

void TestHistory::monthsAndOpeningSpanTheFiles()
{
    const std::vector<HistoryFix> fixes = testsupport::yearsOfDriving(2019, 2021);
    const QString folder = dir_.filePath(QStringLiteral("months"));
    const QString one = dir_.filePath(QStringLiteral("months.db"));
    QVERIFY(QDir().mkpath(folder));
    testsupport::writeYearFiles(folder, fixes);
    testsupport::writeTrack(one, fixes);
    store::History history;
    history.open(folder);
    store::History file;
    file.open(one);
    // December 2019 and January 2020 lie on either side of a file boundary, and the other two
    // months fall in 2020 and 2021. The first pair spells out its type so that the braced ones
    // after it can take it.
    for (const auto& [year, month] : {std::pair{2019, 12}, {2020, 1}, {2020, 6}, {2021, 3}})
        QCOMPARE(nav::countDaysOfMonth(history.source(), year, month),
                 nav::countDaysOfMonth(file.source(), year, month));
    const std::vector<qint64> january = nav::countDaysOfMonth(history.source(), 2020, 1);
    // Element 0 is the first of the month. Forty minutes are 2400 s, and 2400 / 5 = 480, with the
    // fix at 00:40 itself not counted.
    QCOMPARE(january[0], qint64(480)); // 00:00 to 00:40, every 5 s
    // Opened in 2026: on the last day with fixes, with the whole span offered.
    const nav::OpeningDays opening = nav::openingDays(history.source(), QDate(2026, 5, 1));
    // The day comes from the last file and rangeFrom from the first, so the result is right only
    // if all three files are taken into account.
    QCOMPARE(opening.day, QDate(2021, 6, 10));
    QCOMPARE(opening.rangeFrom, QDate(2019, 6, 10));
    QCOMPARE(opening.rangeTo, QDate(2021, 6, 10));
    const nav::OpeningDays fileOpening = nav::openingDays(file.source(), QDate(2026, 5, 1));
    QCOMPARE(opening.day, fileOpening.day);
    QCOMPARE(opening.rangeFrom, fileOpening.rangeFrom);
    // QVERIFY leaves the function on failure, so the dereference below is reached only with an
    // index present.
    QVERIFY(history.index());
    // 480 fixes of New Year's Eve from 2019.db and 480 of New Year's Day from 2020.db make 960, so
    // the index has to add across files.
    QCOMPARE(history.index()->count(store::dateRange(QDate(2019, 12, 31), QDate(2020, 1, 1))),
             qint64(960));
    // In order of their first fix.
    QCOMPARE(QFileInfo(history.filePaths().front()).fileName(), QStringLiteral("2019.db"));
    QCOMPARE(QFileInfo(history.filePaths().back()).fileName(), QStringLiteral("2021.db"));
    // Neighbouring files meet at midnight: one ends on 31 December and the next starts on 1
    // January, so no day is held by both.
    QVERIFY(history.overlaps().empty());
}

// Checks that a folder asks only the files that have fixes in the range, with one query for each
// of them.
void TestHistory::queriesOfTheFilesARangeTouches()
{
    const QString folder = dir_.filePath(QStringLiteral("queries"));
    QVERIFY(QDir().mkpath(folder));
    testsupport::writeYearFiles(folder, testsupport::yearsOfDriving(2019, 2021));
    store::History history;
    history.open(folder);
    const store::Source source = history.source();
    // Only 2020.db has this day. Its 480 rows of New Year's Day come first, so the 1500 fixes of
    // 10 June have the rowids 481 to 1980, the bounds looked for below.
    QCOMPARE(source.rowsQueries(store::dayRange(QDate(2020, 6, 10))).size(), 1);
    QCOMPARE(source.rowsQueries(store::dateRange(QDate(2019, 12, 31), QDate(2020, 1, 1))).size(),
             2);
    // 1 July lies between the first and last day of 2019.db. Going by the file's span would give
    // one query; none shows that days without fixes are ruled out.
    QCOMPARE(source.rowsQueries(store::dayRange(QDate(2019, 7, 1))).size(), 0);
    // Each bounded by its own file's rowids.
    for (const QString& query : source.rowsQueries(store::dayRange(QDate(2020, 6, 10))))
        QVERIFY2(query.contains(QStringLiteral("rowid BETWEEN 481 AND 1980")), qPrintable(query));

    // One file keeps its one query, even for a range without fixes.
    store::History file;
    file.open(history.filePaths().front());
    const store::StampRange july = store::dayRange(QDate(2019, 7, 1));
    // The same day that gives no query for the folder gives one here, and it must be the text
    // rowsQuery builds for that file.
    QCOMPARE(file.source().rowsQueries(july),
             QStringList{store::rowsQuery(*file.source().files().front(), july)});
}

// Puts one entry of each unwanted kind beside two year files and expects each to be passed over
// with its own reason, without keeping the folder from opening.
void TestHistory::junkIsNamedAndLeftOut()
{
    const QString folder = dir_.filePath(QStringLiteral("junk"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/photos")));
    testsupport::writeYearFiles(folder, testsupport::yearsOfDriving(2019, 2020));
    QFile notes(folder + QStringLiteral("/notes.txt"));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("bought tyres\n");
    notes.close();
    // SQLite accepts a file of zero bytes as a database without tables, so this case has to be
    // told apart from settings.db to get its own reason.
    QFile empty(folder + QStringLiteral("/2018.db"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    TrackFile(folder + QStringLiteral("/settings.db"),
              QStringLiteral("CREATE TABLE prefs (name TEXT, value TEXT)"));
    // A year file by content, whatever its name.
    testsupport::writeTrack(folder + QStringLiteral("/backup"),
                            {{utcStamp(2017, 3, 1, 9), 5, 50.0, 10.0},
                             {utcStamp(2017, 3, 1, 9, 0, 1), 5, 50.0001, 10.0}});

    store::History history;
    history.open(folder);
    QStringList files;
    for (const QString& path : history.filePaths())
        files << QFileInfo(path).fileName();
    // The order is that of the first fix: backup starts in 2017 and leads, although its name sorts
    // after the year files.
    QCOMPARE(files, (QStringList{"backup", "2019.db", "2020.db"}));
    // The files passed over have no first fix to go by; they are expected in order of name.
    QCOMPARE(names(history.passedOver()),
             (QStringList{"2018.db: an empty file", "notes.txt: not an SQLite database",
                          "photos: a folder",
                          "settings.db: an SQLite database without a table points"}));
    // The text shown to the user has to name the folder and give each reason in brackets after the
    // file name.
    const QString message = store::passedOverMessage(folder, history.passedOver());
    QVERIFY(message.contains(folder));
    QVERIFY(message.contains(QStringLiteral("notes.txt (not an SQLite database)")));
}

void TestHistory::nothingInTheFolderIsWritten()
{
    const QString folder = dir_.filePath(QStringLiteral("untouched"));
    QVERIFY(QDir().mkpath(folder));
    const QStringList paths =
        testsupport::writeYearFiles(folder, testsupport::yearsOfDriving(2019, 2021));
    // Write-ahead-log files with nothing pending: read as they stand, with
    // no -wal or -shm added beside them.
    for (const QString& path : paths.mid(1)) {
        // The first file keeps its journal mode, so the folder holds both kinds. The track goes
        // out of scope at each turn; when the last connection to such a database closes, SQLite
        // normally moves the log into the file and removes the -wal and -shm.
        TrackFile track = TrackFile::existing(path);
        track.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    }
    // Taken after the switch of journal mode, which itself writes to the files.
    const QString before = testsupport::folderListing(folder);
    QVERIFY(!before.contains(QStringLiteral("-wal")));
    {
        store::History history;
        history.open(folder);
        QCOMPARE(history.filePaths().size(), 3);
        const Outputs out = Outputs::of(
            history.source(), store::dateRange(QDate(2019, 12, 31), QDate(2020, 6, 30)));
        // Makes sure that rows were really read; an empty range would leave the folder unchanged
        // without proving anything.
        QVERIFY(out.rows > 0);
        nav::countDaysOfMonth(history.source(), 2021, 1);
        QVERIFY(!history.refresh().any());
        // Compared once while the history still has its files open and again after it is gone,
        // because side files can appear on opening and vanish on closing.
        QCOMPARE(testsupport::folderListing(folder), before);
    }
    QCOMPARE(testsupport::folderListing(folder), before);
}

// A year file that the phone's sync tool is writing: its newest rows wait in
// the -wal, read through the -shm beside it. Copied without its -shm, those
// rows could only be read by creating one in the folder: the file is left
// out, and the message says why.
void TestHistory::pendingRowsOfAWriteAheadLog()
{
    const QString folder = dir_.filePath(QStringLiteral("pending"));
    QVERIFY(QDir().mkpath(folder));
    const QStringList paths =
        testsupport::writeYearFiles(folder, testsupport::yearsOfDriving(2019, 2020));
    // Has to live until the copies below are made: closing the last connection would move the rows
    // into the main file and remove the -wal.
    TrackFile writer = TrackFile::existing(paths[1]);
    writer.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    // Turns off automatic checkpoints, so the writer does not move the new row out of the -wal by
    // itself.
    writer.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    writer.add(9000, utcStamp(2020, 8, 1, 12), 5, 47.5, 8.5);
    QVERIFY(QFile::exists(paths[1] + QStringLiteral("-wal")));
    QVERIFY(QFile::exists(paths[1] + QStringLiteral("-shm")));

    store::History history;
    history.open(folder);
    QCOMPARE(history.filePaths(), paths);
    // Element 0 is 1 August. The single fix of that day is the one waiting in the -wal, so a count
    // of 1 shows that the log was read.
    QCOMPARE(nav::countDaysOfMonth(history.source(), 2020, 8)[0], qint64(1));

    const QString copy = dir_.filePath(QStringLiteral("pending-copy"));
    QVERIFY(QDir().mkpath(copy));
    QVERIFY(QFile::copy(paths[0], copy + QStringLiteral("/2019.db")));
    QVERIFY(QFile::copy(paths[1], copy + QStringLiteral("/2020.db")));
    // The -shm is left behind on purpose. The copied 2020.db then has a log beside it but no index
    // for reading that log.
    QVERIFY(QFile::copy(paths[1] + QStringLiteral("-wal"), copy + QStringLiteral("/2020.db-wal")));
    const QString before = testsupport::folderListing(copy);
    store::History copied;
    copied.open(copy);
    // 2019.db still opens: one unreadable file is passed over and does not make the whole folder
    // fail.
    QCOMPARE(copied.filePaths().size(), 1);
    QCOMPARE(copied.passedOver().size(), size_t(1));
    QCOMPARE(copied.passedOver().front().name, QStringLiteral("2020.db"));
    QVERIFY2(copied.passedOver().front().reason.contains(QStringLiteral("2020.db-shm")),
             qPrintable(copied.passedOver().front().reason));
    QCOMPARE(testsupport::folderListing(copy), before);
}

// The files of a folder are indexed side by side: the progress heard adds
// them up, so it only grows, up to every row of the folder.
void TestHistory::openingProgressRunsOnce()
{
    // Notes every value it is told. The calls may come from several indexing threads, so both
    // vectors are filled under the mutex; the checks read them after open has returned.
    struct Heard : store::ReadObserver {
        std::mutex mutex;
        std::vector<qint64> read, expected;
        void rowsRead(qint64 rows) override
        {
            const std::lock_guard lock(mutex);
            read.push_back(rows);
        }
        void rowsExpected(qint64 rows) override
        {
            const std::lock_guard lock(mutex);
            expected.push_back(rows);
        }
    } heard;
    const QString folder = dir_.filePath(QStringLiteral("progress"));
    QVERIFY(QDir().mkpath(folder));
    const auto fixes = testsupport::yearsOfDriving(2019, 2022);
    testsupport::writeYearFiles(folder, fixes);
    store::History history;
    // Set before open, since the progress is reported while the files are being indexed. heard is
    // declared before history and therefore outlives it.
    history.setObserver(&heard);
    history.open(folder);
    // An empty list counts as sorted and has no last element, so this check must come before the
    // ones below.
    QVERIFY(!heard.read.empty());
    QVERIFY(std::is_sorted(heard.read.begin(), heard.read.end()));
    QVERIFY(std::is_sorted(heard.expected.begin(), heard.expected.end()));
    // The values are totals for the folder. If each file reported its own count, the last value
    // would be that of one file and fall short of fixes.size().
    QCOMPARE(heard.read.back(), qint64(fixes.size()));
    QCOMPARE(heard.expected.back(), qint64(fixes.size())); // rowids from 1, no gaps
}

void TestHistory::folderWithoutTrackFiles()
{
    const QString folder = dir_.filePath(QStringLiteral("nothing"));
    QVERIFY(QDir().mkpath(folder));
    QFile notes(folder + QStringLiteral("/readme.txt"));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("x");
    notes.close();
    store::History history;
    // QFAIL records the failure and returns, so the checks after the try block run only when open
    // has thrown a store::Error.
    try {
        history.open(folder);
        QFAIL("a folder without track files opened");
    } catch (const store::Error& error) {
        QVERIFY2(error.message().contains(QStringLiteral("No track file in the folder \"%1\"")
                                              .arg(folder)),
                 qPrintable(error.message()));
        QVERIFY(error.message().contains(QStringLiteral("readme.txt (not an SQLite database)")));
    }
    // A failed open must leave the history closed, not half open on a folder without files.
    QVERIFY(!history.isOpen());
}

void TestHistory::sharedDaysAreMergedInTimeOrder()
{
    // The phone wrote 5 May twice: the old year file ends inside the day
    // that the new one starts with, and their fixes interleave.
    std::vector<HistoryFix> first, second, all;
    const qint64 morning = utcStamp(2022, 5, 5, 10);
    for (int i = 0; i < 400; ++i) {
        // From i = 320 on, every multiple of 3 goes to second: 321, 324 and so on to 399, which is
        // 27 fixes. The other 373 go to first, whose last is i = 398, so neither file can simply
        // follow the other.
        const HistoryFix fix{morning + i * 3000, double(i % 20), 50.0 + i * 0.0003, 9.0};
        (i % 3 == 0 && i >= 320 ? second : first).push_back(fix);
        all.push_back(fix);
    }
    for (int i = 0; i < 50; ++i)
        second.push_back({utcStamp(2022, 5, 6, 8) + i * 1000, 3, 50.2 + i * 0.0002, 9.1});
    // Only the 50 fixes of 6 May are added. The 27 earlier ones in second are already in all,
    // which stays in time order without duplicates.
    all.insert(all.end(), second.end() - 50, second.end());
    const QString folder = dir_.filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkpath(folder));
    // The names run against time: a.db holds the later fixes, so an order taken from file names
    // would fail the checks below.
    testsupport::writeTrack(folder + QStringLiteral("/a.db"), second);
    testsupport::writeTrack(folder + QStringLiteral("/b.db"), first);
    const QString one = dir_.filePath(QStringLiteral("shared.db"));
    testsupport::writeTrack(one, all);

    store::History history;
    history.open(folder);
    QCOMPARE(history.overlaps().size(), size_t(1));
    const store::Overlap& overlap = history.overlaps().front();
    QCOMPARE(overlap.first, QStringLiteral("b.db")); // its first fix is the earlier
    QCOMPARE(overlap.second, QStringLiteral("a.db"));
    QCOMPARE(overlap.firstDay, QDate(2022, 5, 5));
    // 6 May is in a.db alone, so only 5 May counts as shared.
    QCOMPARE(overlap.days, qsizetype(1));
    QVERIFY(store::overlapMessage(history.overlaps())
                .contains(QStringLiteral("b.db and a.db both hold fixes of 1 day(s) (5 May 2022)")));

    store::History file;
    file.open(one);
    const store::StampRange range = store::dateRange(QDate(2022, 5, 5), QDate(2022, 5, 6));
    const Outputs expected = Outputs::of(file.source(), range);
    const Outputs actual = Outputs::of(history.source(), range);
    // 400 fixes of 5 May and 50 of 6 May make 450. A merge that dropped or repeated rows of the
    // shared day would miss this number.
    QCOMPARE(actual.rows, qsizetype(all.size()));
    QCOMPARE(actual.stats, expected.stats);
    // The plain drawing and both exports depend on the order of the rows, so they match the single
    // file only if the two files are interleaved by time.
    QVERIFY(actual.plain == expected.plain);
    QVERIFY(actual.kml == expected.kml);
    QVERIFY(actual.gpx == expected.gpx);

    // Rows of one file keep their own order: ids, not stamps.
    TrackFile late(folder + QStringLiteral("/c.db"));
    // Id 1 is stamped at second 5 and id 2 at second 1, so the order by id and the order by time
    // differ.
    late.add(1, utcStamp(2023, 1, 2, 10, 0, 5), 1, 51.0, 9.0);
    late.add(2, utcStamp(2023, 1, 2, 10, 0, 1), 1, 51.0001, 9.0);
    late.close();
    // The refresh brings c.db into the open history; without it the cursor below would find no
    // fixes on that day.
    QVERIFY(history.refresh().joined.size() == 1);
    store::TrackCursor cursor(history.source(), store::dayRange(QDate(2023, 1, 2)),
                              store::Need::Position);
    store::Fix fix;
    QVERIFY(cursor.next(fix));
    // 51.0 belongs to id 1, the later stamp. Sorting all rows by time would give 51.0001 first.
    QCOMPARE(fix.latitude, 51.0);
    QVERIFY(cursor.next(fix));
    QCOMPARE(fix.latitude, 51.0001);
    QVERIFY(!cursor.next(fix));
}

void TestHistory::newYearFileJoins()
{
    const std::vector<HistoryFix> fixes = testsupport::yearsOfDriving(2019, 2020);
    const QString folder = dir_.filePath(QStringLiteral("joining"));
    QVERIFY(QDir().mkpath(folder));
    const QStringList paths = testsupport::writeYearFiles(folder, fixes);
    // Moves 2020.db out of the folder before it is opened, so the history starts with 2019.db
    // alone.
    QVERIFY(QFile::rename(paths[1], dir_.filePath(QStringLiteral("2020-later.db"))));
    store::History history;
    history.open(folder);
    QCOMPARE(history.filePaths().size(), 1);
    // Element 9 is 10 June, the day that has 1500 fixes once the file is back.
    QCOMPARE(nav::countDaysOfMonth(history.source(), 2020, 6)[9], qint64(0));
    QVERIFY(!history.refresh().any());

    // Copied in while the folder is open: joins at the next action.
    QVERIFY(QFile::copy(dir_.filePath(QStringLiteral("2020-later.db")), paths[1]));
    store::History::Changes changes = history.refresh();
    QCOMPARE(changes.joined, QStringList{paths[1]});
    QCOMPARE(history.filePaths(), paths);
    QCOMPARE(nav::countDaysOfMonth(history.source(), 2020, 6)[9], qint64(1500));
    // The index has to cover the joined file as well, not just the month counts.
    QCOMPARE(history.index()->total(), qint64(fixes.size()));

    // A file that changed is read anew; one that is gone leaves.
    {
        // The inner block ends the writer's life before the next refresh looks at the file.
        TrackFile track = TrackFile::existing(paths[0]);
        track.add(5000, utcStamp(2019, 8, 1, 12), 4, 47.5, 8.5);
    }
    changes = history.refresh();
    // A changed file is reported as reopened under its own path, not as one that left and another
    // that joined.
    QCOMPARE(changes.reopened, QStringList{paths[0]});
    QCOMPARE(nav::countDaysOfMonth(history.source(), 2019, 8)[0], qint64(1));
    QVERIFY(QFile::remove(paths[0]));
    changes = history.refresh();
    QCOMPARE(changes.left, QStringList{paths[0]});
    QCOMPARE(history.filePaths(), QStringList{paths[1]});
}

// Both year files have a row with id 7, so the id alone would not tell the user where to look; the
// error must carry the path.
void TestHistory::badRowNamesItsFile()
{
    const QString folder = dir_.filePath(QStringLiteral("bad"));
    QVERIFY(QDir().mkpath(folder));
    const QStringList paths =
        testsupport::writeYearFiles(folder, testsupport::yearsOfDriving(2019, 2020));
    {
        TrackFile track = TrackFile::existing(paths[1]);
        // Row 7 is among the first 480 rows of 2020.db, those of New Year's Day, so the range
        // exported below is sure to reach it.
        track.exec(QStringLiteral("UPDATE points SET latitude = NULL WHERE id = 7"));
    }
    store::History history;
    // Opening succeeds in spite of the NULL latitude. The error is expected only when the export
    // reads the row, which is why this call stands outside the try block.
    history.open(folder);
    try {
        kml::buildDocument(history.source(),
                           store::dateRange(QDate(2019, 12, 31), QDate(2020, 1, 1)), {});
        QFAIL("a NULL latitude was exported");
    } catch (const store::Error& error) {
        QVERIFY2(error.message().contains(QStringLiteral("Track file \"%1\": row with id 7")
                                              .arg(paths[1])),
                 qPrintable(error.message()));
    }
}

// Runs the slots with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestHistory)
#include "test_history.moc"

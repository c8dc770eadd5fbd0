// The day indexes kept between runs: an opening takes an entry only while it
// holds for the file as it is now, a file that grew is read for its new rows
// only, and every answer, in the window's calls and on the command line, is
// the one a run without the cache gives.
#include "map/range.h"
#include "nav/month.h"
#include "store/fingerprint.h"
#include "store/history.h"
#include "store/indexcache.h"
#include "store/nativename.h"
#include "store/trackpath.h"

#include "cli.h"
#include "trackfile.h"
#include "yearfiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using store::IndexCache;
using testsupport::HistoryFix;
using testsupport::TrackFile;
using testsupport::utcStamp;
using testsupport::append;

namespace {

// Opens tracks with the cache of day indexes on and off and demands the same answers from both. A
// typical test writes a track, opens it once so that an entry is kept, changes the file or the
// entry, and opens it again; indexSources() reads from the debug log where the index came from,
// and answersOf() gathers what to compare. The cache's folder and its switch are shared by the
// whole process, so init() sets them, cleanup() puts them back, and withoutCache() turns the
// switch off just for one opening. The last test does the same with the command-line tool, which
// runs with a cache folder inside the test's own.
const QDate firstDay(2021, 3, 1);

// A drive of count fixes step seconds apart from hour:00 of day.
std::vector<HistoryFix> drive(QDate day, int hour, int count, int step = 2)
{
    std::vector<HistoryFix> fixes;
    const qint64 start = utcStamp(day.year(), day.month(), day.day(), hour);
    // Stamps are in milliseconds: 1500 fixes 2 seconds apart from 07:00 end at 07:49:58. The day
    // of the month shifts the line by 0.01 a day, so drives of different days have different rows
    // even at the same hour.
    for (int i = 0; i < count; ++i)
        fixes.push_back({start + qint64(i) * step * 1000, double(8 + i % 13),
                         50.0 + i * 0.0001 + day.day() * 0.01, 8.0 + i * 0.0001});
    return fixes;
}

// Days of two drives each, from first: 3000 rows a day.
std::vector<HistoryFix> daysOfDriving(QDate first, int days)
{
    std::vector<HistoryFix> fixes;
    for (int d = 0; d < days; ++d) {
        // The legs are appended in the order of time, so the rows lie in the file by rising stamp.
        for (const int hour : {7, 17}) {
            const auto leg = drive(first.addDays(d), hour, 1500);
            fixes.insert(fixes.end(), leg.begin(), leg.end());
        }
    }
    return fixes;
}

// A day of the phone's driving after those of the fixture.
std::vector<HistoryFix> nextDay()
{
    // The fixture covers 1 to 3 March, so this is 4 March. Its 3000 rows are the number the tests
    // look for in the log and in the progress.
    return daysOfDriving(firstDay.addDays(3), 1);
}

QString entryOf(const QString& track)
{
    // Entries are found by the real path, so the name here must be resolved as the program does
    // it. The result holds for the cache folder set at the time of the call.
    return IndexCache::entryPath(store::realPath(track));
}

struct stat statOf(const QString& path)
{
    // Zeroed first, so a path that cannot be read gives zeros and not leftover memory.
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info;
}

// Where the debug log says the day index of each file came from, as
// "name: source" in the order of the names: "pass" (the file read whole),
// "cache", "cache and new rows". A file it says nothing of (the cache off)
// is left out.
QStringList indexSources(const QStringList& log)
{
    // The lazy first group stops at the first colon and space: "Day index of /t/track.db: from the
    // cache" gives the path and "from the cache".
    static const QRegularExpression said(QStringLiteral("^Day index of (.*?): (.*)$"));
    // The map sorts by name, and a later line on the same file replaces an earlier one.
    std::map<QString, QString> sources;
    for (const QString& line : log) {
        const QRegularExpressionMatch match = said.match(line);
        if (!match.hasMatch())
            continue;
        // Without the folder, the tests need not spell out the temporary path; files of one name
        // in two folders would count as one.
        const QString name = QFileInfo(match.captured(1)).fileName();
        const QString what = match.captured(2);
        // A whole read may have its reason in front, so the end of the text decides. "from the
        // cache" must stand alone or be followed by a bracket, because "from the cache and the
        // 3000 row(s) added since" begins the same way and belongs to the last case.
        if (what.endsWith(QLatin1String("the file is read whole")))
            sources[name] = QStringLiteral("pass");
        else if (what == QLatin1String("from the cache")
                 || what.startsWith(QLatin1String("from the cache (")))
            sources[name] = QStringLiteral("cache");
        else if (what.endsWith(QLatin1String(" row(s) added since")))
            sources[name] = QStringLiteral("cache and new rows");
    }
    QStringList list;
    for (const auto& [name, source] : sources)
        list << name + QStringLiteral(": ") + source;
    return list;
}

// Opens path in history, and tells indexSources() of the debug log of that.
QStringList opened(store::History& history, const QString& path)
{
    QStringList log;
    history.setLog([&](const QString& line) { log << line; });
    history.open(path);
    // The function given to setLog() writes into the local list, so it has to go before this
    // function returns; the history lives on with the caller.
    history.setLog({});
    return indexSources(log);
}

// What the window shows of a history: the rows, a month's day list, the
// page of a range across the days, and the index those came from.
struct Answers {
    // No history has this total, so an unfilled Answers does not pass for an empty track.
    qint64 total = -1;
    std::vector<qint64> march;
    QByteArray page;
    // A copy, so the answers outlast their history; withoutCache() returns them after its own is
    // gone.
    std::optional<store::DayIndex> index;
};

Answers answersOf(const store::History& history)
{
    Answers answers;
    answers.total = history.total();
    answers.march = nav::countDaysOfMonth(history.source(), 2021, 3);
    // The range ends on 4 March, a day past the fixture, so the page also changes when nextDay()
    // is appended.
    const auto drawing =
        map::drawRange(history.source(), store::dateRange(firstDay, firstDay.addDays(3)),
                       map::DrawOptions(), map::Credentials(), {});
    answers.page = drawing ? drawing->html : QByteArray("no track");
    // A history may have no index; the field then stays empty, and COMPARE_ANSWERS fails on it.
    if (history.index())
        answers.index = *history.index();
    return answers;
}

// The answers of an opening of path without the cache.
Answers withoutCache(const QString& path)
{
    // The switch matters while the file is opened; the index is in the history by the time
    // answersOf() runs. The cache is left on, whatever it was before, so a test that needs it off
    // has to turn it off again after this call.
    IndexCache::setEnabled(false);
    store::History history;
    history.open(path);
    IndexCache::setEnabled(true);
    return answersOf(history);
}

// A macro and not a function, because a failed QCOMPARE returns from where it stands: here that
// ends the test itself. The references keep temporary arguments alive to the end of the block. Two
// missing indexes would compare equal, so both must be there first.
#define COMPARE_ANSWERS(actual, expected)                                                        \
    do {                                                                                         \
        const Answers& a_ = (actual);                                                            \
        const Answers& e_ = (expected);                                                          \
        QCOMPARE(a_.total, e_.total);                                                            \
        QCOMPARE(a_.march, e_.march);                                                            \
        QVERIFY(a_.page == e_.page);                                                             \
        QVERIFY(a_.index.has_value());                                                           \
        QVERIFY(e_.index.has_value());                                                           \
        QVERIFY(*a_.index == *e_.index);                                                         \
    } while (false)

// Rows read by the passes over a file, as the window's progress hears them.
class RowsHeard : public store::ReadObserver {
public:
    qint64 expected = 0;
    qint64 read = 0;
    void rowsExpected(qint64 rows) override { expected = rows; }
    // Keeps the highest number heard. It stays 0 when no pass is made, which is how a test tells
    // that the rows were not read.
    void rowsRead(qint64 rows) override { read = std::max(read, rows); }
};

// One run of the command-line tool, and the file it wrote.
struct Outcome {
    int status = -1;
    QByteArray out;
    QByteArray err;
    // Filled when the arguments ask for an output file; empty for commands that only print.
    QByteArray file;
};

// Compares the error output too, so it does not suit runs with --debug, whose log tells where the
// index came from; those are compared field by field.
#define COMPARE_RUNS(actual, expected)                                                           \
    do {                                                                                         \
        const Outcome& a_ = (actual);                                                            \
        const Outcome& e_ = (expected);                                                          \
        QCOMPARE(a_.status, e_.status);                                                          \
        QCOMPARE(a_.err, e_.err);                                                                \
        QVERIFY(a_.out == e_.out);                                                               \
        QVERIFY(a_.file == e_.file);                                                             \
    } while (false)

} // namespace

// Qt Test runs init() and cleanup() around each test function and around each row of its data, so
// a row starts with an empty folder and no entries from the row before.
class TestIndexCache : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void defaultFolderIsTheUsersCache();
    void reopenedWithoutAPass();
    void staleEntries_data();
    void staleEntries();
    void grownFileIsReadForItsNewRowsOnly();
    void refreshOfAGrowingFile();
    void folderOfYearFiles();
    void offReadsAndKeepsNothing();
    void sparseFileKeepsNoEntry();
    void unusedEntriesArePruned();
    void commandLine_data();
    void commandLine();

private:
    // A fresh fixture of three days, in a folder of its own.
    QString writeFixture(const QString& name = QStringLiteral("track.db"));
    Outcome run(const QStringList& args, const QString& track, const QString& output) const;

    // Optional so that it can be made anew for each test; resetting it deletes the folder and what
    // is in it.
    std::optional<QTemporaryDir> dir_;
    QString folder_; // the cache's
    QStringList log_;
};

void TestIndexCache::init()
{
    dir_.emplace();
    QVERIFY(dir_->isValid());
    // The path only, not the folder: offReadsAndKeepsNothing() relies on it not being there yet.
    folder_ = dir_->filePath(QStringLiteral("cache/drovanta/index"));
    IndexCache::setFolder(folder_);
    IndexCache::setEnabled(true);
    log_.clear();
}

void TestIndexCache::cleanup()
{
    // Runs after a failed test as well, so a test that returned early with the cache off or in
    // another folder does not affect the next one.
    IndexCache::setFolder({});
    IndexCache::setEnabled(true);
    dir_.reset();
}

QString TestIndexCache::writeFixture(const QString& name)
{
    // Apart from the cache, so a listing of this folder shows just what happens beside the track.
    const QString folder = dir_->filePath(QStringLiteral("tracks"));
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
    testsupport::writeTrack(path, daysOfDriving(firstDay, 3));
    return path;
}

void TestIndexCache::defaultFolderIsTheUsersCache()
{
    const QByteArray before = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir_->path()));
    const QString folder = IndexCache::defaultFolder();
    // Put back before the comparison, since a failed one would leave the function with the
    // variable changed. If it was unset it becomes empty, which the XDG rules treat the same.
    qputenv("XDG_CACHE_HOME", before);
    QCOMPARE(folder, dir_->path() + QStringLiteral("/drovanta/index"));
}

void TestIndexCache::reopenedWithoutAPass()
{
    const QString path = writeFixture();
    const QString beside = testsupport::folderListing(QFileInfo(path).absolutePath());
    // Done before the first opening with the cache, and it must leave no entry behind, or the next
    // check would not see a pass.
    const Answers expected = withoutCache(path);

    store::History first;
    QCOMPARE(opened(first, path), QStringList{"track.db: pass"});
    COMPARE_ANSWERS(answersOf(first), expected);
    // The entry is small beside the file; nothing is written beside the file.
    const qint64 entry = QFileInfo(entryOf(path)).size();
    QVERIFY(entry > 0);
    // Multiplied out to stay in whole numbers: at a limit of 2 %, an entry of 18000 bytes needs a
    // file of at least 900000.
    QVERIFY2(entry * 100 <= QFileInfo(path).size() * IndexCache::mostPercentOfFile,
             qPrintable(QStringLiteral("%1 bytes").arg(entry)));

    store::History again;
    RowsHeard heard;
    again.setObserver(&heard);
    QCOMPARE(opened(again, path), QStringList{"track.db: cache"});
    // The log could claim the cache and still read the file; the progress shows that no row was
    // read.
    QCOMPARE(heard.read, qint64(0));
    COMPARE_ANSWERS(answersOf(again), expected);
    // Also catches side files that SQLite would put beside the track.
    QCOMPARE(testsupport::folderListing(QFileInfo(path).absolutePath()), beside);
}

void TestIndexCache::staleEntries_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("source");   // of the opening after the change (indexSources())
    QTest::addColumn<QString>("logHolds"); // a line of the debug log holds it

    const QString Pass = QStringLiteral("pass"), Cache = QStringLiteral("cache"),
                  CacheAndNewRows = QStringLiteral("cache and new rows");
    // The row's name is also the value staleEntries() branches on. Both places must spell it
    // alike, or the test runs without making the change.
    const auto row = [](const char* change, const QString& source, const QString& log) {
        QTest::newRow(change) << QString::fromLatin1(change) << source << log;
    };
    row("nothing", Cache, QStringLiteral("from the cache"));
    // A new time alone does not drop the entry: the rows are checked and found as they were.
    row("touched: a new time, the same rows", Cache, QStringLiteral("the rows it counted did not"));
    row("appended", CacheAndNewRows, QStringLiteral("from the cache and the 3000 row(s) added since"));
    // The path leads to a different file afterwards, but the rows counted before are in it
    // unchanged, so it is treated as one that grew.
    row("replaced by a copy with a day more", CacheAndNewRows,
        QStringLiteral("from the cache and the 3000 row(s) added since"));
    // This file has more rows than the old one, 12000 against 9000, so a check of the number alone
    // would take it for a grown one.
    row("replaced by another file", Pass, QStringLiteral("rows it counted were changed or deleted"));
    // Size and time say that nothing happened, so an entry trusted on these two would give old
    // answers.
    row("rewritten in place, same size and time", Pass,
        QStringLiteral("rows it counted were changed or deleted"));
    row("last rows deleted", Pass, QStringLiteral("deleted"));
    row("an index added", Pass, QStringLiteral("the file's tables changed"));
    row("rows pending in the -wal", CacheAndNewRows,
        QStringLiteral("from the cache and the 3000 row(s) added since"));
    row("entry cut short", Pass, QStringLiteral("(the entry is cut short)"));
    row("entry damaged", Pass, QStringLiteral("(the entry is damaged)"));
    row("entry of a future format version", Pass,
        QStringLiteral("(the entry is of format version %1; this program reads version %2)")
            .arg(IndexCache::formatVersion + 1)
            .arg(IndexCache::formatVersion));
    // An intact entry in the wrong place: it must be turned down for what it describes, not for
    // damage.
    row("entry of another file", Pass, QStringLiteral("cache entry not used"));
    row("cache folder not writable", Pass, QStringLiteral("not kept in the cache"));
}

// Each kind of stale entry gives the answers of a run without the cache.
void TestIndexCache::staleEntries()
{
    QFETCH(QString, change);
    QFETCH(QString, source);
    QFETCH(QString, logHolds);

    const QString path = writeFixture();
    const QString entry = entryOf(path);
    const bool wal = change == QLatin1String("rows pending in the -wal");
    // The mode is stored in the database file, so it is set before the entry is made; setting it
    // later would be a change of its own.
    if (wal)
        TrackFile::existing(path).exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    if (change == QLatin1String("cache folder not writable")) {
        // A file where the folder would be: no one, root included, creates
        // a folder under it.
        QFile blocker(dir_->filePath(QStringLiteral("blocked")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The folder changes after entry was worked out, so entry still points into the old one;
        // this row does not use it again.
        IndexCache::setFolder(blocker.fileName() + QStringLiteral("/index"));
    }
    {
        // In a block of its own, so the first history is closed before the file is changed.
        store::History first;
        QCOMPARE(opened(first, path), QStringList{"track.db: pass"});
    }
    // Worked out again and not taken from entry, because the cache folder may have been changed
    // just above.
    QCOMPARE(QFile::exists(IndexCache::entryPath(store::realPath(path))),
             change != QLatin1String("cache folder not writable"));

    // What another program, or the cache's own troubles, did since.
    std::optional<TrackFile> writer; // keeps its rows in the -wal while open
    // Builds the new file beside the old and renames it over it, so the path changes hands in one
    // step. A check that fails inside these lambdas is recorded as a failure but leaves only the
    // lambda.
    const auto replaceWith = [&](const std::function<void(const QString&)>& make) {
        const QString next = path + QStringLiteral(".new");
        make(next);
        QCOMPARE(::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()),
                 0);
    };
    const auto patchEntry = [&](const std::function<void(QByteArray&)>& patch) {
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        patch(bytes);
        // Truncated, so that a shorter patch leaves no tail of the old entry behind.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    };
    if (change == QLatin1String("touched: a new time, the same rows")) {
        // A null pointer for the times sets both to the present moment and leaves the contents
        // alone.
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0), 0);
    } else if (change == QLatin1String("appended")) {
        append(path, nextDay());
    } else if (change == QLatin1String("replaced by a copy with a day more")) {
        replaceWith([&](const QString& next) {
            QVERIFY(QFile::copy(path, next));
            append(next, nextDay());
        });
    } else if (change == QLatin1String("replaced by another file")) {
        replaceWith([&](const QString& next) {
            // 2 to 5 March: it shares two days with the fixture, but its first row is another one.
            testsupport::writeTrack(next, daysOfDriving(firstDay.addDays(1), 4));
        });
    } else if (change == QLatin1String("rewritten in place, same size and time")) {
        const struct stat before = statOf(path);
        // Moves each fix by one minute. The number of rows stays the same, and the times are then
        // set back to those read before the update.
        TrackFile::existing(path).exec(QStringLiteral("UPDATE points SET stamp = stamp + 60000"));
        const timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        // Proves the premise of this row: if the update had changed the size, or the time had not
        // been restored to the nanosecond, the test would pass for the wrong reason.
        const store::FileFingerprint now = store::FileFingerprint::of(path);
        QCOMPARE(now.size, qint64(before.st_size));
        QCOMPARE(now.modifiedNs, qint64(before.st_mtim.tv_sec) * 1000000000 + before.st_mtim.tv_nsec);
    } else if (change == QLatin1String("last rows deleted")) {
        // Of the fixture's 9000 rows the last 100 go. SQLite normally keeps freed pages in the
        // file, so its size need not show this.
        TrackFile::existing(path).exec(QStringLiteral("DELETE FROM points WHERE id > 8900"));
    } else if (change == QLatin1String("an index added")) {
        // Leaves the rows as they are and changes only the schema.
        TrackFile::existing(path).exec(QStringLiteral("CREATE INDEX byStamp ON points (stamp)"));
    } else if (wal) {
        // Stays open to the end of the test: when the last connection closes, SQLite moves the
        // pending rows into the main file and removes the -wal.
        writer.emplace(TrackFile::existing(path));
        append(*writer, nextDay());
        QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 0);
    } else if (change == QLatin1String("entry cut short")) {
        patchEntry([](QByteArray& bytes) { bytes.truncate(bytes.size() / 2); });
    } else if (change == QLatin1String("entry damaged")) {
        // Flips a single bit near the end, so the length is right and only the content is wrong.
        patchEntry([](QByteArray& bytes) { bytes[bytes.size() - 9] = char(bytes[bytes.size() - 9] ^ 0x10); });
    } else if (change == QLatin1String("entry of a future format version")) {
        // The format version is at offset 8 of the entry. If the layout changes, this offset has
        // to follow, or the row tests damage instead.
        patchEntry([](QByteArray& bytes) { bytes[8] = char(IndexCache::formatVersion + 1); });
    } else if (change == QLatin1String("entry of another file")) {
        const QString other = writeFixture(QStringLiteral("other.db"));
        append(other, nextDay());
        store::History history;
        history.open(other);
        // QFile::copy() does not overwrite, so the old entry has to be removed first.
        QVERIFY(QFile::remove(entry));
        QVERIFY(QFile::copy(entryOf(other), entry));
    }

    // Worked out after the change, from the file as it is now. With the cache off it does not
    // renew the entry, so the next opening still meets the stale one.
    const Answers expected = withoutCache(path);
    store::History reopened;
    reopened.setLog([&](const QString& line) { log_ << line; });
    reopened.open(path);
    QCOMPARE(indexSources(log_), QStringList{"track.db: " + source});
    QVERIFY2(log_.join(QLatin1Char('\n')).contains(logHolds), qPrintable(log_.join('\n')));
    // The first line of the opening's log must be the one on the day index, with the full path.
    QVERIFY2(log_.constFirst().startsWith(QStringLiteral("Day index of ") + path + ": "),
             qPrintable(log_.join('\n')));
    COMPARE_ANSWERS(answersOf(reopened), expected);

    // The entry now stands for the file as it is.
    if (change != QLatin1String("cache folder not writable")) {
        // Whatever was wrong before, the reopening must have kept a new entry; otherwise each
        // later start would pay for the same pass again.
        store::History third;
        QCOMPARE(opened(third, path), QStringList{"track.db: cache"});
        COMPARE_ANSWERS(answersOf(third), expected);
    }
}

void TestIndexCache::grownFileIsReadForItsNewRowsOnly()
{
    const QString path = writeFixture();
    {
        store::History history;
        // Opened just to have the entry kept, and closed at the end of the block.
        history.open(path);
    }
    append(path, nextDay());
    store::History grown;
    RowsHeard heard;
    grown.setObserver(&heard);
    QCOMPARE(opened(grown, path), QStringList{"track.db: cache and new rows"});
    // The progress is told of the 3000 new rows, not of the 12000 now in the file, so it can reach
    // its end.
    QCOMPARE(heard.expected, qint64(3000));
    QCOMPARE(heard.read, qint64(3000));
    COMPARE_ANSWERS(answersOf(grown), withoutCache(path));
}

// A file that grows while the window has it open is read anew for its new
// rows only.
void TestIndexCache::refreshOfAGrowingFile()
{
    const QString path = writeFixture();
    store::History history;
    history.open(path);
    // Added through another connection while the history has the file open.
    append(path, nextDay());
    QStringList log;
    // Set after open(), so the log holds the lines of the refresh alone and not those of the first
    // pass.
    history.setLog([&](const QString& line) { log << line; });
    const store::History::Changes changes = history.refresh();
    history.setLog({});
    QCOMPARE(changes.reopened, QStringList{path});
    QCOMPARE(indexSources(log), QStringList{"track.db: cache and new rows"});
    COMPARE_ANSWERS(answersOf(history), withoutCache(path));
}

void TestIndexCache::folderOfYearFiles()
{
    const QString folder = dir_->filePath(QStringLiteral("history"));
    QVERIFY(QDir().mkpath(folder));
    const QStringList files =
        testsupport::writeYearFiles(folder, testsupport::yearsOfDriving(2019, 2021));
    const QString listing = testsupport::folderListing(folder);
    // Takes a month from each of the three years and a page from the end of 2019 to mid 2021, so
    // an index that is wrong for one file, or joined wrongly, shows. The history must have an
    // index, as it is read without a check.
    const auto answers = [](const store::History& history) {
        std::vector<std::vector<qint64>> months;
        for (const auto& [year, month] : {std::pair(2019, 12), std::pair(2020, 1), std::pair(2021, 6)})
            months.push_back(nav::countDaysOfMonth(history.source(), year, month));
        const auto drawing = map::drawRange(
            history.source(), store::dateRange(QDate(2019, 12, 31), QDate(2021, 6, 30)),
            map::DrawOptions(), map::Credentials(), {});
        return std::tuple(history.total(), months, drawing ? drawing->html : QByteArray(),
                          *history.index());
    };
    IndexCache::setEnabled(false);
    store::History off;
    off.open(folder);
    IndexCache::setEnabled(true);

    // Pairs the files with the expected sources by position, so the list needs one for each file,
    // in the order of files.
    const auto sources = [&](const QStringList& each) {
        QStringList list;
        for (qsizetype i = 0; i < files.size(); ++i)
            list << QFileInfo(files[i]).fileName() + QStringLiteral(": ") + each[i];
        return list;
    };
    // The order matters: the first round finds no entries and keeps them, the second opens the
    // same folder from them.
    for (const QString& expected : {QStringLiteral("pass"), QStringLiteral("cache")}) {
        store::History history;
        QCOMPARE(opened(history, folder), sources(QStringList(files.size(), expected)));
        QVERIFY(answers(history) == answers(off));
    }
    QCOMPARE(testsupport::folderListing(folder), listing);

    // 960 fixes 5 seconds apart are 80 minutes, so the drive runs from 23:00 to 00:19:55 in the
    // new year, yet lies wholly in the file of 2021.
    append(files.constLast(), drive(QDate(2021, 12, 31), 23, 960, 5));
    IndexCache::setEnabled(false);
    // Opened again, as this history still has the answers from before the file grew.
    off.open(folder);
    IndexCache::setEnabled(true);
    store::History grown;
    // Each file has an entry of its own, so growth in the last one costs the other two nothing.
    QCOMPARE(opened(grown, folder), sources({"cache", "cache", "cache and new rows"}));
    QVERIFY(answers(grown) == answers(off));
}

void TestIndexCache::offReadsAndKeepsNothing()
{
    const QString path = writeFixture();
    // The file is read whole, as the progress shows, and the log says
    // nothing of a cache.
    const auto readWhole = [&](store::History& history) {
        RowsHeard heard;
        history.setObserver(&heard);
        const QStringList sources = opened(history, path);
        // The observer is a local of this lambda, while the history may be opened again later, so
        // it is taken away before returning.
        history.setObserver(nullptr);
        // Both signs are needed: no line about a source in the log, and as many rows read as the
        // history holds.
        return sources.isEmpty() && heard.read > 0 && heard.read == history.total();
    };
    IndexCache::setEnabled(false);
    QVERIFY(!IndexCache::enabled());
    {
        store::History history;
        QVERIFY(readWhole(history));
    }
    // Not even the folder is made while the cache is off.
    QVERIFY(!QFileInfo::exists(folder_));

    IndexCache::setEnabled(true);
    {
        store::History history;
        history.open(path);
    }
    QVERIFY(QFileInfo::exists(entryOf(path)));
    IndexCache::setEnabled(false);
    store::History history;
    // Now a fitting entry is there, so this shows that it is not read; the first check showed that
    // none is written.
    QVERIFY(readWhole(history));

    // Without a folder, as for every program that does not set one.
    IndexCache::setEnabled(true);
    // The switch alone is not enough: without a folder, enabled() is false although the cache was
    // just turned on.
    IndexCache::setFolder({});
    QVERIFY(!IndexCache::enabled());
    QVERIFY(readWhole(history));
}

// One fix every 20 minutes: the index takes about as many bytes as the rows,
// and a pass over so few rows costs no more than reading an entry.
void TestIndexCache::sparseFileKeepsNoEntry()
{
    const QString path = dir_->filePath(QStringLiteral("sparse.db"));
    // 200 fixes at 1200 seconds span 66 hours and 40 minutes, so many parts of the days are used
    // and few rows pay for them.
    testsupport::writeTrack(path, drive(firstDay, 0, 200, 1200));
    store::History history;
    history.setLog([&](const QString& line) { log_ << line; });
    history.open(path);
    QCOMPARE(indexSources(log_), QStringList{"sparse.db: pass"});
    QVERIFY(!QFileInfo::exists(entryOf(path)));
    QVERIFY2(log_.join('\n').contains(QStringLiteral("not kept in the cache: its ")),
             qPrintable(log_.join('\n')));
    // The limit is written out here, while reopenedWithoutAPass() takes it from mostPercentOfFile;
    // a change of the limit has to be made here too.
    QVERIFY2(log_.join('\n').contains(QStringLiteral("more than 2 % of the file's size")),
             qPrintable(log_.join('\n')));
}

void TestIndexCache::unusedEntriesArePruned()
{
    QVERIFY(QDir().mkpath(folder_));
    const QString key = QStringLiteral("0123456789abcdef0123456789abcdef");
    // Tells success by its result, since QVERIFY cannot return from a lambda that has a value; the
    // callers check it.
    const auto write = [&](const QString& name, int daysAgo) {
        const QString path = folder_ + QLatin1Char('/') + name;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("x");
        file.close();
        // A day is 86400 seconds. Access and modification time are both set back, so the file
        // looks equally old by either.
        const timespec when{time(nullptr) - qint64(daysAgo) * 86400, 0};
        const timespec times[2] = {when, when};
        return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
    };
    const QString old = key + QStringLiteral(".dayindex");
    const QString recent = QStringLiteral("fedcba9876543210fedcba9876543210.dayindex");
    // An entry's name with an ending added stands for a piece of an unfinished write. One from two
    // days ago goes; a fresh one may still be in use by another program and stays.
    const QString leftOver = key + QStringLiteral(".dayindex.Ab12Cd");
    const QString freshPiece = QStringLiteral("fedcba9876543210fedcba9876543210.dayindex.Xy34Zw");
    const QString other = QStringLiteral("notes.txt");
    // One day to either side of the limit, so the test follows keptDays when that changes.
    QVERIFY(write(old, IndexCache::keptDays + 1));
    QVERIFY(write(recent, IndexCache::keptDays - 1));
    QVERIFY(write(leftOver, 2));
    QVERIFY(write(freshPiece, 0));
    // Far older than the limit, but not named like an entry, so pruning must leave it alone.
    QVERIFY(write(other, 1000));
    IndexCache::prune();
    // Sorted by name, so the entry comes before the piece that has the same beginning, and
    // notes.txt is last.
    QCOMPARE(QDir(folder_).entryList(QDir::Files, QDir::Name),
             (QStringList{recent, freshPiece, other}));
}

Outcome TestIndexCache::run(const QStringList& args, const QString& track,
                            const QString& output) const
{
    QStringList filled;
    // Only an argument that is exactly FILE or OUT is replaced; a longer one containing the word
    // is passed on as it is.
    for (const QString& arg : args)
        filled << (arg == QLatin1String("FILE") ? track
                   : arg == QLatin1String("OUT") ? output
                                                 : arg);
    QProcessEnvironment env = testsupport::cliEnvironment();
    // The tool's cache and configuration both lie in the test's folder, so the user's own neither
    // affect the run nor are changed by it.
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir_->filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_->filePath(QStringLiteral("config")));
    const testsupport::CliRun result = testsupport::runCli(filled, env);
    Outcome outcome{result.status, result.out, result.err, {}};
    QFile file(output);
    // Read only when the command was given an output; otherwise the field stays empty and compares
    // equal between runs.
    if (args.contains(QStringLiteral("OUT")) && file.open(QIODevice::ReadOnly))
        outcome.file = file.readAll();
    return outcome;
}

void TestIndexCache::commandLine_data()
{
    QTest::addColumn<QStringList>("args"); // FILE: the track, OUT: an output file
    QTest::addColumn<bool>("folder");
    // The dates are chosen so that the drive added later shows in the answers. In Berlin, an hour
    // ahead of UTC in winter, it starts at midnight and belongs entirely to January 2022, hence
    // the days command for that month.
    const QStringList commands[] = {
        {"count", "FILE"},
        {"days", "FILE", "2021-12"},
        {"days", "FILE", "2022-01", "--tz", "Europe/Berlin"},
        {"page", "FILE", "--from", "2021-06-10", "--to", "2022-01-01", "--speed-colors"},
        {"stats", "FILE", "--from", "2019-12-31", "--to", "2022-01-01"},
        {"kml", "FILE", "--from", "2021-06-10", "--to", "2021-12-31", "-o", "OUT"},
        {"gpx", "FILE", "--from", "2019-12-31", "--to", "2022-01-01", "-o", "OUT"},
        {"trips", "FILE", "--from", "2019-01-01", "--to", "2022-12-31", "--csv"},
        {"places", "FILE", "--csv"},
        {"summary", "FILE", "--by", "day", "--tz", "Europe/Berlin", "--csv"},
        {"summary", "FILE", "--year", "2021"},
        {"countries", "FILE", "--csv", "--tz", "Europe/Berlin"},
        {"countries", "FILE"},
    };
    for (const bool folder : {false, true}) {
        for (const QStringList& args : commands)
            QTest::addRow("%s, %s", folder ? "folder" : "file", qPrintable(args.join(' ')))
                << args << folder;
    }
}

// Every command prints the same with the cache and without: cold, warm, and
// after the file grew.
void TestIndexCache::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(bool, folder);
    QVERIFY(!qEnvironmentVariableIsEmpty("DROVANTA_CLI"));

    const auto fixes = testsupport::yearsOfDriving(2019, 2021);
    QString track, grows;
    if (folder) {
        track = dir_->filePath(QStringLiteral("history"));
        QVERIFY(QDir().mkpath(track));
        grows = testsupport::writeYearFiles(track, fixes).constLast();
    } else {
        // A single file is both what the tool opens and what grows; for a folder, the tool gets
        // the folder and the last year's file grows.
        track = grows = dir_->filePath(QStringLiteral("all.db"));
        testsupport::writeTrack(track, fixes);
    }
    int runs = 0;
    const auto runCli = [&](const QStringList& extra) {
        // A new output name for each run, out1, out2 and so on, so a run that writes nothing
        // cannot be credited with an earlier run's file.
        return run(args + extra, track, dir_->filePath(QStringLiteral("out%1").arg(++runs)));
    };
    const QStringList noCache{QStringLiteral("--no-cache")};
    const QStringList debug{QStringLiteral("--debug")};

    const Outcome off = runCli(noCache);
    QVERIFY2(off.status == 0, off.err.constData());
    // Must come before the first run with the cache, which may create this folder.
    QVERIFY(!QFileInfo::exists(dir_->filePath(QStringLiteral("cache"))));
    COMPARE_RUNS(runCli({}), off); // cold

    // Warm: as the window leaves it, in the folder both programs share.
    IndexCache::setFolder(dir_->filePath(QStringLiteral("cache")) + QStringLiteral("/drovanta/index"));
    {
        store::History history;
        history.open(track);
    }
    COMPARE_RUNS(runCli({}), off); // warm
    const Outcome warm = runCli(debug);
    // Compared field by field, as the debug log makes the error output differ from that of the
    // plain run.
    QCOMPARE(warm.out, off.out);
    QVERIFY2(warm.err.contains(": from the cache\n"), warm.err.constData());
    // One file from the cache would satisfy the line before; for a folder, this one rules out that
    // another was still read in full.
    QVERIFY2(!warm.err.contains("is read whole"), warm.err.constData());

    // The New Year's Eve drive of 2021 joins the last file.
    append(grows, drive(QDate(2021, 12, 31), 23, 960, 5));
    const Outcome grownOff = runCli(noCache);
    // If the growth did not change the output, the comparisons below would also pass on old
    // answers. The places command is excepted, as one more drive need not change what it prints.
    QVERIFY(grownOff.out != off.out || grownOff.file != off.file
            || args.constFirst() == QLatin1String("places"));
    // The first cached run after the growth, so this is the one that must read the added rows. It
    // comes before the plain run below, which then starts from the renewed entry.
    const Outcome grown = runCli(debug);
    QCOMPARE(grown.status, grownOff.status);
    QCOMPARE(grown.out, grownOff.out);
    QVERIFY(grown.file == grownOff.file);
    QVERIFY2(grown.err.contains(" row(s) added since\n"), grown.err.constData());
    COMPARE_RUNS(runCli({}), grownOff); // warm after growing
}

QTEST_GUILESS_MAIN(TestIndexCache)
#include "test_indexcache.moc"

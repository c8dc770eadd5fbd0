// The one walk over a range that every job reads through: one running
// progress total over the files of a folder; a read that another program's
// write spoilt is made again from the start for every consumer of the pass;
// and once part of a streamed document has left, nothing is written twice.
#include "export/gpx.h"
#include "map/range.h"
#include "chart/speedprofile.h"
#include "store/database.h"
#include "store/fixparts.h"
#include "store/history.h"
#include "store/rangewalk.h"
#include "trips/trips.h"

#include "trackfile.h"
#include "yearfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

using testsupport::HistoryFix;
using testsupport::TrackFile;
using testsupport::utcStamp;

namespace {

const QDate driveDay(2022, 5, 1);

// A drive of count fixes from 08:00 of day, 5 s and about 75 m apart
// northwards at 15 m/s.
std::vector<HistoryFix> drive(QDate day, int count)
{
    std::vector<HistoryFix> fixes;
    const qint64 start = utcStamp(day.year(), day.month(), day.day(), 8);
    for (int i = 0; i < count; ++i)
        fixes.push_back({start + i * 5000, 15.0, 48.0 + i * 0.000675, 16.0});
    return fixes;
}

// What SQLite does when another program writes the file under a read: the
// file's times move, and the read fails as over a corrupt page.
[[noreturn]] void spoil(const QString& path)
{
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) != 0)
        throw std::runtime_error("cannot change the file's times");
    throw store::Error(QStringLiteral("spoilt"), SQLITE_CORRUPT);
}

// Takes rows beside the real consumers and spoils the first read at its
// row `at`.
template <typename Row> class Spoiler final : public store::RowConsumer<Row> {
public:
    Spoiler(QString path, int at)
        : path_(std::move(path))
        , at_(at)
    {
    }
    void restart() override
    {
        ++reads;
        rows_ = 0;
    }
    void add(const Row&) override
    {
        if (++rows_ == at_ && reads == 1)
            spoil(path_);
    }
    int reads = 0;

private:
    QString path_;
    int at_;
    int rows_ = 0;
};

// The figures of a profile that a read counted twice would change.
QList<qsizetype> columnFixes(const chart::SpeedProfile& profile)
{
    QList<qsizetype> fixes{profile.rows};
    for (const chart::ProfileColumn& column : profile.columns)
        fixes << column.fixes;
    return fixes;
}

QList<double> tripFigures(const trips::RangeTrips& found)
{
    QList<double> figures{double(found.rows), double(found.positions)};
    for (const trips::Trip& trip : found.trips)
        figures << double(trip.start.stamp) << double(trip.end.stamp) << trip.figures.distance();
    return figures;
}

// Every row a walk hands on, as text, with what the walk counted and the
// error it ended with: what a reader of the rows can tell of them.
template <typename Row> class RowsTold final : public store::RowConsumer<Row> {
public:
    void restart() override { rows.clear(); }
    void add(const Row& row) override
    {
        QString text = QStringLiteral("%1 %2").arg(row.latitude, 0, 'g', 17).arg(row.longitude, 0, 'g', 17);
        if constexpr (std::is_same_v<Row, store::Fix>)
            text += QStringLiteral(" %1 %2").arg(row.speedMS, 0, 'g', 17).arg(row.stamp);
        else
            text += QStringLiteral(" %1 %2 %3")
                        .arg(row.stamp)
                        .arg(row.speedMS ? QString::number(*row.speedMS, 'g', 17) : QStringLiteral("-"))
                        .arg(row.altitude ? QString::number(*row.altitude, 'g', 17) : QStringLiteral("-"));
        rows << text;
    }
    QStringList rows;
};

template <typename Row>
QStringList walkTold(const store::Source& source, store::StampRange range, store::Need need)
{
    RowsTold<Row> told;
    QStringList result;
    try {
        store::RangeCount count;
        if constexpr (std::is_same_v<Row, store::Fix>)
            count = store::walkRange(source, range, need, {&told});
        else
            count = store::walkRange(source, range, {&told});
        result << QStringLiteral("rows %1, positions %2").arg(count.rows).arg(count.positions)
               << count.glitches.note() << count.glitches.logLine();
    } catch (const store::Error& error) {
        result << error.message();
    }
    return told.rows + result;
}

class RowCounter final : public store::FixConsumer {
public:
    void restart() override { rows = 0; }
    void add(const store::Fix&) override { ++rows; }
    qsizetype rows = 0;
};

} // namespace

class TestRangeWalk : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }
    void progressRunsOnceOverTheFiles_data();
    void progressRunsOnceOverTheFiles();
    void spoiltReadIsMadeAgain_data();
    void spoiltReadIsMadeAgain();
    void documentThatLeftIsNotWrittenTwice();
    void partsReadAsOne_data();
    void partsReadAsOne();
    void spoiltReadInPartsIsMadeAgain();
    void stopEndsTheWalk_data();
    void stopEndsTheWalk();

private:
    QTemporaryDir dir_;
};

void TestRangeWalk::progressRunsOnceOverTheFiles_data()
{
    // Fixes of each file, each file a day of its own.
    QTest::addColumn<QList<int>>("files");
    QTest::newRow("one file") << QList<int>{9000};
    QTest::newRow("one file, a whole number of reports") << QList<int>{8192};
    QTest::newRow("a folder of two files") << QList<int>{9000, 5000};
    QTest::newRow("a folder of three files") << QList<int>{100, 9000, 300};
}

// Every report of the rows read is above the one before, over all the files
// the range touches, and the last one is every row of the range.
void TestRangeWalk::progressRunsOnceOverTheFiles()
{
    QFETCH(QList<int>, files);
    const QString folder =
        dir_.filePath(QStringLiteral("progress-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    qsizetype total = 0;
    for (int f = 0; f < files.size(); ++f) {
        testsupport::writeTrack(folder + QStringLiteral("/%1.db").arg(f),
                                drive(driveDay.addDays(f), files[f]));
        total += files[f];
    }
    struct Heard : store::ReadObserver {
        std::vector<qint64> rows;
        void rowsRead(qint64 read) override { rows.push_back(read); }
    } heard;
    store::History history;
    history.setObserver(&heard);
    history.open(files.size() == 1 ? folder + QStringLiteral("/0.db") : folder);
    heard.rows.clear(); // the opening's own pass

    RowCounter counter;
    const store::RangeCount count = store::walkRange(
        history.source(), store::dateRange(driveDay, driveDay.addDays(files.size() - 1)),
        store::Need::Position, {&counter});
    QCOMPARE(count.rows, total);
    QCOMPARE(counter.rows, total);
    QVERIFY(!heard.rows.empty());
    QVERIFY2(std::adjacent_find(heard.rows.begin(), heard.rows.end(), std::greater_equal<>())
                 == heard.rows.end(),
             "a report of rows read is not above the one before");
    QCOMPARE(heard.rows.back(), qint64(total));
}

void TestRangeWalk::spoiltReadIsMadeAgain_data()
{
    QTest::addColumn<bool>("timed");
    QTest::newRow("the chart and the trips in one pass") << true;
    QTest::newRow("the drawing") << false;
}

// A read spoilt halfway is made again from the start for every consumer of
// the pass: each gives what a read alone gives, and the log says the query
// of the spoilt read once more before all of it.
void TestRangeWalk::spoiltReadIsMadeAgain()
{
    QFETCH(bool, timed);
    const QString path = dir_.filePath(QStringLiteral("spoilt-%1.db").arg(timed));
    testsupport::writeTrack(path, drive(driveDay, 200));
    const store::Database db = store::Database::open(path);
    const store::StampRange range = store::dayRange(driveDay);

    if (timed) {
        chart::SpeedProfileBuilder chart(range, 24);
        Spoiler<store::TimedFix> spoiler(path, 120);
        trips::RangeSplitter splitter;
        store::walkRange(db, range, {&chart, &spoiler, &splitter});
        QCOMPARE(spoiler.reads, 2);
        QCOMPARE(columnFixes(chart.take()), columnFixes(chart::speedProfile(db, range, 24)));
        QCOMPARE(tripFigures(splitter.take()), tripFigures(trips::splitRange(db, range, {})));
        return;
    }
    const map::DrawOptions options;
    QStringList log;
    map::RangeDrawer drawer(options, {}, [&](const QString& line) { log << line; });
    Spoiler<store::Fix> spoiler(path, 120);
    store::walkRange(db, range, map::rowsNeeded(options), {&drawer, &spoiler},
                     {.log = [&](const QString& line) { log << line; }, .logQueries = true});
    QCOMPARE(spoiler.reads, 2);
    QStringList aloneLog;
    const auto alone = map::drawRange(db, range, options, {},
                                      [&](const QString& line) { aloneLog << line; });
    const auto drawing = drawer.take();
    QVERIFY(drawing && alone);
    QVERIFY(drawing->html == alone->html);
    QCOMPARE(log, QStringList{store::rangeRowsQuery(range)} + aloneLog);
}

// A document streamed to its destination cannot be taken back: once a piece
// has left, a failed read is not made again, so nothing goes out twice.
void TestRangeWalk::documentThatLeftIsNotWrittenTwice()
{
    const QString path = dir_.filePath(QStringLiteral("streamed.db"));
    testsupport::writeTrack(path, drive(driveDay, 6000)); // well over a piece
    const store::Database db = store::Database::open(path);
    int pieces = 0;
    try {
        gpx::writeDocument(
            db, store::dayRange(driveDay),
            [&](const char*, qsizetype) {
                if (++pieces == 1)
                    spoil(path);
            },
            {});
        QFAIL("a spoilt read was written whole");
    } catch (const store::Error& error) {
        QCOMPARE(error.message(), QStringLiteral("spoilt"));
    }
    QCOMPARE(pieces, 1);
}

void TestRangeWalk::partsReadAsOne_data()
{
    // A drive of 1,000 fixes read in parts of 64 rowids: rowids 1-64 on the
    // walk's own connection, 65-128 by the second one, and so on in turn
    // (with two connections; with three, every third part is the walk's).
    // What the rows hold is changed at some rowids first.
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QStringList>("changes"); // SQL run after the drive is written
    QTest::addColumn<bool>("parted");
    const QString phone = QString::fromLatin1(testsupport::pointsSchema);
    QTest::newRow("clean") << phone << QStringList{} << true;
    QTest::newRow("no position, in the parts of both connections")
        << phone
        << QStringList{"UPDATE points SET latitude = 91 WHERE id IN (70, 150, 999)"} << true;
    QTest::newRow("a jump off the track across two parts")
        << phone << QStringList{"UPDATE points SET latitude = latitude + 0.5 WHERE id BETWEEN 126 AND 131"}
        << true;
    QTest::newRow("a bad value in the second connection's part, glitches after it")
        << phone
        << QStringList{"UPDATE points SET latitude = 91 WHERE id IN (66, 300, 450)",
                       "UPDATE points SET speedMS = 'fast' WHERE id = 100"}
        << true;
    QTest::newRow("a bad value in the walk's own part")
        << phone << QStringList{"UPDATE points SET latitude = NULL WHERE id = 140"} << true;
    QTest::newRow("rows of other days among them")
        << phone
        << QStringList{"UPDATE points SET stamp = stamp - 86400000 WHERE id BETWEEN 60 AND 200 "
                       "AND id % 3 = 0"}
        << true;
    QTest::newRow("rowids with gaps")
        << phone << QStringList{"DELETE FROM points WHERE id BETWEEN 100 AND 400"} << true;
    QTest::newRow("no altitude column")
        << QStringLiteral("CREATE TABLE points (id INTEGER PRIMARY KEY, stamp INTEGER, speedMS "
                          "REAL, latitude REAL, longitude REAL)")
        << QStringList{} << true;
    // ids that are not the rowids order the rows otherwise: one statement.
    QTest::newRow("id INTEGER PRIMARY KEY DESC")
        << QStringLiteral("CREATE TABLE points (id INTEGER PRIMARY KEY DESC, stamp INTEGER, "
                          "speedMS REAL, latitude REAL, longitude REAL, altitude REAL)")
        << QStringList{} << false;
    QTest::newRow("id a column of its own")
        << QStringLiteral("CREATE TABLE points (id INT, stamp INTEGER, speedMS REAL, latitude "
                          "REAL, longitude REAL, altitude REAL)")
        << QStringList{"UPDATE points SET id = 2000 - id"} << false;
}

// A long range is read by two connections in turn; whatever the rows hold,
// every reader gets what the one statement of the range gives.
void TestRangeWalk::partsReadAsOne()
{
    QFETCH(QString, schema);
    QFETCH(QStringList, changes);
    QFETCH(bool, parted);
    const QString path = dir_.filePath(QStringLiteral("parts-%1.db").arg(QTest::currentDataTag()));
    {
        TrackFile track(path, schema);
        qint64 id = 1;
        track.exec(QStringLiteral("BEGIN"));
        for (const HistoryFix& fix : drive(driveDay, 1000))
            track.insert(QStringLiteral("id, stamp, speedMS, latitude, longitude"),
                         {id++, fix.stamp, fix.speedMS, fix.latitude, fix.longitude});
        for (const QString& change : changes)
            track.exec(change);
        track.exec(QStringLiteral("COMMIT"));
    }
    store::History history;
    history.open(path);
    const store::Source& source = history.source();
    const store::StampRange range = store::dayRange(driveDay);
    const auto both = [&](auto walk) {
        store::FixParts::setPartRows(qint64(1) << 40);
        const QStringList whole = walk();
        QVERIFY(whole.size() > 100 || whole.last().startsWith(QLatin1String("Track file")));
        // Two connections in turn, and three (a machine of more cores).
        for (const int readers : {2, 3}) {
            store::FixParts::setPartRows(64);
            store::FixParts::setReaders(readers);
            const QStringList inParts = walk();
            store::FixParts::setPartRows(0);
            store::FixParts::setReaders(0);
            QCOMPARE(inParts.size(), whole.size());
            for (qsizetype i = 0; i < whole.size(); ++i)
                QCOMPARE(inParts[i], whole[i]);
        }
    };
    for (const store::Need need : {store::Need::Position, store::Need::PositionSpeedAndStamp})
        both([&] { return walkTold<store::Fix>(source, range, need); });
    both([&] { return walkTold<store::TimedFix>(source, range, store::Need::Timed); });

    store::FixParts::setPartRows(64);
    const bool made = store::FixParts::make(*source.files().front(), range, store::Need::Timed) != nullptr;
    store::FixParts::setPartRows(0);
    QCOMPARE(made, parted);
}

// A read in parts spoilt halfway stops every connection's reader and is
// made again whole, as the one statement's is.
void TestRangeWalk::spoiltReadInPartsIsMadeAgain()
{
    const QString path = dir_.filePath(QStringLiteral("spoilt-parts.db"));
    testsupport::writeTrack(path, drive(driveDay, 2000));
    store::History history;
    history.open(path);
    const store::StampRange range = store::dayRange(driveDay);
    const map::DrawOptions options;
    store::FixParts::setPartRows(64);
    map::RangeDrawer drawer(options, {}, {});
    Spoiler<store::Fix> spoiler(path, 1200);
    store::walkRange(history.source(), range, map::rowsNeeded(options), {&drawer, &spoiler});
    store::FixParts::setPartRows(0);
    QCOMPARE(spoiler.reads, 2);
    const auto alone = map::drawRange(store::Database::open(path), range, options, {}, {});
    const auto drawing = drawer.take();
    QVERIFY(drawing && alone);
    QVERIFY(drawing->html == alone->html);
}

void TestRangeWalk::stopEndsTheWalk_data()
{
    QTest::addColumn<qint64>("partRows");
    QTest::addColumn<int>("readers");
    QTest::newRow("one statement") << (qint64(1) << 40) << 0;
    // Parts long enough for SQLite to ask the observer within each.
    QTest::newRow("two connections in turn") << qint64(1024) << 2;
    QTest::newRow("three connections in turn") << qint64(1024) << 3;
}

// A stop asked for while the rows are read on the readers' threads ends the
// walk with Interrupted, not an Error, and leaves no reader behind: once
// the stop is lifted, the same history walks the range whole.
void TestRangeWalk::stopEndsTheWalk()
{
    QFETCH(qint64, partRows);
    QFETCH(int, readers);
    const QString path = dir_.filePath(QStringLiteral("stop-%1.db").arg(QTest::currentDataTag()));
    testsupport::writeTrack(path, drive(driveDay, 5000));
    store::History history;
    history.open(path);
    struct Stopper : store::ReadObserver {
        std::atomic<bool> stop{true};
        bool stopRequested() const override { return stop; }
    } stopper;
    history.setObserver(&stopper);
    const store::StampRange range = store::dayRange(driveDay);
    store::FixParts::setPartRows(partRows);
    store::FixParts::setReaders(readers);
    RowCounter counter;
    bool interrupted = false;
    try {
        store::walkRange(history.source(), range, store::Need::Position, {&counter});
    } catch (const store::Interrupted&) {
        interrupted = true;
    }
    stopper.stop = false;
    const store::RangeCount count =
        store::walkRange(history.source(), range, store::Need::Position, {&counter});
    store::FixParts::setPartRows(0);
    store::FixParts::setReaders(0);
    history.setObserver(nullptr);
    QVERIFY(interrupted);
    QCOMPARE(count.rows, 5000);
    QCOMPARE(counter.rows, 5000);
}

QTEST_GUILESS_MAIN(TestRangeWalk)
#include "test_rangewalk.moc"

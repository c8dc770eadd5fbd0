/*
 * Checks how the store turns dates into stamp ranges, opens SQLite track files, reads counts and
 * fixes from them, and reports what it cannot read. The tests with tracks write a small database
 * through TrackFile in an inner block, so that the writer is gone before store::Database opens the
 * path, and then compare counts, fixes or error texts. Failures are expected as store::Error with
 * the file's path in the message, or as store::Interrupted for a stopped statement. The remaining
 * tests cover file names that are not UTF-8 and the rules by which a read is made again. They
 * share one temporary folder, so file names must not clash between tests.
 */
#include "store/database.h"
#include "store/fixes.h"
#include "store/nativename.h"
#include "store/stamp.h"

#include "heldrows.h"
#include "digest.h"
#include "trackfile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <sqlite3.h>

#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::digest;
using testsupport::TrackFile;
using testsupport::utcStamp;

namespace {

} // namespace

// Qt Test runs each private slot as a test and calls a slot's _data partner first to fill its
// table; the test then runs once for each row.
class TestStore : public QObject {
    Q_OBJECT

private slots:
    void stamps_data();
    void stamps();
    void ranges();
    void queryTexts();
    void openFailures_data();
    void openFailures();
    void notATrackFile_data();
    void notATrackFile();
    void countsWholeDays();
    void fetchesInIdOrder();
    void readsStamps_data();
    void readsStamps();
    void convertsValues_data();
    void convertsValues();
    void positionDoesNotNeedSpeed();
    void missingColumn();
    void filesStayUntouched_data();
    void filesStayUntouched();
    void nativeNames_data();
    void nativeNames();
    void garbledNameRecovered();
    void readAgainWhenTheFileChanged_data();
    void readAgainWhenTheFileChanged();
    void observerStopsARead();

private:
    // Lives as long as the test object, so a file made by one test or row is still there for the
    // next. That is why several tests build the data tag or the journal mode into the file name.
    QTemporaryDir dir_;
};

void TestStore::stamps_data()
{
    QTest::addColumn<QDateTime>("value");
    QTest::addColumn<qint64>("stamp");
    // These date-times are built without a zone and so are local times, yet the expected stamps
    // are fixed numbers. They hold on a machine in any zone because just the calendar fields
    // count.
    QTest::newRow("midnight") << QDateTime(QDate(2020, 11, 16), QTime(0, 0))
                              << Q_INT64_C(1605484800000);
    QTest::newRow("last minute") << QDateTime(QDate(2020, 11, 16), QTime(23, 59))
                                 << Q_INT64_C(1605571140000);
    QTest::newRow("milliseconds dropped")
        << QDateTime(QDate(2020, 11, 16), QTime(0, 0, 1, 999)) << Q_INT64_C(1605484801000);
    QTest::newRow("epoch") << QDateTime(QDate(1970, 1, 1), QTime(0, 0)) << Q_INT64_C(0);
    // The value is 1500 ms before the epoch. Dropping the milliseconds towards zero gives -1000;
    // rounding down would give -2000.
    QTest::newRow("before 1970 truncates towards the epoch")
        << QDateTime(QDate(1969, 12, 31), QTime(23, 59, 58, 500)) << Q_INT64_C(-1000);
    QTest::newRow("1960") << QDateTime(QDate(1960, 1, 1), QTime(0, 0)) << Q_INT64_C(-315619200000);
}

void TestStore::stamps()
{
    QFETCH(QDateTime, value);
    QFETCH(qint64, stamp);
    QCOMPARE(store::dateToStamp(value), stamp);
    // The calendar fields count as UTC whatever zone the value claims.
    QCOMPARE(store::dateToStamp(QDateTime(value.date(), value.time(), QTimeZone(3600))), stamp);
}

void TestStore::ranges()
{
    // A range is half open: it starts at this midnight and ends 86400000 ms later, at the next
    // one, which is already outside.
    QCOMPARE(store::dayRange(QDate(2020, 11, 16)),
             (store::StampRange{1605484800000, 1605571200000}));
    // Both dates are included, so 1 to 3 May ends at the midnight that begins 4 May. With equal
    // dates the result is the range of that single day.
    QCOMPARE(store::dateRange(QDate(2019, 5, 1), QDate(2019, 5, 3)),
             (store::StampRange{utcStamp(2019, 5, 1), utcStamp(2019, 5, 4)}));
    QCOMPARE(store::dateRange(QDate(2019, 5, 1), QDate(2019, 5, 1)),
             store::dayRange(QDate(2019, 5, 1)));
    // 2020 is a leap year, so this range spans 29 days. The December case below checks that the
    // end moves on to January of the next year.
    QCOMPARE(store::monthRange(2020, 2),
             (store::StampRange{utcStamp(2020, 2, 1), utcStamp(2020, 3, 1)}));
    QCOMPARE(store::monthRange(2020, 12),
             (store::StampRange{utcStamp(2020, 12, 1), utcStamp(2021, 1, 1)}));
}

void TestStore::queryTexts()
{
    QCOMPARE(store::totalCountQuery(), QStringLiteral("SELECT Count(*) FROM points"));
    // The range is 31 December 1969, so a negative bound must come out as a plain number. The
    // comparison signs carry the half-open rule into SQL, and the order by id is what
    // fetchesInIdOrder relies on.
    QCOMPARE(
        store::rangeRowsQuery({-86400000, 0}),
        QStringLiteral(
            "SELECT * FROM points where (stamp >= -86400000) AND (stamp < 0) ORDER BY id ASC"));
}

void TestStore::openFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing.db"
                             << "no such file";
    QTest::newRow("folder") << "folder.db"
                            << "folder";
}

void TestStore::openFailures()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    // Runs for both rows. On the second the folder is already there and mkdir returns false, which
    // does not matter here.
    QDir(dir_.path()).mkdir(QStringLiteral("folder.db"));
    const QString path = dir_.filePath(name);
    try {
        store::Database::open(path);
        QFAIL("opened");
    } catch (const store::Error& e) {
        QVERIFY2(e.message().contains(path) && e.message().contains(reason),
                 qPrintable(e.message()));
    }
    // SQLite's default way of opening creates a file that is missing. A mistyped path must not
    // leave an empty database behind.
    if (name == QLatin1String("missing.db"))
        QVERIFY(!QFile::exists(path));
}

void TestStore::notATrackFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    QTest::newRow("random bytes") << QByteArray(4096, 'x') << "not a database";
    // SQLite takes a file of no bytes for a valid, empty database, so this one fails at the query
    // for the table and not for its format.
    QTest::newRow("empty file") << QByteArray() << "no such table: points";
    // The explicit length of 16 keeps the closing NUL, which belongs to SQLite's header string.
    // What follows is no valid header, and just the general part of the message is expected.
    QTest::newRow("header only") << QByteArray("SQLite format 3\0", 16) + QByteArray(200, '\x01')
                                 << "Cannot read track file";
}

void TestStore::notATrackFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    const QString path = dir_.filePath(QStringLiteral("bad-%1.db").arg(QTest::currentDataTag()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    // SQLite may not look at a file's content until the first statement, so the count stands
    // inside the try too: the error may come from either call.
    try {
        const store::Database db = store::Database::open(path);
        db.getSQLCount(store::totalCountQuery());
        QFAIL("counted");
    } catch (const store::Error& e) {
        QVERIFY2(e.message().contains(path) && e.message().contains(reason),
                 qPrintable(e.message()));
    }
    // A refused file keeps its length; the empty one in particular must stay at 0 bytes and not
    // gain a database header.
    QCOMPARE(QFile(path).size(), qint64(content.size()));
}

// Rows sit on both sides of each midnight, one millisecond apart, to catch a range that includes
// its end or leaves out its start.
void TestStore::countsWholeDays()
{
    const QString path = dir_.filePath(QStringLiteral("days.db"));
    {
        TrackFile track(path);
        track.add(1, utcStamp(2020, 11, 16), 1, 55, 37);                  // midnight: this day
        track.add(2, utcStamp(2020, 11, 16, 23, 59, 59, 999), 1, 55, 37); // last minute: this day
        track.add(3, utcStamp(2020, 11, 17), 1, 55, 37);                  // next midnight: next day
        track.add(4, utcStamp(2020, 11, 15, 23, 59, 59, 999), 1, 55, 37);
    }
    const store::Database db = store::Database::open(path);
    QCOMPARE(db.getSQLCount(store::totalCountQuery()), 4);
    // Rows 1 and 2 count. Row 3 has exactly the end stamp of the range and row 4 lies one
    // millisecond before its start.
    QCOMPARE(testsupport::rowsInRange(db, store::dayRange(QDate(2020, 11, 16))), 2);
    QCOMPARE(testsupport::rowsInRange(db, store::dateRange(QDate(2020, 11, 15), QDate(2020, 11, 17))),
             4);
}

void TestStore::fetchesInIdOrder()
{
    const QString path = dir_.filePath(QStringLiteral("order.db"));
    {
        TrackFile track(path);
        // Id 2 is written first and also has the earlier stamp, so neither the order of writing
        // nor the order of time can pass for the order of ids.
        track.add(2, utcStamp(2020, 1, 1, 8), 2, 52.0, 13.0);
        track.add(1, utcStamp(2020, 1, 1, 9), 1, 51.0, 12.0);
        track.add(3, utcStamp(2020, 1, 2, 9), 3, 53.0, 14.0); // another day
    }
    const store::Database db = store::Database::open(path);
    const testsupport::FixRows rows =
        testsupport::fetchFixes(db, store::dayRange(QDate(2020, 1, 1)), store::Need::PositionAndSpeed);
    // The third row belongs to 2 January and is left out. The first fix is then id 1 with latitude
    // 51 and the second id 2 with longitude 13.
    QCOMPARE(rows.count, 2);
    QVERIFY(!rows.firstBad);
    QCOMPARE(rows.fixes.size(), 2);
    QCOMPARE(rows.fixes[0].latitude, 51.0);
    QCOMPARE(rows.fixes[0].speedMS, 1.0);
    QCOMPARE(rows.fixes[1].longitude, 13.0);
    // A caller that did not ask for stamps gets the noStamp marker, although the column exists and
    // was used to pick the rows.
    QCOMPARE(rows.fixes[0].stamp, store::noStamp);
    // Stamps only when asked for, for the clock times of the map.
    const testsupport::FixRows stamped = testsupport::fetchFixes(
        db, store::dayRange(QDate(2020, 1, 1)), store::Need::PositionSpeedAndStamp);
    QCOMPARE(stamped.fixes[0].stamp, utcStamp(2020, 1, 1, 9));
    QCOMPARE(stamped.fixes[1].stamp, utcStamp(2020, 1, 1, 8));
    QCOMPARE(stamped.fixes[1].speedMS, 2.0);
}

// A stamp is only shown: one that is no whole number of milliseconds is
// read as well as it goes, never refused.
void TestStore::readsStamps_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<qint64>("read");
    // This is 1577865600000, small enough for a double to hold exactly, even with the 0.75 added
    // below. The fraction is therefore lost in the reading and not in the test's own arithmetic.
    const qint64 eight = utcStamp(2020, 1, 1, 8);
    QTest::newRow("integer") << QVariant(eight) << eight;
    QTest::newRow("real, whole") << QVariant(double(eight)) << eight;
    QTest::newRow("real with a fraction") << QVariant(double(eight) + 0.75) << eight;
}

void TestStore::readsStamps()
{
    QFETCH(QVariant, stored);
    QFETCH(qint64, read);
    const QString path = dir_.filePath(QStringLiteral("stamps-%1.db").arg(QTest::currentDataTag()));
    {
        // The columns have no types, because an INTEGER column would turn a whole real into an
        // integer on writing and the second row would test the same as the first.
        TrackFile track(path, QStringLiteral("CREATE TABLE points (id, battery, stamp, speedMS, "
                                             "latitude, longitude, altitude)"));
        track.insert(QStringLiteral("id, stamp, speedMS, latitude, longitude"),
                     {1, stored, 1.0, 50.0, 10.0});
    }
    const store::Database db = store::Database::open(path);
    const testsupport::FixRows rows =
        testsupport::fetchFixes(db, store::dayRange(QDate(2020, 1, 1)), store::Need::PositionSpeedAndStamp);
    QCOMPARE(rows.fixes.size(), 1);
    QCOMPARE(rows.fixes[0].stamp, read);
}

void TestStore::convertsValues_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<double>("expected"); // NaN: the value is refused
    QTest::addColumn<QString>("reason");
    // NaN can mark a refusal because none of the values below is expected to be read as NaN. It
    // compares unequal to itself, hence the isnan test in convertsValues.
    const double refused = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("integer") << "latitude" << QVariant(qint64(55)) << 55.0 << "";
    QTest::newRow("real") << "longitude" << QVariant(-0.1277) << -0.1277 << "";
    QTest::newRow("numeric text") << "speedMS" << QVariant(QStringLiteral(" 12.5 ")) << 12.5 << "";
    // SQLite's own conversion to a double would give 0 for NULL and for a word, and 12 for
    // "12kmh". The refusals here keep such made-up positions and speeds out of a track.
    QTest::newRow("NULL") << "latitude" << QVariant() << refused << "NULL";
    // QString("") is empty but not null, which sets this row apart from the NULL one above; the
    // reason expected in the message differs as well.
    QTest::newRow("empty text") << "latitude" << QVariant(QString("")) << refused << "text";
    QTest::newRow("word") << "longitude" << QVariant(QStringLiteral("north")) << refused << "north";
    QTest::newRow("text with a tail")
        << "speedMS" << QVariant(QStringLiteral("12kmh")) << refused << "12kmh";
    QTest::newRow("infinite real")
        << "latitude" << QVariant(std::numeric_limits<double>::infinity()) << refused << "infinite";
    QTest::newRow("infinite text")
        << "longitude" << QVariant(QStringLiteral("inf")) << refused << "inf";
    QTest::newRow("blob") << "speedMS" << QVariant(QByteArray("\x01\x02", 2)) << refused << "BLOB";
}

// Writes three rows with the value under test in the middle one, id 9, so that a good row comes
// before it and another after it.
void TestStore::convertsValues()
{
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(double, expected);
    QFETCH(QString, reason);
    const QString path = dir_.filePath(QStringLiteral("values-%1.db").arg(QTest::currentDataTag()));
    {
        // Untyped columns keep every value exactly as it was written.
        TrackFile track(path, QStringLiteral("CREATE TABLE points (id, battery, stamp, speedMS, "
                                             "latitude, longitude, altitude)"));
        track.add(7, utcStamp(2020, 1, 1, 8), 1, 50, 10);
        track.add(9, utcStamp(2020, 1, 1, 9), 1, 50, 10);
        track.exec(QStringLiteral("UPDATE points SET %1 = NULL WHERE id = 9").arg(column));
        // The table has no primary key, so an old row 9 would stay beside the new one and the
        // count below would be 4 instead of 3.
        track.exec(QStringLiteral("DELETE FROM points WHERE id = 9"));
        QVariantList row{qint64(9), utcStamp(2020, 1, 1, 9), 1.0, 50.0, 10.0};
        const QStringList names{"id", "stamp", "speedMS", "latitude", "longitude"};
        // The position in names is also the position in row: for "speedMS" the index is 2, which
        // replaces the 1.0.
        row[names.indexOf(column)] = value;
        track.insert(names.join(','), row);
        track.add(11, utcStamp(2020, 1, 1, 10), 1, 50, 10);
    }
    const store::Database db = store::Database::open(path);
    const testsupport::FixRows rows =
        testsupport::fetchFixes(db, store::dayRange(QDate(2020, 1, 1)), store::Need::PositionAndSpeed);
    QCOMPARE(rows.count, 3); // a bad value does not hide the rows after it
    if (!std::isnan(expected)) {
        QVERIFY(!rows.firstBad);
        // Ids 7, 9 and 11 come back in that order, so the converted value is in the second fix.
        const store::Fix& fix = rows.fixes[1];
        const double read = column == QLatin1String("speedMS")    ? fix.speedMS
                            : column == QLatin1String("latitude") ? fix.latitude
                                                                  : fix.longitude;
        QCOMPARE(read, expected);
        return;
    }
    QVERIFY(rows.firstBad);
    // The row number counts from zero, so 1 means the second row of the result, the one with id 9.
    QCOMPARE(rows.firstBad->row, 1);
    // The fixes end before the first bad row: just id 7 is kept, although the count still covers 3
    // rows.
    QCOMPARE(rows.fixes.size(), 1);
    const QString message = rows.firstBad->message(path);
    QVERIFY2(message.contains(path) && message.contains(QStringLiteral("id 9"))
                 && message.contains(QLatin1Char('"') + column + QLatin1Char('"'))
                 && message.contains(reason),
             qPrintable(message));
}

// A column is required when the caller's Need asks for it: the same file serves for positions and
// fails for speeds, with the missing column named in quotes.
void TestStore::positionDoesNotNeedSpeed()
{
    const QString path = dir_.filePath(QStringLiteral("nospeed.db"));
    {
        TrackFile track(path, QStringLiteral("CREATE TABLE points (id INTEGER PRIMARY KEY, stamp "
                                             "INTEGER, latitude REAL, longitude REAL)"));
        track.insert(QStringLiteral("id, stamp, latitude, longitude"),
                     {1, utcStamp(2020, 1, 1, 8), 50.0, 10.0});
    }
    const store::Database db = store::Database::open(path);
    const auto range = store::dayRange(QDate(2020, 1, 1));
    QCOMPARE(testsupport::fetchFixes(db, range, store::Need::Position).fixes.size(), 1);
    try {
        testsupport::fetchFixes(db, range, store::Need::PositionAndSpeed);
        QFAIL("fetched without speedMS");
    } catch (const store::Error& e) {
        QVERIFY2(e.message().contains(QStringLiteral("\"speedMS\"")) && e.message().contains(path),
                 qPrintable(e.message()));
    }
}

void TestStore::missingColumn()
{
    const QString path = dir_.filePath(QStringLiteral("nostamp.db"));
    {
        // The table stays empty, so the error has to come from the columns of the table and not
        // from a value in a row.
        TrackFile track(
            path,
            QStringLiteral(
                "CREATE TABLE points (id INTEGER PRIMARY KEY, latitude REAL, longitude REAL)"));
    }
    const store::Database db = store::Database::open(path);
    try {
        // Position does not ask for stamps, but the day range selects by them, so the column is
        // needed all the same.
        testsupport::fetchFixes(db, store::dayRange(QDate(2020, 1, 1)), store::Need::Position);
        QFAIL("fetched without stamp");
    } catch (const store::Error& e) {
        QVERIFY2(e.message().contains(QStringLiteral("stamp")) && e.message().contains(path),
                 qPrintable(e.message()));
    }
}

void TestStore::filesStayUntouched_data()
{
    QTest::addColumn<QString>("journalMode");
    QTest::newRow("rollback journal") << "DELETE";
    QTest::newRow("write-ahead log") << "WAL";
}

// Reading must change neither the database nor a -wal file beside it. The digests are compared
// before the second half of the test, where a writer changes the file on purpose.
void TestStore::filesStayUntouched()
{
    QFETCH(QString, journalMode);
    const QString source = dir_.filePath(QStringLiteral("source-%1.db").arg(journalMode));
    const QString path = dir_.filePath(QStringLiteral("untouched-%1.db").arg(journalMode));
    const QString wal = path + QStringLiteral("-wal");
    {
        TrackFile track(source);
        track.exec(QStringLiteral("PRAGMA journal_mode=%1").arg(journalMode));
        // Keeps SQLite from moving the log into the main file by itself, so that the new rows are
        // still in the -wal file when it is copied.
        track.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
        for (int i = 1; i <= 50; ++i)
            track.add(i, utcStamp(2021, 3, 1, 8, i), 10, 50 + i * 0.0001, 10);
        // Copied while the writer is open: a WAL copy keeps its newest rows
        // in the -wal file beside it, as a file copied off a phone may.
        QVERIFY(QFile::copy(source, path));
        if (QFile::exists(source + QStringLiteral("-wal")))
            QVERIFY(QFile::copy(source + QStringLiteral("-wal"), wal));
    }
    // Checks the setup: without a -wal file the WAL row would test nothing that the DELETE row
    // does not.
    QCOMPARE(QFile::exists(wal), journalMode == QLatin1String("WAL"));
    const QByteArray before = digest(path);
    const QByteArray walBefore = digest(wal);
    {
        const store::Database db = store::Database::open(path);
        // In the WAL row, a count of 50 shows that the rows in the copied log are read along with
        // the main file.
        QCOMPARE(db.getSQLCount(store::totalCountQuery()), 50);
        const auto rows = testsupport::fetchFixes(db, store::dayRange(QDate(2021, 3, 1)),
                                            store::Need::PositionAndSpeed);
        QCOMPARE(rows.count, 50);
    }
    // The Database is gone by now. The last ordinary connection to close a WAL database writes the
    // log back and deletes it, which would change both digests.
    QCOMPARE(digest(path), before);
    QCOMPARE(digest(wal), walBefore);
    QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));

    // No exclusive lock: another program can still write while it is open.
    const store::Database db = store::Database::open(path);
    QCOMPARE(db.getSQLCount(store::totalCountQuery()), 50);
    TrackFile writer = TrackFile::existing(path);
    writer.add(51, utcStamp(2021, 3, 2), 1, 50, 10);
    // The Database that was open during the write sees the new row, so it must not hold on to an
    // old snapshot between two reads.
    QCOMPARE(db.getSQLCount(store::totalCountQuery()), 51);
}

void TestStore::nativeNames_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("utf8");
    QTest::newRow("ASCII") << QByteArray("/tmp/2021.db") << true;
    QTest::newRow("UTF-8") << QByteArray("/tmp/caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x9a\x97.db") << true;
    QTest::newRow("Latin-1") << QByteArray("/tmp/caf\xe9.db") << false;
    QTest::newRow("cut-off sequence") << QByteArray("a\xe2\x82") << false;
    // The literal is split because b is a hexadecimal digit and would otherwise be read as part of
    // the escape before it. The next row is split for the same reason.
    QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf" "b") << false;
    QTest::newRow("encoded surrogate") << QByteArray("a\xed\xb2\x80" "b") << false;
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false;
    QTest::newRow("stray continuation bytes") << QByteArray("\x80\xbf\xff\xfe") << false;
}

// A name's bytes survive the way through a QString, whatever they are, and a
// UTF-8 name reads as Qt reads it.
void TestStore::nativeNames()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, utf8);
    const QString name = store::fromNativeName(bytes);
    QCOMPARE(store::toNativeName(name), bytes);
    if (utf8) {
        QCOMPARE(name, QString::fromUtf8(bytes));
        QCOMPARE(store::toNativeName(QString::fromUtf8(bytes)), bytes);
    } else {
        // QString::fromUtf8 puts U+FFFD in place of bytes it cannot read and so loses them. A name
        // that can be turned back into its bytes has to differ from that.
        QVERIFY(name != QString::fromUtf8(bytes));
    }
}

// A file dialog shows a name's bytes that are not UTF-8 as U+FFFD; the one
// file of the folder shown under that name is found again.
void TestStore::garbledNameRecovered()
{
    const QByteArray folder = QFile::encodeName(dir_.filePath(QStringLiteral("garbled")));
    QVERIFY(QDir().mkpath(QFile::decodeName(folder)));
    // Uses the system call because the name has to reach the disk byte for byte, while QFile takes
    // a QString and encodes it itself.
    const auto create = [](const QByteArray& name) {
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    };
    const QByteArray latin1 = folder + "/caf\xe9.db";
    const QByteArray twin = folder + "/caf\xe8.db";
    // QTemporaryDir cannot remove names that are not UTF-8.
    const auto remove = qScopeGuard([&] {
        ::unlink(latin1.constData());
        ::unlink(twin.constData());
    });
    create(latin1);
    // Both names look the same once decoded like this, caf followed by U+FFFD. While just one of
    // them exists, the shown name still points to a single file.
    const QString shown = QString::fromUtf8(latin1);
    QCOMPARE(store::recoverNativeName(shown), store::fromNativeName(latin1));
    // Names that need nothing, or that two files share on screen, stay.
    const QString plain = dir_.filePath(QStringLiteral("plain.db"));
    QCOMPARE(store::recoverNativeName(plain), plain);
    create(twin);
    // With two candidates a choice could open the wrong file, so the shown name comes back
    // unchanged.
    QCOMPARE(store::recoverNativeName(shown), shown);
}

void TestStore::readAgainWhenTheFileChanged_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("changes");
    // The number of calls that fail before the body succeeds; the next column holds how often the
    // body is expected to run.
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("calls");
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("corrupt while written") << SQLITE_CORRUPT << true << 1 << 2 << true;
    QTest::newRow("busy while written") << SQLITE_BUSY << true << 2 << 3 << true;
    QTest::newRow("not a database while written") << SQLITE_NOTADB << true << 1 << 2 << true;
    // Nine failures are more than the limit allows, so the third call is the last and its error
    // reaches the caller.
    QTest::newRow("corrupt, and stays so") << SQLITE_CORRUPT << true << 9 << 3 << false;
    QTest::newRow("corrupt, nobody writing") << SQLITE_CORRUPT << false << 1 << 1 << false;
    // The file changes in this row and the two after it as well, but these codes do not come from
    // reading half-written data, so one call has to be enough.
    QTest::newRow("no such table, while written") << SQLITE_ERROR << true << 1 << 1 << false;
    QTest::newRow("interrupted, while written") << SQLITE_INTERRUPT << true << 1 << 1 << false;
    QTest::newRow("a hot journal") << SQLITE_READONLY_ROLLBACK << true << 1 << 1 << false;
}

// Database::read() runs its body again only when it failed as a read over a
// file that changes under it fails, and the file did change; at most three
// times.
void TestStore::readAgainWhenTheFileChanged()
{
    QFETCH(int, code);
    QFETCH(bool, changes);
    QFETCH(int, failures);
    QFETCH(int, calls);
    QFETCH(bool, succeeds);
    const QString path = dir_.filePath(QStringLiteral("retry.db"));
    {
        TrackFile track(path);
        track.add(1, utcStamp(2021, 3, 15, 8), 10, 50, 10);
    }
    const store::Database db = store::Database::open(path);
    int called = 0;
    // Lies far in the past, so the first change already differs from the time the file got when it
    // was written. Each further failure moves it on by a second, so each attempt sees a new
    // change.
    qint64 modified = 1000000000;
    try {
        const qint64 count = db.read([&]() -> qint64 {
            ++called;
            // With failures at 2, calls 1 and 2 throw and call 3 returns the count.
            if (called > failures)
                return db.getSQLCount(store::totalCountQuery());
            if (changes) {
                // Another program's write, as the file's times show it.
                const timespec times[2] = {{modified, 0}, {++modified, 0}};
                if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) != 0)
                    throw std::runtime_error("cannot change the file's times");
            }
            // The low byte holds the primary result code. An extended code such as
            // SQLITE_READONLY_ROLLBACK carries more above it and must not be compared whole.
            if ((code & 0xFF) == SQLITE_INTERRUPT)
                throw store::Interrupted(QStringLiteral("interrupted"));
            throw store::Error(QStringLiteral("failed"), code);
        });
        QVERIFY(succeeds);
        QCOMPARE(count, 1);
    } catch (const store::Error& e) {
        QVERIFY2(!succeeds, qPrintable(e.message()));
        // The code that the body threw has to come through read() unchanged, also after the last
        // of several attempts.
        QCOMPARE(e.code(), code);
    } catch (const store::Interrupted& e) {
        QVERIFY2(!succeeds, qPrintable(e.message()));
        QCOMPARE(code & 0xFF, SQLITE_INTERRUPT);
    }
    QCOMPARE(called, calls);
}

// The connection's observer stops a long statement, and every long one
// after it in the same read while it asks to; the read ends with
// Interrupted, not as a failure of the file, and is not made again; once the
// observer no longer asks, the next read runs.
void TestStore::observerStopsARead()
{
    const QString path = dir_.filePath(QStringLiteral("interrupt.db"));
    {
        TrackFile track(path);
        track.add(1, utcStamp(2021, 3, 15, 8), 10, 50, 10);
    }
    // Declared before the Database, which is given a pointer to it, so that it is destroyed after
    // the connection.
    struct Stopper : store::ReadObserver {
        bool stop = true;
        bool stopRequested() const override { return stop; }
    } stopper;
    store::Database db = store::Database::open(path);
    db.setObserver(&stopper);
    // The recursion has no limit, so the count never finishes by itself. If the observer were not
    // asked, the test would hang here instead of failing.
    const QString endless = QStringLiteral(
        "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r) SELECT count(*) FROM r");
    int bodies = 0;
    bool interrupted = false;
    bool later = false;
    try {
        db.read([&] {
            ++bodies;
            // The body swallows the first interruption and goes on, to show that this does not
            // free the statements after it.
            try {
                store::Statement stmt = db.prepare(endless);
                stmt.step();
            } catch (const store::Interrupted&) {
                interrupted = true;
            }
            // Runs outside the inner try, so its exception leaves the body and ends the read; the
            // outer catch notes it in later.
            db.prepare(endless).step();
        });
    } catch (const store::Interrupted& e) {
        later = e.message().contains(QStringLiteral("interrupted"));
    }
    QVERIFY(interrupted);
    QVERIFY(later);
    QCOMPARE(bodies, 1);
    // The same connection is used again, which shows that an interruption leaves no lasting mark
    // on it.
    stopper.stop = false;
    QCOMPARE(db.getSQLCount(store::totalCountQuery()), 1);
}

// Runs the tests with a QCoreApplication, so no display is needed. The class is declared in a
// source file, so the moc output has to be included below it.
QTEST_GUILESS_MAIN(TestStore)
#include "test_store.moc"

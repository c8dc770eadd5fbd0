// The day index answers what the plain queries answer, on every kind of
// stamp a track file can hold, and a session notices a file that changed.
#include "nav/month.h"
#include "store/dayindex.h"
#include "store/fixes.h"
#include "store/session.h"
#include "store/stamp.h"

#include "heldrows.h"
#include "trackfile.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <cstdio>
#include <limits>
#include <optional>

using testsupport::TrackFile;
using testsupport::utcStamp;

namespace {

const QString untypedSchema =
    QStringLiteral("CREATE TABLE points (id INTEGER PRIMARY KEY, battery, stamp, speedMS, "
                   "latitude, longitude, altitude)");

// Every stamp an edge: of days, of months, of the epoch; REAL, TEXT, BLOB
// and NULL stamps; values at the ends of the 64-bit range.
QVariantList edgeStamps()
{
    const qint64 dec6 = utcStamp(2020, 12, 6);
    return {
        utcStamp(2020, 12, 1),                                   // first instant of a month
        utcStamp(2020, 11, 30, 23, 59, 59, 999),                 // last instant before it
        utcStamp(2020, 12, 5, 23, 59, 0),                        // a day's last minute
        utcStamp(2020, 12, 5, 23, 59, 59, 999),                  //
        dec6,                                                    // next day's midnight
        double(dec6) - 0.5,                                      // REAL, just before it
        double(dec6),                                            // REAL, on it
        double(utcStamp(2020, 12, 7, 12)) + 0.25,                // REAL inside a day
        utcStamp(2020, 12, 31, 23, 59, 59, 999),                 // last instant of the month
        utcStamp(2021, 1, 1),                                    // first of the next month
        QString::number(utcStamp(2020, 12, 8, 12)),              // TEXT that reads as a number
        QStringLiteral("yesterday"),                             // TEXT
        QByteArray("\x01\x02", 2),                               // BLOB
        QVariant(),                                              // NULL
        utcStamp(2020, 2, 28, 23, 45),                           // leap February
        utcStamp(2020, 2, 29, 10),                               //
        utcStamp(2020, 3, 1),                                    //
        utcStamp(1969, 7, 20, 20, 17),                           // before 1970
        utcStamp(1969, 7, 1),                                    //
        utcStamp(1969, 6, 30, 23, 59, 59, 999),                  //
        qint64(-1),                                              // the epoch's edge
        -0.5,                                                    //
        qint64(0),                                               //
        std::numeric_limits<qint64>::max(),                      // the ends of the range
        std::numeric_limits<qint64>::min(),                      //
        1e300,                                                   //
        -1e300,                                                  //
    };
}

// Writes stamps with ids that do not follow time: the k-th stamp gets id
// (k * 37) mod 101 + 1, so a range's rows are spread across the table.
void writeStamps(const QString& path, const QString& schema, const QVariantList& stamps)
{
    TrackFile track(path, schema);
    track.exec(QStringLiteral("BEGIN"));
    for (qsizetype k = 0; k < stamps.size(); ++k)
        track.insert(QStringLiteral("id, stamp, speedMS, latitude, longitude"),
                     {(k * 37) % 101 + 1, stamps[k], 1.0, 50.0 + k * 0.0001, 10.0});
    track.exec(QStringLiteral("COMMIT"));
}

// The ids a query gives, in its order.
QList<qint64> ids(const store::Database& db, const QString& sql)
{
    QList<qint64> result;
    store::Statement stmt = db.prepare(sql);
    const int id = stmt.columnIndex("id");
    while (stmt.step())
        result << sqlite3_column_int64(stmt.handle(), id);
    return result;
}

// The rows the drawing's cursor reads of a range.
qsizetype cursorRows(const store::Database& db, store::StampRange range)
{
    store::FixCursor cursor(db, range, store::Need::Position);
    store::Fix fix;
    while (cursor.next(fix)) {
    }
    return cursor.rowsRead();
}

// n fixes from hour:00 of a UTC day, one a minute.
void addMinutes(TrackFile& track, qint64& id, QDate day, int hour, int n)
{
    const qint64 start = utcStamp(day.year(), day.month(), day.day(), hour);
    for (int k = 0; k < n; ++k, ++id)
        track.add(id, start + k * 60000, 5.0, 52.0 + k * 0.0001, 4.9);
}

} // namespace

class TestDayIndex : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void monthCountsMatchGroupedPass_data();
    void monthCountsMatchGroupedPass();
    void quarterAlignedRanges_data();
    void quarterAlignedRanges();
    void boundedQueryText();
    void totalExtentAndSize();
    void openingDays_data();
    void openingDays();
    void refreshSeesWrites_data();
    void refreshSeesWrites();
    void refreshAfterReplaceOrDelete();

private:
    QString file(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

void TestDayIndex::initTestCase()
{
    QVERIFY(dir_.isValid());
    writeStamps(file(QStringLiteral("untyped.db")), untypedSchema, edgeStamps());
    // INTEGER affinity: text that reads as a number is stored as a number.
    writeStamps(file(QStringLiteral("integer.db")), QString::fromLatin1(testsupport::pointsSchema),
                edgeStamps());
    // TEXT affinity: every stamp is text; those that read as numbers are
    // compared as numbers.
    writeStamps(file(QStringLiteral("text.db")),
                QStringLiteral("CREATE TABLE points (id INTEGER PRIMARY KEY, battery, stamp TEXT, "
                               "speedMS, latitude, longitude, altitude)"),
                edgeStamps());
    // No rowid to bound a query by.
    writeStamps(file(QStringLiteral("norowid.db")),
                QStringLiteral("CREATE TABLE points (id INTEGER PRIMARY KEY, battery, stamp, "
                               "speedMS, latitude, longitude, altitude) WITHOUT ROWID"),
                edgeStamps());
    // Stamps all text, in a column that keeps them text.
    writeStamps(file(QStringLiteral("alltext.db")), untypedSchema,
                {QStringLiteral("1607212800000"), QStringLiteral("1607212800001")});
}

void TestDayIndex::monthCountsMatchGroupedPass_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("indexed"); // whether the index answers
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    const struct {
        const char* name;
        bool indexed;
    } files[] = {{"untyped.db", true},
                 {"integer.db", true},
                 {"text.db", true},
                 {"norowid.db", false},
                 {"alltext.db", true}};
    const struct {
        const char* tag;
        int year, month;
    } months[] = {{"December 2020", 2020, 12}, {"November 2020", 2020, 11},
                  {"leap February", 2020, 2},  {"before 1970", 1969, 7},
                  {"the epoch", 1970, 1},      {"December 1969", 1969, 12},
                  {"empty month", 2019, 12}};
    for (const auto& f : files) {
        for (const auto& m : months)
            QTest::addRow("%s, %s", f.name, m.tag)
                << QString::fromLatin1(f.name) << f.indexed << m.year << m.month;
    }
}

// The month list from the index holds exactly the counts of the grouped pass
// it replaces, and of one SQL count per day where the index answers.
void TestDayIndex::monthCountsMatchGroupedPass()
{
    QFETCH(QString, name);
    QFETCH(bool, indexed);
    QFETCH(int, year);
    QFETCH(int, month);
    const store::Database plain = store::Database::open(file(name));
    store::Session session;
    session.open(file(name));
    QCOMPARE(session.index() && session.index()->answers(store::monthRange(year, month)), indexed);
    const std::vector<qint64> grouped = nav::countDaysOfMonth(plain, year, month);
    QCOMPARE(nav::countDaysOfMonth(session.database(), year, month), grouped);
    if (indexed) {
        for (int d = 1; d <= int(grouped.size()); ++d)
            QCOMPARE(session.index()->count(store::dayRange(QDate(year, month, d))),
                     testsupport::rowsInRange(plain, store::dayRange(QDate(year, month, d))));
    }
    QCOMPARE(session.total(), plain.getSQLCount(store::totalCountQuery()));
}

void TestDayIndex::quarterAlignedRanges_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("untyped") << "untyped.db";
    QTest::newRow("INTEGER") << "integer.db";
    QTest::newRow("TEXT affinity") << "text.db";
    QTest::newRow("WITHOUT ROWID") << "norowid.db";
}

// Any range on quarter-hour boundaries (a local day of any zone, a run of
// days) counts and reads the rows the plain queries give, in the same order.
void TestDayIndex::quarterAlignedRanges()
{
    QFETCH(QString, name);
    const store::Database plain = store::Database::open(file(name));
    store::Session session;
    session.open(file(name));
    const store::Database& db = session.database();
    constexpr qint64 quarter = store::DayIndex::slotMs;
    QList<store::StampRange> ranges{
        store::dayRange(QDate(2020, 12, 5)),
        store::dayRange(QDate(2020, 12, 6)),
        store::dateRange(QDate(2020, 11, 30), QDate(2020, 12, 31)),
        store::dayRange(QDate(1969, 12, 31)),
        // A local day in UTC+05:45 and in UTC-09:30.
        {utcStamp(2020, 12, 5) - 23 * quarter, utcStamp(2020, 12, 6) - 23 * quarter},
        {utcStamp(2020, 12, 5) + 38 * quarter, utcStamp(2020, 12, 6) + 38 * quarter},
        {utcStamp(2020, 12, 6), utcStamp(2020, 12, 6)}, // empty
        {utcStamp(2020, 12, 7), utcStamp(2020, 12, 6)}, // reversed
        {std::numeric_limits<qint64>::min() / quarter * quarter,
         std::numeric_limits<qint64>::max() / quarter * quarter},
    };
    QRandomGenerator random(11);
    const qint64 first = utcStamp(1969, 6, 1) / quarter;
    const qint64 last = utcStamp(2021, 2, 1) / quarter;
    for (int i = 0; i < 200; ++i) {
        const qint64 a = first + qint64(random.bounded(double(last - first)));
        const qint64 b = a + random.bounded(3 * 96);
        ranges << store::StampRange{a * quarter, b * quarter};
    }
    for (const store::StampRange& range : ranges) {
        const QString what = QStringLiteral("[%1, %2)").arg(range.from).arg(range.to);
        if (session.index() && session.index()->answers(range))
            QVERIFY2(session.index()->count(range) == testsupport::rowsInRange(plain, range),
                     qPrintable(what));
        QVERIFY2(ids(db, store::rowsQuery(db, range))
                     == ids(plain, store::rangeRowsQuery(range, plain.layout())),
                 qPrintable(what));
    }
}

void TestDayIndex::boundedQueryText()
{
    const QString path = file(QStringLiteral("text-of-query.db"));
    {
        TrackFile track(path);
        qint64 id = 1;
        addMinutes(track, id, QDate(2020, 12, 5), 10, 30); // ids 1..30
        addMinutes(track, id, QDate(2020, 12, 6), 10, 5);  // ids 31..35
        track.add(100, utcStamp(2020, 12, 5, 23), 1, 52, 4.9); // late id, same day
    }
    store::Session session;
    session.open(path);
    const store::Database& db = session.database();
    const store::StampRange dec5 = store::dayRange(QDate(2020, 12, 5));
    QCOMPARE(store::rowsQuery(db, dec5),
             QStringLiteral("SELECT id, stamp, speedMS, latitude, longitude, altitude FROM points "
                            "where rowid BETWEEN 1 AND 100 AND "
                            "(stamp >= 1607126400000) AND (stamp < 1607212800000) ORDER BY id ASC"));
    QCOMPARE(store::rowsQuery(db, store::dayRange(QDate(2020, 12, 6))),
             QStringLiteral("SELECT id, stamp, speedMS, latitude, longitude, altitude FROM points "
                            "where rowid BETWEEN 31 AND 35 AND "
                            "(stamp >= 1607212800000) AND (stamp < 1607299200000) ORDER BY id ASC"));
    // A day without fixes reads no row at all.
    QCOMPARE(store::rowsQuery(db, store::dayRange(QDate(2020, 12, 7))),
             QStringLiteral("SELECT id, stamp, speedMS, latitude, longitude, altitude FROM points "
                            "where rowid BETWEEN 1 AND 0 AND "
                            "(stamp >= 1607299200000) AND (stamp < 1607385600000) ORDER BY id ASC"));
    // Bounds off the quarter hours (a trip, minutes near a place) are
    // bounded by the quarters that hold them; connections without the
    // index keep the plain query.
    const store::StampRange odd{dec5.from + 1000, dec5.to};
    QCOMPARE(store::rowsQuery(db, odd),
             QStringLiteral("SELECT id, stamp, speedMS, latitude, longitude, altitude FROM points "
                            "where rowid BETWEEN 1 AND 100 AND "
                            "(stamp >= 1607126401000) AND (stamp < 1607212800000) ORDER BY id ASC"));
    const store::StampRange minutes{utcStamp(2020, 12, 6, 10, 1), utcStamp(2020, 12, 6, 10, 3)};
    QCOMPARE(store::rowsQuery(db, minutes),
             QStringLiteral("SELECT id, stamp, speedMS, latitude, longitude, altitude FROM points "
                            "where rowid BETWEEN 31 AND 35 AND "
                            "(stamp >= %1) AND (stamp < %2) ORDER BY id ASC")
                 .arg(minutes.from)
                 .arg(minutes.to));
    const store::Database plain = store::Database::open(path);
    QCOMPARE(store::rowsQuery(plain, dec5), store::rangeRowsQuery(dec5));
    // The drawing's cursor runs the bounded query and finds every row.
    QCOMPARE(cursorRows(db, dec5), 31);
    QCOMPARE(cursorRows(db, odd), 31);
    QCOMPARE(cursorRows(db, minutes), 2);
}

void TestDayIndex::totalExtentAndSize()
{
    const QString path = file(QStringLiteral("year.db"));
    {
        TrackFile track(path);
        track.exec(QStringLiteral("BEGIN"));
        qint64 id = 1;
        // A fix every 15 minutes of a whole year: one slot each.
        const qint64 start = utcStamp(2023, 1, 1);
        const qint64 end = utcStamp(2024, 1, 1);
        for (qint64 stamp = start; stamp < end; stamp += store::DayIndex::slotMs, ++id)
            track.add(id, stamp + 7000, 1, 52, 4.9);
        track.exec(QStringLiteral("COMMIT"));
    }
    store::Session session;
    session.open(path);
    const store::DayIndex& index = *session.index();
    QCOMPARE(index.total(), 365 * 96);
    QCOMPARE(qsizetype(index.slotTable().size()), 365 * 96);
    QCOMPARE(index.extent(), (store::StampRange{utcStamp(2023, 1, 1), utcStamp(2024, 1, 1)}));
    QVERIFY(index.exact());
    QVERIFY(index.hasRowids());
    // A year of quarter hours takes about a megabyte.
    QVERIFY2(index.memoryBytes() < 2 * 1024 * 1024, QByteArray::number(index.memoryBytes()));
}

void TestDayIndex::openingDays_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    const QDate today(2026, 3, 10);
    QTest::newRow("fixes this month") << "this month" << today << QDate(2026, 3, 1)
                                      << QDate(2026, 3, 1);
    QTest::newRow("an older year") << "2023" << QDate(2023, 11, 30) << QDate(2023, 1, 2)
                                   << QDate(2023, 11, 30);
    QTest::newRow("no fixes") << "empty" << today << QDate() << QDate();
    // Stamps stored as text are read as the numbers they are.
    QTest::newRow("text stamps only") << "text" << QDate(2020, 12, 6) << QDate(2020, 12, 6)
                                      << QDate(2020, 12, 6);
    // Without an index the ends in id order: the first fix written last is
    // not seen.
    QTest::newRow("no rowid") << "no rowid" << today << QDate(2023, 6, 2) << QDate(2023, 11, 30);
}

// A file with no fix in the current month opens on its last day, otherwise
// on today; its whole span is offered as the range.
void TestDayIndex::openingDays()
{
    QFETCH(QString, kind);
    QFETCH(QDate, day);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    const QDate today(2026, 3, 10);
    const QString path = file(QStringLiteral("opening-%1.db").arg(QTest::currentDataTag()));
    if (kind == QLatin1String("text")) {
        QFile::copy(file(QStringLiteral("alltext.db")), path);
    } else {
        TrackFile track(path, kind == QLatin1String("no rowid")
                                  ? QString::fromLatin1(testsupport::pointsSchema)
                                        + QStringLiteral(" WITHOUT ROWID")
                                  : QString::fromLatin1(testsupport::pointsSchema));
        qint64 id = 1;
        if (kind == QLatin1String("this month"))
            addMinutes(track, id, QDate(2026, 3, 1), 9, 2);
        if (kind == QLatin1String("2023") || kind == QLatin1String("no rowid")) {
            addMinutes(track, id, QDate(2023, 11, 30), 23, 59); // up to 23:58
            addMinutes(track, id, QDate(2023, 1, 2), 0, 1);
            addMinutes(track, id, QDate(2023, 6, 2), 0, 1);
        }
    }
    store::Session session;
    session.open(path);
    const nav::OpeningDays opening = nav::openingDays(session.database(), today);
    QCOMPARE(opening.day, day);
    QCOMPARE(opening.rangeFrom, from);
    QCOMPARE(opening.rangeTo, to);
}

void TestDayIndex::refreshSeesWrites_data()
{
    QTest::addColumn<QString>("journal");
    QTest::addColumn<bool>("writerStays"); // the writer still has the file open
    QTest::newRow("rollback journal") << "DELETE" << false;
    QTest::newRow("WAL, writer closed") << "WAL" << false;
    QTest::newRow("WAL, writer still open") << "WAL" << true;
}

// Another program writes between two actions: the next action reads its rows.
void TestDayIndex::refreshSeesWrites()
{
    QFETCH(QString, journal);
    QFETCH(bool, writerStays);
    const QString path = file(QStringLiteral("shared-%1.db").arg(QTest::currentDataTag()));
    const QDate day(2020, 12, 5);
    {
        TrackFile track(path);
        track.exec(QStringLiteral("PRAGMA journal_mode=") + journal);
        qint64 id = 1;
        addMinutes(track, id, day, 10, 3);
    }
    store::Session session;
    session.open(path);
    QCOMPARE(session.index()->count(store::dayRange(day)), 3);
    QVERIFY(!session.refresh()); // nothing changed yet

    std::optional<TrackFile> writer;
    qint64 id = 4;
    for (int round = 1; round <= 3; ++round) {
        if (!writer)
            writer.emplace(TrackFile::existing(path));
        addMinutes(*writer, id, day, 12 + round, 1);
        if (!writerStays)
            writer.reset();
        QVERIFY(session.refresh());
        QCOMPARE(session.total(), 3 + round);
        QCOMPARE(session.index()->count(store::dayRange(day)), 3 + round);
        QCOMPARE(cursorRows(session.database(), store::dayRange(day)), 3 + round);
        QVERIFY(!session.refresh());
    }
}

void TestDayIndex::refreshAfterReplaceOrDelete()
{
    const QString path = file(QStringLiteral("replaced.db"));
    const QDate day(2020, 12, 5);
    {
        TrackFile track(path);
        qint64 id = 1;
        addMinutes(track, id, day, 10, 3);
    }
    store::Session session;
    session.open(path);
    {
        TrackFile other(path + QStringLiteral(".new"));
        qint64 id = 1;
        addMinutes(other, id, day, 10, 7);
    }
    QCOMPARE(std::rename(QFile::encodeName(path + QStringLiteral(".new")).constData(),
                         QFile::encodeName(path).constData()),
             0);
    QVERIFY(session.refresh());
    QCOMPARE(session.index()->count(store::dayRange(day)), 7);

    // A file gone cannot be opened anew: the session says so and keeps what
    // it had.
    QVERIFY(QFile::remove(path));
    try {
        session.refresh();
        QFAIL("a deleted file refreshed");
    } catch (const store::Error& error) {
        QVERIFY2(error.message().contains(QStringLiteral("no such file")),
                 qPrintable(error.message()));
    }
    QCOMPARE(session.index()->count(store::dayRange(day)), 7);
    QCOMPARE(session.path(), path);
}

QTEST_GUILESS_MAIN(TestDayIndex)
#include "test_dayindex.moc"

// Days of a time zone: each runs from its local midnight to the next (23 or
// 25 hours on a clock change, the first valid instant where a change skips
// midnight), and the month list, the ranges and the commands follow them.
#include "nav/month.h"
#include "store/stamp.h"

#include "store/session.h"

#include "cli.h"
#include "heldrows.h"
#include "trackfile.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <numeric>

using testsupport::TrackFile;
using testsupport::utcStamp;

namespace {

// In milliseconds, the unit of the stamps.
constexpr qint64 hour = 3600000;

// An unknown name gives an invalid zone, not an error, so dayBounds checks isValid() before it
// relies on one.
QTimeZone zone(const char* name)
{
    return QTimeZone(QByteArray(name));
}

struct Cli {
    // Stays -1 for a run that crashed, which no row expects.
    int status = -1;
    QString out, err;
};

// Runs the program in a fixed locale and zone and decodes its output as UTF-8. The C locale keeps
// the month names and decimal points that the expected texts are written with.
Cli runCli(const QStringList& args)
{
    QProcessEnvironment env = testsupport::cliEnvironment(QStringLiteral("C"));
    // "local" must not be the zone of the machine the tests run on.
    env.insert(QStringLiteral("TZ"), QStringLiteral("Asia/Kathmandu"));
    const testsupport::CliRun run = testsupport::runCli(args, env);
    // The exit code of a crashed process means nothing, so it is replaced and cannot pass for a
    // status of 0 or 2.
    return {run.crashed ? -1 : run.status, QString::fromUtf8(run.out), QString::fromUtf8(run.err)};
}

} // namespace

// One track serves the month counts and the commands. Its fixes stand mostly in pairs, the last
// millisecond of a local day and the midnight after it, so a bound that is off by a single
// millisecond moves a fix to the wrong day and changes a count.
class TestLocalDays : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void dayBounds_data();
    void dayBounds();
    void utcIsAsBefore();
    void zoneNames_data();
    void zoneNames();
    void monthCounts_data();
    void monthCounts();
    void commandLine_data();
    void commandLine();

private:
    QTemporaryDir dir_;
    QString trackPath_;
};

void TestLocalDays::initTestCase()
{
    QVERIFY(!qEnvironmentVariableIsEmpty("DROVANTA_CLI"));
    trackPath_ = dir_.filePath(QStringLiteral("zones.db"));
    TrackFile track(trackPath_);
    qint64 id = 0;
    // Ids start at 1 and each fix lies 0.0001 degrees, about 11 m, north of the one before. The
    // speed of 10 m/s is the 36.00 km/h that the stats row of commandLine expects.
    auto at = [&](qint64 stamp) {
        ++id;
        track.add(id, stamp, 10.0, 40.7 + id * 0.0001, -74.0);
    };
    // New York, spring forward (14 March 2021, 23 hours, -05:00 to -04:00):
    at(utcStamp(2021, 3, 14, 4, 59, 59, 999)); // 23:59:59.999 on the 13th
    at(utcStamp(2021, 3, 14, 5));              // midnight of the 14th
    at(utcStamp(2021, 3, 15, 3, 59, 59, 999)); // 23:59:59.999 EDT on the 14th
    at(utcStamp(2021, 3, 15, 4));              // midnight of the 15th
    // ... and fall back (7 November 2021, 25 hours, -04:00 to -05:00).
    at(utcStamp(2021, 11, 7, 3, 59, 59, 999)); // 23:59:59.999 on the 6th
    at(utcStamp(2021, 11, 7, 4));              // midnight of the 7th
    // This fix and the next show the same time on a New York clock but are an hour apart. Both
    // belong to the 7th, which with its midnight and its last millisecond comes to 4 fixes.
    at(utcStamp(2021, 11, 7, 5, 30));          // 01:30 EDT
    at(utcStamp(2021, 11, 7, 6, 30));          // 01:30 EST, the hour again
    at(utcStamp(2021, 11, 8, 4, 59, 59, 999)); // 23:59:59.999 EST on the 7th
    at(utcStamp(2021, 11, 8, 5));              // midnight of the 8th
    // Kathmandu, +05:45: midnight of 1 June 2021 is 18:15 UTC on 31 May.
    at(utcStamp(2021, 5, 31, 18, 14, 59, 999));
    at(utcStamp(2021, 5, 31, 18, 15));
    // Moscow, +03:00: 21:00 UTC is the next day's midnight.
    at(utcStamp(2021, 6, 10, 20, 59, 59, 999));
    // In Kathmandu this pair falls at about 02:45 on 11 June, so there both fixes count for the
    // same day, and in UTC both are still on the 10th.
    at(utcStamp(2021, 6, 10, 21));
    // Monrovia kept its mean time, -00:44:30, until 1972: its midnights fall
    // between the index's quarter hours.
    at(utcStamp(1960, 6, 10, 0, 44, 29, 999));
    // These stamps lie before 1970 and are negative, so the counts have to hold on that side of
    // zero too.
    at(utcStamp(1960, 6, 10, 0, 44, 30));
}

void TestLocalDays::dayBounds_data()
{
    QTest::addColumn<QTimeZone>("zone");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("length");
    // Rows give the length in hours; the column holds milliseconds, as the ranges do.
    const auto row = [](const char* name, const QTimeZone& z, QDate day, qint64 start,
                        qint64 hours) { QTest::newRow(name) << z << day << start << hours * hour; };
    // The start is a literal number, so this row does not lean on utcStamp as the others do.
    row("UTC", QTimeZone::utc(), QDate(2020, 11, 16), Q_INT64_C(1605484800000), 24);
    row("Moscow", zone("Europe/Moscow"), QDate(2021, 6, 11), utcStamp(2021, 6, 10, 21), 24);
    row("Moscow in winter 2010, before the change to +03:00 all year", zone("Europe/Moscow"),
        QDate(2010, 1, 15), utcStamp(2010, 1, 14, 21), 24);
    // The day starts at +03:00 and ends at +04:00, so the next midnight is 20:00 UTC on the 28th,
    // 23 hours on.
    row("Moscow, spring forward 2010", zone("Europe/Moscow"), QDate(2010, 3, 28),
        utcStamp(2010, 3, 27, 21), 23);
    row("New York before spring forward", zone("America/New_York"), QDate(2021, 3, 13),
        utcStamp(2021, 3, 13, 5), 24);
    // From 05:00 UTC on the 14th to 04:00 UTC on the 15th.
    row("New York, spring forward: 23 hours", zone("America/New_York"), QDate(2021, 3, 14),
        utcStamp(2021, 3, 14, 5), 23);
    row("New York after spring forward", zone("America/New_York"), QDate(2021, 3, 15),
        utcStamp(2021, 3, 15, 4), 24);
    // From 04:00 UTC on the 7th to 05:00 UTC on the 8th.
    row("New York, fall back: 25 hours", zone("America/New_York"), QDate(2021, 11, 7),
        utcStamp(2021, 11, 7, 4), 25);
    row("New York after fall back", zone("America/New_York"), QDate(2021, 11, 8),
        utcStamp(2021, 11, 8, 5), 24);
    row("Kathmandu, +05:45", zone("Asia/Kathmandu"), QDate(2021, 6, 1),
        utcStamp(2021, 5, 31, 18, 15), 24);
    row("Monrovia, -00:44:30", zone("Africa/Monrovia"), QDate(1960, 6, 10),
        utcStamp(1960, 6, 10, 0, 44, 30), 24);
    // Clocks jumped from 00:00 to 01:00: the day starts at 01:00 -02:00.
    row("Sao Paulo, midnight skipped", zone("America/Sao_Paulo"), QDate(2018, 11, 4),
        utcStamp(2018, 11, 4, 3), 23);
    // This day ends at 03:00 UTC on the 4th, the very instant at which the day with the skipped
    // midnight starts, so no fix can fall between the two or into both.
    row("Sao Paulo, the day before", zone("America/Sao_Paulo"), QDate(2018, 11, 3),
        utcStamp(2018, 11, 3, 3), 24);
}

void TestLocalDays::dayBounds()
{
    QFETCH(QTimeZone, zone);
    QFETCH(QDate, day);
    QFETCH(qint64, start);
    QFETCH(qint64, length);
    // Fails plainly when the machine has no data for the zone, before any bounds are compared.
    QVERIFY(zone.isValid());
    const store::StampRange range = store::dayRange(day, zone);
    QCOMPARE(range.from, start);
    QCOMPARE(range.to - range.from, length);
    QCOMPARE(store::startOfDay(day, zone), start);
    QCOMPARE(store::dateRange(day, day, zone), range);
    // A longer range has to end where its last day ends, not a multiple of 24 hours after its
    // start. For New York, 11 to 14 March ends at 04:00 UTC on the 15th; four times 24 hours would
    // give 05:00.
    QCOMPARE(store::dateRange(day.addDays(-3), day, zone).to, range.to);
    QCOMPARE(store::dateRange(day, day.addDays(3), zone).from, range.from);
    // A month runs from the start of its first day to the end of its last, so its length also
    // follows the clock changes.
    const store::StampRange month = store::monthRange(day.year(), day.month(), zone);
    QCOMPARE(month.from, store::startOfDay(QDate(day.year(), day.month(), 1), zone));
    QCOMPARE(month, store::dateRange(QDate(day.year(), day.month(), 1),
                                     QDate(day.year(), day.month(), day.daysInMonth()), zone));
}

void TestLocalDays::utcIsAsBefore()
{
    // UTC days are those of dateToStamp: every day of four years, both ways
    // round 1970.
    const QTimeZone utc = QTimeZone::utc();
    // That is 1461 days, one of them a 29 February, half of the years with negative stamps.
    for (QDate day(1968, 1, 1); day < QDate(1972, 1, 1); day = day.addDays(1)) {
        const qint64 midnight = store::dateToStamp(QDateTime(day, QTime(0, 0)));
        const qint64 next = store::dateToStamp(QDateTime(day.addDays(1), QTime(0, 0)));
        QCOMPARE(store::dayRange(day, utc), (store::StampRange{midnight, next}));
        // Leaving the zone out has to mean UTC.
        QCOMPARE(store::dayRange(day), store::dayRange(day, utc));
    }
    QCOMPARE(nav::monthCountQuery(2020, 12, utc), nav::monthCountQuery(2020, 12));
    // The text is held word for word. The two bounds are 31 times 86400000 apart, and the query
    // counts days from 0, so a fix on 1 December gets day 0 and one on the 31st gets day 30.
    QCOMPARE(nav::monthCountQuery(2020, 12),
             QStringLiteral("SELECT CAST((stamp - 1606780800000) / 86400000 AS INTEGER) AS day, "
                            "count(*) FROM points where (stamp >= 1606780800000) AND (stamp < "
                            "1609459200000) GROUP BY day"));
}

void TestLocalDays::zoneNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("id"); // empty: not a zone
    QTest::newRow("UTC") << "UTC" << QByteArray("UTC");
    QTest::newRow("utc") << "utc" << QByteArray("UTC");
    QTest::newRow("nothing is UTC") << "" << QByteArray("UTC");
    // The lookup runs inside the test, so this is the zone of the machine itself and not the one
    // runCli sets for the program.
    QTest::newRow("local") << "local" << QTimeZone::systemTimeZoneId();
    QTest::newRow("IANA name") << "America/New_York" << QByteArray("America/New_York");
    QTest::newRow("unknown") << "Mars/Olympus_Mons" << QByteArray();
    QTest::newRow("a word Qt would read as a POSIX rule") << "Nowhere" << QByteArray();
    // UTC is found in lower case as well, but an IANA name has to match exactly.
    QTest::newRow("wrong case") << "europe/moscow" << QByteArray();
    QTest::newRow("not a name") << "; DROP TABLE points" << QByteArray();
}

void TestLocalDays::zoneNames()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, id);
    const std::optional<QTimeZone> z = store::timeZoneNamed(name);
    QCOMPARE(z.has_value(), !id.isEmpty());
    // Rows that expect no zone end here, as there is no id to read.
    if (z)
        QCOMPARE(z->id(), id);
}

void TestLocalDays::monthCounts_data()
{
    QTest::addColumn<QTimeZone>("zone");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<QList<int>>("dayCounts"); // day, count, day, count, ...
    // The 14th holds its midnight and its last millisecond; the 13th and the 15th have the fix
    // next to them on either side.
    QTest::newRow("New York, March")
        << zone("America/New_York") << 2021 << 3 << QList<int>{13, 1, 14, 2, 15, 1};
    QTest::newRow("New York, November")
        << zone("America/New_York") << 2021 << 11 << QList<int>{6, 1, 7, 4, 8, 1};
    QTest::newRow("Kathmandu, May") << zone("Asia/Kathmandu") << 2021 << 5 << QList<int>{31, 1};
    QTest::newRow("Kathmandu, June")
        << zone("Asia/Kathmandu") << 2021 << 6 << QList<int>{1, 1, 11, 2};
    // The Kathmandu fixes are on 31 May in Moscow.
    QTest::newRow("Moscow, June") << zone("Europe/Moscow") << 2021 << 6 << QList<int>{10, 1, 11, 1};
    QTest::newRow("UTC, June") << QTimeZone::utc() << 2021 << 6 << QList<int>{10, 2};
    // The pair straddles 00:44:30 UTC, which puts one fix on each day.
    QTest::newRow("Monrovia, June 1960")
        << zone("Africa/Monrovia") << 1960 << 6 << QList<int>{9, 1, 10, 1};
}

void TestLocalDays::monthCounts()
{
    QFETCH(QTimeZone, zone);
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(QList<int>, dayCounts);
    const store::Database db = store::Database::open(trackPath_);
    const std::vector<qint64> counts = nav::countDaysOfMonth(db, year, month, zone);
    // Days that a row leaves out are expected to be zero, so a fix counted on a wrong day shows
    // up.
    std::vector<qint64> expected(counts.size(), 0);
    // Days count from 1 and the vector from 0: {6, 1, 7, 4, 8, 1} sets entries 5, 6 and 7 to 1, 4
    // and 1.
    for (qsizetype i = 0; i + 1 < dayCounts.size(); i += 2)
        expected[size_t(dayCounts[i] - 1)] = dayCounts[i + 1];
    QCOMPARE(counts, expected);
    // The rows of each local day, and of the month, agree.
    for (int d = 1; d <= int(counts.size()); ++d)
        QCOMPARE(testsupport::rowsInRange(db, store::dayRange(QDate(year, month, d), zone)),
                 counts[size_t(d - 1)]);
    // The month's own range has to hold as many rows as its days together, so none is lost or
    // counted twice at the ends.
    QCOMPARE(testsupport::rowsInRange(db, store::monthRange(year, month, zone)),
             std::accumulate(counts.begin(), counts.end(), qint64(0)));
    // The day index gives the same days without a pass over the file.
    store::Session session;
    session.open(trackPath_);
    // Without an index the comparison below would not test it. Monrovia is the hard case, since
    // 00:44:30 falls inside a quarter hour and not on its edge.
    QVERIFY(session.index());
    QCOMPARE(nav::countDaysOfMonth(session.database(), year, month, zone), counts);
}

void TestLocalDays::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("days, New York")
        << QStringList{"days", "FILE", "2021-11", "--tz", "America/New_York"} << 0
        << "6 November, points: 1\n7 November, points: 4\n8 November, points: 1\n"
           "Total: 6 points in November 2021\n"
        << "";
    // The same six fixes as in the row above: in UTC the one at 03:59:59.999 moves from the 6th to
    // the 7th, and the one at 04:59:59.999 from the 7th to the 8th.
    QTest::newRow("days, UTC")
        << QStringList{"days", "FILE", "2021-11", "--tz", "UTC"} << 0
        << "7 November, points: 4\n8 November, points: 2\nTotal: 6 points in November 2021\n"
        << "";
    // The zone behind "local" is the TZ that runCli sets.
    QTest::newRow("days, this computer's zone (Kathmandu here)")
        << QStringList{"days", "FILE", "2021-06", "--tz", "local"} << 0
        << "1 June, points: 1\n11 June, points: 2\nTotal: 3 points in June 2021\n"
        << "";
    // The day holds two fixes about 11 m apart, which rounds to 0 km.
    QTest::newRow("the query of a day carries the zone's bounds")
        << QStringList{"stats",  "FILE", "--day", "2021-03-14", "--tz", "America/New_York",
                       "--debug"}
        << 0 << "Total distance: 0 km, Max speed: 36.00 km/h Avr speed: 36.00 km/h\n"
        << QStringLiteral("SELECT * FROM points where (stamp >= %1) AND (stamp < %2) ORDER BY id "
                          "ASC\n")
               .arg(utcStamp(2021, 3, 14, 5))
               .arg(utcStamp(2021, 3, 15, 4));
    // The out column is left empty because commandLine does not compare the output of kml.
    QTest::newRow("a range carries the zone's bounds")
        << QStringList{"kml",        "FILE", "--from",         "2021-11-07", "--to",
                       "2021-11-07", "--tz", "Asia/Kathmandu", "--debug"}
        << 0 << ""
        << QStringLiteral("(stamp >= %1) AND (stamp < %2)")
               .arg(utcStamp(2021, 11, 6, 18, 15))
               .arg(utcStamp(2021, 11, 7, 18, 15));
    // A zone that is not known is a usage error: status 2, and nothing on standard output.
    QTest::newRow("unknown zone") << QStringList{"days", "FILE", "2021-11", "--tz", "Mars/Base"}
                                  << 2 << ""
                                  << "\"Mars/Base\" is not a time zone";
    QTest::newRow("unknown zone, page")
        << QStringList{"page", "FILE", "--day", "2021-11-07", "--tz", "Nowhere"} << 2 << ""
        << "\"Nowhere\" is not a time zone";
}

void TestLocalDays::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    // FILE stands for the track's path. The pattern is anchored, so only an argument that is
    // exactly this word is replaced.
    args.replaceInStrings(QRegularExpression(QStringLiteral("^FILE$")), trackPath_);
    const Cli result = runCli(args);
    QCOMPARE(result.status, status);
    if (args.first() != QLatin1String("kml"))
        QCOMPARE(result.out, out);
    // The column may hold just a part of the text, since --debug writes other lines as well.
    QVERIFY2(result.err.contains(err), qPrintable(result.err));
    // Every text contains the empty one, so rows that expect silence need this exact check.
    if (err.isEmpty())
        QCOMPARE(result.err, QString());
}

QTEST_GUILESS_MAIN(TestLocalDays)
#include "test_local_days.moc"

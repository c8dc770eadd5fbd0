// drovanta-tracks demo, run as a separate process like a user would.

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <sqlite3.h>

#include <cmath>
#include <set>

#include "cli.h"
#include "digest.h"

namespace {

using testsupport::digest;
// The tool's run with its output as text.
struct Run {
    // Stays at -1 until a run fills it in, so an unfilled Run cannot pass for a success, which is
    // 0.
    int status = -1;
    QString out;
    QString err;
};

// The tool in the environment the test runs in, as a user starts it.
Run runCli(const QStringList& args)
{
    const testsupport::CliRun run =
        testsupport::runCli(args, QProcessEnvironment::systemEnvironment());
    // Decoded with the locale's encoding, so that file paths in messages can be compared with
    // QString paths.
    return {run.status, QString::fromLocal8Bit(run.out), QString::fromLocal8Bit(run.err)};
}


qint64 dayStart(QDate day)
{
    // Taken in UTC, where a day is always 86400000 ms; the queries that divide stamps by that
    // number therefore cut days at the same instants.
    return QDateTime(day, QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
}

// A read-only look into a written file.
class Reader {
public:
    explicit Reader(const QString& path)
    {
        // Read-only mode without the create flag: a missing file is not brought into being by
        // looking at it, and the file's bytes stay as the tool wrote them.
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READONLY, nullptr);
    }
    // SQLite refuses to close a connection that still has open statements, so rows() must finalize
    // its own before it returns. Closing a null handle does nothing.
    ~Reader() { sqlite3_close(db_); }
    // A copy would hold the same handle and close it a second time.
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Every row of sql, each as its columns' values.
    QList<QVariantList> rows(const char* sql)
    {
        QList<QVariantList> result;
        sqlite3_stmt* stmt = nullptr;
        // A statement that does not compile gives a warning and no rows, which value() passes on
        // as an invalid QVariant. Nothing needs finalizing here, as stmt stays null on failure.
        if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            qWarning("%s: %s", sql, sqlite3_errmsg(db_));
            return result;
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QVariantList row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                // SQLite keeps a type with each value, not with the column, so the type is asked
                // for again in every row.
                switch (sqlite3_column_type(stmt, i)) {
                case SQLITE_INTEGER:
                    row << qint64(sqlite3_column_int64(stmt, i));
                    break;
                case SQLITE_FLOAT:
                    row << sqlite3_column_double(stmt, i);
                    break;
                case SQLITE_NULL:
                    row << QVariant();
                    break;
                default:
                    row << QString::fromUtf8(
                        reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)));
                }
            }
            result << row;
        }
        sqlite3_finalize(stmt);
        return result;
    }
    QVariant value(const char* sql)
    {
        // The first column of the first row, for queries that give a single value.
        const auto r = rows(sql);
        return r.isEmpty() || r[0].isEmpty() ? QVariant() : r[0][0];
    }

private:
    sqlite3* db_ = nullptr;
};

} // namespace

// Runs the real command line tool and judges it by its exit status, its messages and the files it
// leaves. initTestCase writes one sample file that several tests then only read, so no test may
// change it. Tests that need other options write files of their own under other names, and those
// that list a folder's contents work in a fresh one. The tool is found through the DROVANTA_CLI
// environment variable.
class TestDemo : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sameArgumentsSameBytes();
    void phoneAppLayout();
    void realisticDriving();
    void fixesEndOnTheEndDay();
    void endsTodayByDefault();
    void fixCount_data();
    void fixCount();
    void roundTheClock();
    void refusesToOverwrite();
    void interruptedRunLeavesNothing();
    void unwritableTarget();
    void wrongUsage_data();
    void wrongUsage();

private:
    QString path(const QString& name) const { return dir_.filePath(name); }
    QStringList filesInDir() const { return QDir(dir_.path()).entryList(QDir::Files); }
    // A fresh folder for a test that looks at every file in it.
    QString freshDir(const QString& name)
    {
        // Made inside the temporary folder, so it goes away with it. Each name should be used
        // once, or an earlier test's files would show up in the listing.
        QDir(dir_.path()).mkdir(name);
        return path(name);
    }

    QTemporaryDir dir_;
    QString sample_; // --fixes 20000 --end 2024-03-10
};

void TestDemo::initTestCase()
{
    // A failure in initTestCase makes Qt Test skip the remaining tests, so a missing tool is
    // reported once, with its cause.
    QVERIFY2(!qEnvironmentVariable("DROVANTA_CLI").isEmpty(), "DROVANTA_CLI is not set");
    QVERIFY(dir_.isValid());
    sample_ = path(QStringLiteral("sample.db"));
    const Run run = runCli({"demo", sample_, "--fixes", "20000", "--end", "2024-03-10"});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QVERIFY2(run.out.contains(QStringLiteral("20000 fixes")), qPrintable(run.out));
}

void TestDemo::sameArgumentsSameBytes()
{
    const QString again = path(QStringLiteral("again.db"));
    // The options come in the other order and the file has another name; neither may influence the
    // bytes.
    const Run run = runCli({"demo", again, "--end", "2024-03-10", "--fixes", "20000"});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QCOMPARE(digest(again), digest(sample_));
    // Without this, two empty digests would compare equal above and prove nothing.
    QVERIFY(!digest(sample_).isEmpty());

    const QString other = path(QStringLiteral("other-end.db"));
    // One day's difference in the end date has to reach the bytes, which shows that the option is
    // not ignored.
    QCOMPARE(runCli({"demo", other, "--fixes", "20000", "--end", "2024-03-11"}).status, 0);
    QVERIFY(digest(other) != digest(sample_));
}

void TestDemo::phoneAppLayout()
{
    Reader db(sample_);
    const auto columns =
        db.rows("SELECT name, type, pk FROM pragma_table_info('points') ORDER BY cid");
    QStringList names;
    for (const auto& column : columns)
        names << column[0].toString();
    QCOMPARE(names.mid(0, 7), QStringList({"id", "battery", "stamp", "speedMS", "latitude",
                                           "longitude", "altitude"}));
    QCOMPARE(names.size(), 8); // one more column, which the viewer ignores
    // Only a primary key declared exactly as INTEGER becomes an alias of the rowid; INT would make
    // a separate column with an index of its own.
    QCOMPARE(columns[0][1].toString(), QStringLiteral("INTEGER"));
    QCOMPARE(columns[0][2].toInt(), 1); // id is the rowid
    // Real files have no index on stamp: every range query scans the table.
    QCOMPARE(db.value("SELECT count(*) FROM sqlite_master WHERE type = 'index'").toInt(), 0);
    // Also catches AUTOINCREMENT, for which SQLite adds a table called sqlite_sequence.
    QCOMPARE(db.value("SELECT count(*) FROM sqlite_master WHERE type = 'table'").toInt(), 1);
    // An ordinary rollback-journal file, not left in WAL mode, no journal beside it.
    QCOMPARE(db.value("PRAGMA journal_mode").toString(), QStringLiteral("delete"));
    QVERIFY(!QFile::exists(sample_ + QStringLiteral("-journal")));
    // typeof looks at the stored values rather than the declared types. A NULL in one of these
    // columns is counted too, since its type is 'null'.
    QCOMPARE(db.value("SELECT count(*) FROM points WHERE typeof(stamp) <> 'integer' OR "
                      "typeof(battery) <> 'integer' OR typeof(speedMS) <> 'real' OR "
                      "typeof(latitude) <> 'real' OR typeof(longitude) <> 'real' OR "
                      "typeof(altitude) <> 'real'")
                 .toInt(),
             0);

    // The viewer's own tool reads it.
    const Run count = runCli({"count", sample_});
    QCOMPARE(count.status, 0);
    QCOMPARE(count.out.trimmed(), QStringLiteral("Total: 20000 points"));
}

void TestDemo::realisticDriving()
{
    Reader db(sample_);
    // ids 1..N in order, stamps rising with them
    QCOMPARE(db.value("SELECT min(id) = 1 AND max(id) = count(*) FROM points").toInt(), 1);
    // Pairs each row with the next by id, which reaches every neighbour only because the check
    // above found the ids free of gaps. An equal stamp counts as a fault as well.
    QCOMPARE(db.value("SELECT count(*) FROM points a JOIN points b ON b.id = a.id + 1 "
                      "WHERE b.stamp <= a.stamp")
                 .toInt(),
             0);
    // One fix a second while driving: most steps are exactly a second.
    const double perSecond = db.value("SELECT avg(b.stamp - a.stamp = 1000) FROM points a "
                                      "JOIN points b ON b.id = a.id + 1")
                                 .toDouble();
    // The comparison in the query is 0 or 1, so its average is the share of one-second steps. With
    // 20000 fixes there are 19999 steps, of which at most 1999 may be anything else.
    QVERIFY2(perSecond > 0.9, qPrintable(QString::number(perSecond)));

    // Every colour band of the map, from standing to motorway.
    const auto bands =
        db.rows("SELECT CASE WHEN speedMS * 3.6 > 100 THEN 6 WHEN speedMS * 3.6 > 80 "
                "THEN 5 WHEN speedMS * 3.6 > 60 THEN 4 WHEN speedMS * 3.6 > 40 THEN 3 "
                "WHEN speedMS * 3.6 > 20 THEN 2 WHEN speedMS * 3.6 > 10 THEN 1 ELSE 0 "
                "END AS band, count(*) FROM points GROUP BY band");
    // A band without any fix gives no row at all, so the number of rows is checked before the
    // count in each. For example, 15 m/s is 54 km/h and falls in band 3.
    QCOMPARE(bands.size(), 7);
    for (const auto& band : bands)
        QVERIFY2(band[1].toInt() >= 100, qPrintable(band[0].toString()));
    QVERIFY(db.value("SELECT count(*) FROM points WHERE speedMS = 0").toInt() > 100); // stops
    // The upper bound of 45 m/s is 162 km/h.
    QCOMPARE(db.value("SELECT count(*) FROM points WHERE speedMS < 0 OR speedMS > 45").toInt(), 0);

    // Within a trip the car moves at most its speed a second; between some
    // trips it turns up several km away (the map must leave those joins out).
    const auto hops =
        db.rows("SELECT b.stamp - a.stamp, "
                "((b.latitude - a.latitude) * 111320) * ((b.latitude - a.latitude) * 111320) + "
                "((b.longitude - a.longitude) * 74000) * ((b.longitude - a.longitude) * 74000) "
                "FROM points a JOIN points b ON b.id = a.id + 1");
    int jumps = 0;
    for (const auto& hop : hops) {
        // The query returns the square of the distance, with degrees scaled to metres by fixed
        // factors; the one for longitude fits latitudes near 48 degrees. A step of 0.0004 degrees
        // north comes to about 44.5 m.
        const double metres = std::sqrt(hop[1].toDouble());
        // One-second steps must stay under 60 m, which leaves room above the 45 m allowed by the
        // top speed. Longer pauses may end anywhere, and count as a jump only beyond 2 km.
        if (hop[0].toLongLong() == 1000)
            QVERIFY2(metres < 60, qPrintable(QString::number(metres)));
        else if (metres > 2000)
            ++jumps;
    }
    QVERIFY2(jumps >= 2 && jumps <= 30, qPrintable(QString::number(jumps)));

    // One town, not a drift across the continent.
    const auto box =
        db.rows("SELECT max(latitude) - min(latitude), max(longitude) - min(longitude), "
                "min(battery), max(battery) FROM points");
    // With the factors used above, both limits come to about 67 km.
    QVERIFY(box[0][0].toDouble() < 0.6 && box[0][1].toDouble() < 0.9);
    QVERIFY(box[0][2].toInt() >= 0 && box[0][3].toInt() <= 100);
}

void TestDemo::fixesEndOnTheEndDay()
{
    Reader db(sample_);
    const QDate end(2024, 3, 10);
    const auto range = db.rows("SELECT min(stamp), max(stamp) FROM points");
    // The first day allowed is 2023-03-11. Counted with the end day, that makes 366 days, because
    // the span holds 29 February 2024.
    QVERIFY(range[0][0].toLongLong() >= dayStart(QDate(2023, 3, 11)));
    // Compared with the start of the following day, so a fix in the very last second of the end
    // day still passes.
    QVERIFY(range[0][1].toLongLong() < dayStart(end.addDays(1)));
    QVERIFY(range[0][1].toLongLong() >= dayStart(end)); // the end day has a trip

    // Trips on most days of the twelve months.
    std::set<qint64> days;
    // Integer division turns a stamp into its UTC day number, so each day with at least one fix
    // appears once.
    for (const auto& row : db.rows("SELECT DISTINCT stamp / 86400000 FROM points"))
        days.insert(row[0].toLongLong());
    QVERIFY2(days.size() > 250 && days.size() <= 366, qPrintable(QString::number(days.size())));
}

void TestDemo::endsTodayByDefault()
{
    const QString file = path(QStringLiteral("today.db"));
    // The date is read before and after the run, since the tool may start on one side of midnight
    // UTC and finish on the other. Either day is then accepted.
    const QDate before = QDateTime::currentDateTimeUtc().date();
    const Run run = runCli({"demo", file, "--fixes", "2000"});
    const QDate after = QDateTime::currentDateTimeUtc().date();
    QVERIFY2(run.status == 0, qPrintable(run.err));
    Reader db(file);
    const qint64 last = db.value("SELECT max(stamp) FROM points").toLongLong();
    const QDate lastDay = QDateTime::fromMSecsSinceEpoch(last, QTimeZone::utc()).date();
    QVERIFY2(lastDay == before || lastDay == after, qPrintable(lastDay.toString(Qt::ISODate)));
}

void TestDemo::fixCount_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<qint64>("fixes");
    QTest::newRow("one fix") << QStringList{"--fixes", "1"} << qint64(1);
    // 150 fixes cannot reach every day of a year, so the tool has to leave days out and still give
    // the exact count.
    QTest::newRow("fewer fixes than days") << QStringList{"--fixes", "150"} << qint64(150);
    QTest::newRow("odd count") << QStringList{"--fixes", "12345"} << qint64(12345);
}

void TestDemo::fixCount()
{
    QFETCH(QStringList, options);
    QFETCH(qint64, fixes);
    // Named after the count, so each data row needs a different one: a second run on the same name
    // would be refused for want of --force.
    const QString file = path(QStringLiteral("count-%1.db").arg(fixes));
    const Run run = runCli(QStringList{"demo", file, "--end", "2024-02-29"} + options);
    QVERIFY2(run.status == 0, qPrintable(run.err));
    Reader db(file);
    QCOMPARE(db.value("SELECT count(*) FROM points").toLongLong(), fixes);
    // Even the smallest file shows a track on its end day.
    QVERIFY(db.value("SELECT max(stamp) FROM points").toLongLong() >= dayStart(QDate(2024, 2, 29)));
}

void TestDemo::roundTheClock()
{
    const QString file = path(QStringLiteral("day.db"));
    // 86400 is the number of seconds in a day, so at one fix a second the file should run from
    // 00:00:00 to 23:59:59 of the end day.
    const Run run =
        runCli({"demo", file, "--continuous", "--fixes", "86400", "--end", "2025-06-15"});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    Reader db(file);
    const auto r =
        db.rows("SELECT count(*), min(stamp), max(stamp), count(DISTINCT stamp) FROM points");
    QCOMPARE(r[0][0].toLongLong(), 86400);
    QCOMPARE(r[0][1].toLongLong(), dayStart(QDate(2025, 6, 15)));
    QCOMPARE(r[0][2].toLongLong(), dayStart(QDate(2025, 6, 16)) - 1000);
    // Rules out repeated stamps, which the total and the two ends alone would let through.
    QCOMPARE(r[0][3].toLongLong(), 86400);
}

void TestDemo::refusesToOverwrite()
{
    const QString folder = freshDir(QStringLiteral("overwrite"));
    const QString file = folder + QStringLiteral("/mine.db");
    {
        // The inner block closes the file, so its content is written out before the digest is
        // taken.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("precious");
    }
    const QByteArray before = digest(file);
    const Run refused = runCli({"demo", file, "--fixes", "1000"});
    // A run that fails gives 1; wrong arguments give 2, as wrongUsage checks.
    QCOMPARE(refused.status, 1);
    QVERIFY2(refused.err.contains(file) && refused.err.contains(QStringLiteral("--force")),
             qPrintable(refused.err));
    QCOMPARE(digest(file), before);
    // The refusal must not leave a partly written file beside the old one either.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"mine.db"});

    const Run forced = runCli({"demo", file, "--fixes", "1000", "--force"});
    QVERIFY2(forced.status == 0, qPrintable(forced.err));
    // The old content was not a database, so a readable table with 1000 rows shows that the file
    // was replaced as a whole.
    QCOMPARE(Reader(file).value("SELECT count(*) FROM points").toInt(), 1000);
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"mine.db"});
}

void TestDemo::interruptedRunLeavesNothing()
{
    const QString folder = freshDir(QStringLiteral("interrupted"));
    const QString file = folder + QStringLiteral("/big.db");
    QProcess process;
    // Started directly because runCli hands back a finished run, while this test needs the process
    // still at work. The count is high so that writing goes on well after the first megabyte, yet
    // below what a year of seconds holds.
    process.start(qEnvironmentVariable("DROVANTA_CLI"),
                  {"demo", file, "--fixes", "20000000", "--end", "2024-03-10"});
    QVERIFY(process.waitForStarted());
    // Wait until the rows are being written, then stop it as Ctrl+C would.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // The folder is listed afresh at each poll. More than a megabyte in the .part file
            // shows that rows are really reaching the disk, not just that the file was created.
            const QFileInfoList parts = QDir(folder).entryInfoList({"*.part"}, QDir::Files);
            return !parts.isEmpty() && parts[0].size() > 1000000;
        }(),
        30000);
    // On Unix this sends SIGTERM, which a program can catch to tidy up; kill() would give it no
    // chance to.
    process.terminate();
    QVERIFY(process.waitForFinished(10000));
    // Ending by the signal and ending with an error status are both accepted; only a normal exit
    // with 0 would claim success.
    QVERIFY(process.exitStatus() == QProcess::CrashExit || process.exitCode() != 0);
    // Hidden files are listed too, so neither the target, the .part file nor a dot file may
    // remain.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestDemo::unwritableTarget()
{
    const QString missingFolder = path(QStringLiteral("no-such-folder/out.db"));
    const Run run = runCli({"demo", missingFolder, "--fixes", "100"});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(missingFolder), qPrintable(run.err));
    // The tool must report the missing folder, not create it.
    QVERIFY(!QFile::exists(path(QStringLiteral("no-such-folder"))));

    // The target's name is taken by a folder here, and --force may replace a file but not that.
    const QString folder = freshDir(QStringLiteral("a-folder.db"));
    const Run onFolder = runCli({"demo", folder, "--fixes", "100", "--force"});
    QCOMPARE(onFolder.status, 1);
    QVERIFY2(onFolder.err.contains(folder), qPrintable(onFolder.err));
    QVERIFY(QDir(folder).isEmpty());
}

void TestDemo::wrongUsage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no file") << QStringList{"demo"};
    QTest::newRow("two files") << QStringList{"demo", "a.db", "b.db"};
    QTest::newRow("zero fixes") << QStringList{"demo", "x.db", "--fixes", "0"};
    QTest::newRow("fixes not a number") << QStringList{"demo", "x.db", "--fixes", "many"};
    // Even a leap year has only 366 * 86400 = 31622400 seconds, far fewer than the fixes asked
    // for.
    QTest::newRow("more fixes than a year holds")
        << QStringList{"demo", "x.db", "--fixes", "99000000"};
    // Well formed, but no such day exists, so checking the pattern of the text alone would not be
    // enough.
    QTest::newRow("bad end") << QStringList{"demo", "x.db", "--end", "2024-02-30"};
    QTest::newRow("unknown option") << QStringList{"demo", "x.db", "--speedy"};
}

void TestDemo::wrongUsage()
{
    QFETCH(QStringList, args);
    const QStringList before = filesInDir();
    QProcess process;
    // The data rows use relative names such as x.db. Run from the temporary folder, a file written
    // by mistake would land where filesInDir() sees it.
    process.setWorkingDirectory(dir_.path());
    process.start(qEnvironmentVariable("DROVANTA_CLI"), args);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(process.readAllStandardError().contains("Usage"));
    // Wrong arguments must be noticed before anything is written.
    QCOMPARE(filesInDir(), before);
}

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestDemo)
#include "test_demo.moc"

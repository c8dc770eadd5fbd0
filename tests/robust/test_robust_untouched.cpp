// Track files stay as they are: every job of drovanta-tracks over a
// rollback-journal file and over a WAL-mode file leaves their bytes (and the
// -wal file's) identical, a missing path stays missing, and another program
// can write to a file while it is being read.

#include "heldrows.h"
#include "digest.h"
#include "robust.h"

#include "export/kml.h"
#include "nav/month.h"
#include "store/database.h"
#include "store/fixes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

using namespace robust;
using testsupport::digest;
using testsupport::TrackFile;
using testsupport::utcStamp;

namespace {

// Every job of drovanta-tracks over file, writing its files to out.
QList<QStringList> everyJob(const QString& file, const QString& out)
{
    QList<QStringList> all;
    for (const Job& job : jobs())
        all << job.with(file);
    all << QStringList{"kml", file, "--from", "2021-03-01", "--to", "2021-03-31", "-o", out};
    all << QStringList{"page", file, "--from", "2021-03-01", "--to", "2021-03-31", "-o", out};
    return all;
}

} // namespace

class TestRobustUntouched : public QObject {
    Q_OBJECT

private slots:
    void everyJobLeavesTheBytes_data();
    void everyJobLeavesTheBytes();
    void missingPathStaysMissing_data();
    void missingPathStaysMissing();
    void othersWriteWhileRead_data();
    void othersWriteWhileRead();
    void writerComingAndGoing();

private:
    // A file in its own folder, written as layout says; returns its path.
    QString makeFile(const QString& layout);
    QTemporaryDir dir_;
};

QString TestRobustUntouched::makeFile(const QString& layout)
{
    static int serial = 0;
    const QString folder = dir_.filePath(QStringLiteral("files-%1").arg(++serial));
    QDir().mkpath(folder);
    const QString source = folder + QStringLiteral("/source.db");
    const QString file = folder + QStringLiteral("/2021.db");
    {
        TrackFile track(source, untypedSchema);
        if (layout != QLatin1String("rollback journal")) {
            track.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            track.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
        }
        const QList<QVariantList> rows = goodRows();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (i == 5 && layout == QLatin1String("WAL with newest rows in -wal"))
                track.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            track.insert(trackColumns.join(", "), rows[i]);
        }
        if (layout != QLatin1String("WAL with newest rows in -wal"))
            track.close();
        // Copied as a user copies files: the writer may still be open.
        QFile::copy(source, file);
        if (QFile::exists(source + QStringLiteral("-wal")))
            QFile::copy(source + QStringLiteral("-wal"), file + QStringLiteral("-wal"));
    }
    QFile::remove(source);
    QFile::remove(source + QStringLiteral("-wal"));
    QFile::remove(source + QStringLiteral("-shm"));
    return file;
}

void TestRobustUntouched::everyJobLeavesTheBytes_data()
{
    QTest::addColumn<QString>("layout");
    QTest::newRow("rollback journal") << "rollback journal";
    QTest::newRow("WAL with newest rows in -wal") << "WAL with newest rows in -wal";
    QTest::newRow("WAL, nothing pending") << "WAL, nothing pending";
}

void TestRobustUntouched::everyJobLeavesTheBytes()
{
    QFETCH(QString, layout);
    const QString file = makeFile(layout);
    const QString wal = file + QStringLiteral("-wal");
    const QString folder = QFileInfo(file).path();
    QCOMPARE(QFile::exists(wal), layout == QLatin1String("WAL with newest rows in -wal"));
    const QByteArray before = digest(file);
    const QByteArray walBefore = digest(wal);
    const QDateTime modified = QFileInfo(file).lastModified();
    const QStringList filesBefore = QDir(folder).entryList(QDir::Files);
    const QString out = folder + QStringLiteral(".out");

    for (const QStringList& args : everyJob(file, out)) {
        const Run run = runCli(args);
        QVERIFY2(run.status == 0 && !run.crashed,
                 qPrintable(args.join(' ') + QStringLiteral(": ") + run.err));
        QCOMPARE(digest(file), before);
        if (!walBefore.isEmpty())
            QCOMPARE(digest(wal), walBefore);
    }
    QCOMPARE(QFileInfo(file).lastModified(), modified);
    QVERIFY(!QFile::exists(file + QStringLiteral("-journal")));

    // The shared-memory index SQLite keeps beside a WAL-mode file is not part
    // of the track file, nor is the empty -wal SQLite opens beside one with
    // nothing pending (reading it as SQLite does is what shows another
    // program's writes whole); anything else new in the folder would be ours.
    QStringList created = QDir(folder).entryList(QDir::Files);
    for (const QString& name : filesBefore)
        created.removeOne(name);
    if (!created.isEmpty())
        qInfo("created beside the track file: %s", qPrintable(created.join(", ")));
    created.removeOne(QFileInfo(file).fileName() + QStringLiteral("-shm"));
    if (walBefore.isEmpty() && created.removeOne(QFileInfo(wal).fileName()))
        QCOMPARE(QFileInfo(wal).size(), 0);
    QCOMPARE(created, QStringList());
}

void TestRobustUntouched::missingPathStaysMissing_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "2019.db";
    QTest::newRow("URI-like") << "2019.db?mode=rwc";
    QTest::newRow("in a missing folder") << "gone/2019.db";
}

void TestRobustUntouched::missingPathStaysMissing()
{
    QFETCH(QString, name);
    static int serial = 0;
    const QString folder = dir_.filePath(QStringLiteral("missing-%1").arg(++serial));
    QDir().mkpath(folder);
    const QString file = folder + QLatin1Char('/') + name;
    for (const QStringList& args : everyJob(file, folder + QStringLiteral("/out"))) {
        const Run run = runCli(args);
        QVERIFY2(run.status == 1 && !run.crashed,
                 qPrintable(args.join(' ') + QStringLiteral(": ") + run.err));
        QVERIFY2(run.err.contains(file.toUtf8()) && run.err.contains("no such file"),
                 run.err.constData());
    }
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    try {
        store::Database::open(file);
        QFAIL("opened a missing file");
    } catch (const store::Error&) {
    }
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestRobustUntouched::othersWriteWhileRead_data()
{
    everyJobLeavesTheBytes_data();
}

// The viewer takes no lock that outlives a read: while a file is open in
// it, or while drovanta-tracks reads it, the phone's sync tool can write.
void TestRobustUntouched::othersWriteWhileRead()
{
    QFETCH(QString, layout);
    const QString file = makeFile(layout);
    {
        const store::Database db = store::Database::open(file);
        QCOMPARE(db.getSQLCount(store::totalCountQuery()), 13);
        nav::countDaysOfMonth(db, 2021, 3);
        testsupport::fetchFixes(db, store::dayRange(QDate(2021, 3, 15)), store::Need::PositionAndSpeed);
        kml::buildDocument(db, store::dayRange(QDate(2021, 3, 15)), {});

        TrackFile writer = TrackFile::existing(file);
        writer.exec(QStringLiteral("PRAGMA busy_timeout=0")); // no waiting out a lock
        writer.add(100, utcStamp(2021, 3, 17, 8), 3, 50.2, 10.2);
        // The open file shows the new row, as the next opening does.
        QCOMPARE(db.getSQLCount(store::totalCountQuery()), 14);
        const store::Database reopened = store::Database::open(file);
        QCOMPARE(reopened.getSQLCount(store::totalCountQuery()), 14);
        QCOMPARE(nav::countDaysOfMonth(reopened, 2021, 3)[16], 1);
    }

    // The same while drovanta-tracks reads a larger file in another process.
    {
        TrackFile writer = TrackFile::existing(file);
        writer.exec(QStringLiteral("BEGIN"));
        for (int i = 0; i < 100000; ++i)
            writer.add(1000 + i, utcStamp(2021, 3, 18) + i * 500, 10, 50 + (i % 100) * 0.0001, 10);
        writer.exec(QStringLiteral("COMMIT"));
    }
    QProcess reader;
    reader.start(
        qEnvironmentVariable("DROVANTA_CLI"),
        {QStringLiteral("kml"), file, QStringLiteral("--day"), QStringLiteral("2021-03-18")});
    QVERIFY(reader.waitForStarted());
    QTest::qWait(20);
    {
        TrackFile writer = TrackFile::existing(file);
        writer.exec(QStringLiteral("PRAGMA busy_timeout=5000"));
        writer.add(200000, utcStamp(2021, 3, 19, 8), 3, 50.3, 10.3);
    }
    QVERIFY(reader.waitForFinished(120000));
    QCOMPARE(reader.exitCode(), 0);
    QCOMPARE(runCli({QStringLiteral("count"), file}).out, QByteArray("Total: 100015 points\n"));
}

// A sync tool that opens the file, adds a few fixes and closes it, ten times
// a second: its -wal comes and goes, and closing it copies the new rows into
// the file itself. Every job meanwhile answers, none with a wrong count.
void TestRobustUntouched::writerComingAndGoing()
{
    const QString folder = dir_.filePath(QStringLiteral("writer"));
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/2021.db");
    constexpr qint64 rows = 300000;
    constexpr int batch = 100; // a new page of the table at every write
    {
        // Large enough that a read lasts longer than the writer's pauses.
        TrackFile track(file);
        track.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        track.exec(QStringLiteral(
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                       "INSERT INTO points (id, battery, stamp, speedMS, latitude, longitude, "
                       "altitude) SELECT i, 80, %2 + i * 20000, 10, 50 + (i % 1000) * 0.00001, 10, "
                       "150 FROM n")
                       .arg(rows)
                       .arg(utcStamp(2021, 1, 1)));
    }
    QVERIFY(!QFile::exists(file + QStringLiteral("-wal")));

    std::atomic<bool> stop = false;
    std::atomic<int> writes = 0;
    std::atomic<bool> writerFailed = false;
    std::thread writer([&] {
        try {
            while (!stop) {
                TrackFile track = TrackFile::existing(file);
                track.exec(QStringLiteral("PRAGMA busy_timeout=10000"));
                track.exec(QStringLiteral("BEGIN"));
                for (int i = 0; i < batch; ++i)
                    track.add(rows + 1 + writes * batch + i, utcStamp(2021, 3, 20, 12), 5, 50.1,
                              10.1);
                track.exec(QStringLiteral("COMMIT"));
                track.close();
                ++writes;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        } catch (const std::exception& e) {
            qWarning("the writer failed: %s", e.what());
            writerFailed = true;
        }
    });
    auto stopWriter = qScopeGuard([&] {
        stop = true;
        writer.join();
    });

    const QList<QStringList> work{
        {"count", file},
        {"days", file, "2021-03"},
        {"kml", file, "--from", "2021-01-01", "--to", "2021-03-31"},
        {"stats", file, "--from", "2021-03-01", "--to", "2021-03-31"},
    };
    // Jobs of drovanta-tracks one after the other and, while each runs, jobs
    // in this process: a job's own opening, and a connection kept open as the
    // window keeps it.
    const store::Database kept = store::Database::open(file);
    QElapsedTimer clock;
    clock.start();
    int runs = 0;
    int reads = 0;
    while (clock.elapsed() < 3000 || runs < int(work.size())) {
        const QStringList& args = work[runs++ % work.size()];
        const qint64 least = rows + qint64(writes) * batch;
        QProcess process;
        startCli(process, args);
        QVERIFY(process.waitForStarted());
        do {
            try {
                const qint64 now = rows + qint64(writes) * batch;
                const store::Database db = store::Database::open(file);
                const qint64 counted = db.getSQLCount(store::totalCountQuery());
                QVERIFY(counted >= now && counted % batch == 0);
                QCOMPARE(nav::countDaysOfMonth(db, 2021, 3)[19] % batch, 0);
                QVERIFY(kept.getSQLCount(store::totalCountQuery()) >= now);
                ++reads;
            } catch (const store::Error& e) {
                QFAIL(qPrintable(e.message()));
            }
        } while (!process.waitForFinished(0));
        const QByteArray out = process.readAllStandardOutput();
        QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
                 qPrintable(args.join(' ') + QStringLiteral(": ") + process.readAllStandardError()));
        if (args[0] == QLatin1String("count")) {
            const qint64 counted = out.mid(7, out.indexOf(" points") - 7).toLongLong();
            QVERIFY2(counted >= least && counted % batch == 0, out.constData());
        }
    }
    stopWriter.dismiss();
    stop = true;
    writer.join();
    QVERIFY(!writerFailed);
    QVERIFY2(writes >= 10, qPrintable(QString::number(writes)));
    qInfo("%d runs and %d reads here while the writer wrote %d times", runs, reads, int(writes));
    QCOMPARE(runCli({QStringLiteral("count"), file}).out,
             QByteArray("Total: ") + QByteArray::number(rows + writes * batch) + " points\n");
}

QTEST_GUILESS_MAIN(TestRobustUntouched)
#include "test_robust_untouched.moc"

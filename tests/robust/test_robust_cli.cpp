// Broken and unusual track files through drovanta-tracks: every job answers
// with the documented exit status and a message that names the file and what
// is wrong, and a good file works right after.

#include "messages.h"
#include "digest.h"
#include "robust.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <sys/stat.h>
#include <unistd.h>

using namespace robust;
using testsupport::contents;
using testsupport::TrackFile;
using testsupport::utcStamp;

namespace {

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

// A new number for each file name of a data row.
int nextSerial()
{
    static int serial = 0;
    return ++serial;
}

QString describe(const Run& run)
{
    return QStringLiteral("status %1%2, stderr: %3")
        .arg(run.status)
        .arg(run.crashed ? QStringLiteral(" (crashed)") : QString())
        .arg(QString::fromUtf8(run.err.left(600)));
}

// The values the bad-value cases put into one column of one row.
QList<std::pair<const char*, QVariant>> badValues()
{
    return {{"NULL", QVariant()},
            {"empty text", QVariant(QString(""))},
            {"non-numeric text", QVariant(QStringLiteral("abc"))},
            {"BLOB", QVariant(QByteArray("\x00\x01\xff", 3))},
            {"huge integer", QVariant(std::numeric_limits<qint64>::max())}};
}

// One row per job, in the column jobName.
void addJobRows()
{
    QTest::addColumn<QString>("jobName");
    for (const Job& job : jobs())
        QTest::newRow(job.name) << job.name;
}

// A copy of source whose real path is longer than the system resolves
// (PATH_MAX), in a new folder under base. No path that long can be given to
// the system: the copy is made, and named, through a link to a deep folder.
// Its deepest folders can only be removed through that link: removeLater
// names the one to remove.
QString copyBeyondPathMax(const QString& source, const QString& base, QString& removeLater)
{
    QString folder = base + QStringLiteral("/deep");
    while (folder.size() < 3800)
        folder += QLatin1Char('/') + QString(199, QLatin1Char('d'));
    QDir().mkpath(folder);
    const QString link = base + QStringLiteral("/deep-link");
    QFile::link(folder, link);
    const QString beyond = link + QLatin1Char('/') + QString(199, QLatin1Char('e'));
    const QString inner = beyond + QLatin1Char('/') + QString(199, QLatin1Char('e'));
    QDir().mkpath(inner);
    const QString file = inner + QStringLiteral("/track.db");
    QFile::copy(source, file);
    removeLater = beyond;
    return file;
}

// A shell that runs the command with its standard output as redirect says.
QStringList shellRedirecting(const char* redirect)
{
    return {QStringLiteral("/bin/sh"), QStringLiteral("-c"),
            QStringLiteral("exec \"$0\" \"$@\" ") + QLatin1String(redirect)};
}

} // namespace

class TestRobustCli : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void wrongUsage_data();
    void wrongUsage();
    void unreadableFiles_data();
    void unreadableFiles();
    void missingColumn_data();
    void missingColumn();
    void badValue_data();
    void badValue();
    void stampsAsText_data();
    void stampsAsText();
    void idsAsText_data();
    void idsAsText();
    void damagedIndex_data();
    void damagedIndex();
    void idsWithGapsAndNegativeIds_data();
    void idsWithGapsAndNegativeIds();
    void stampsFarFromToday_data();
    void stampsFarFromToday();
    void newestRowsInTheWal_data();
    void newestRowsInTheWal();
    void folderTheUserCannotWrite_data();
    void folderTheUserCannotWrite();
    void fileReplacedWhileRead();
    void outputNeverPartOfTheTrackFile_data();
    void outputNeverPartOfTheTrackFile();
    void standardOutputUnwritable_data();
    void standardOutputUnwritable();
    void fileNameNotUtf8_data();
    void fileNameNotUtf8();
    void pathLength_data();
    void pathLength();

private:
    QString path(const QString& name) const { return dir_.filePath(name); }
    // Runs job over the good file: status 0 and the output of the good file.
    void checkGoodFileStillWorks(const Job& job);
    QByteArray goodOutput(const Job& job) const { return good_.value(QLatin1String(job.name)); }
    // The output of job over rows written as a file of their own.
    QByteArray outputOf(const Job& job, const QList<QVariantList>& rows,
                        const QString& schema = untypedSchema);

    QTemporaryDir dir_;
    QString goodPath_;
    QHash<QString, QByteArray> good_;
};

void TestRobustCli::initTestCase()
{
    QVERIFY2(QFile::exists(qEnvironmentVariable("DROVANTA_CLI")), "DROVANTA_CLI names no program");
    goodPath_ = path(QStringLiteral("good.db"));
    writeTrack(goodPath_, goodRows());
    for (const Job& job : jobs()) {
        const Run run = runCli(job.with(goodPath_));
        QVERIFY2(run.status == 0 && !run.crashed && !run.out.isEmpty(),
                 qPrintable(QLatin1String(job.name) + QStringLiteral(": ") + describe(run)));
        QVERIFY2(!holdsNonFinite(run.out), job.name);
        good_.insert(QLatin1String(job.name), run.out);
    }
    QCOMPARE(good_.value(QStringLiteral("count")), QByteArray("Total: 13 points\n"));
    QCOMPARE(
        good_.value(QStringLiteral("days")),
        QByteArray("15 March, points: 12\n16 March, points: 1\nTotal: 13 points in March 2021\n"));
}

void TestRobustCli::checkGoodFileStillWorks(const Job& job)
{
    const Run run = runCli(job.with(goodPath_));
    QVERIFY2(run.status == 0 && !run.crashed, qPrintable(describe(run)));
    QCOMPARE(run.out, goodOutput(job));
}

QByteArray TestRobustCli::outputOf(const Job& job, const QList<QVariantList>& rows,
                                   const QString& schema)
{
    static int serial = 0;
    const QString file = path(QStringLiteral("twin-%1.db").arg(++serial));
    writeTrack(file, rows, schema);
    const Run run = runCli(job.with(file));
    if (run.status != 0 || run.crashed)
        qWarning("the twin file failed: %s", qPrintable(describe(run)));
    return run.out;
}

void TestRobustCli::wrongUsage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    const QString file = QStringLiteral("FILE");
    QTest::newRow("no command") << QStringList{} << 2 << "Usage:";
    QTest::newRow("unknown command") << QStringList{"draw", file} << 2 << "Unknown command";
    QTest::newRow("count without a file") << QStringList{"count"} << 2 << "Usage:";
    QTest::newRow("days without a month") << QStringList{"days", file} << 2 << "Usage:";
    QTest::newRow("days, no month") << QStringList{"days", file, "2021-13"} << 2 << "2021-13";
    QTest::newRow("page without a range") << QStringList{"page", file} << 2 << "--day";
    QTest::newRow("page, day and range")
        << QStringList{"page",   file,         "--day", "2021-03-15",
                       "--from", "2021-03-15", "--to",  "2021-03-16"}
        << 2 << "--day";
    QTest::newRow("stats, no date")
        << QStringList{"stats", file, "--day", "15.03.2021"} << 2 << "15.03.2021";
    QTest::newRow("kml, from without to")
        << QStringList{"kml", file, "--from", "2021-03-15"} << 2 << "--to";
    QTest::newRow("kml, unknown option")
        << QStringList{"kml", file, "--day", "2021-03-15", "--zip"} << 2 << "zip";
    QTest::newRow("kml, no day") << QStringList{"kml", file, "--day", "2021-02-30"} << 2
                                 << "2021-02-30";
    QTest::newRow("stats, from after to")
        << QStringList{"stats", file, "--from", "2021-04-01", "--to", "2021-03-15"} << 2
        << "the start date is after the end date";
    QTest::newRow("days, a month with a sign")
        << QStringList{"days", file, "-2020-01"} << 2 << "\"-2020-01\" is not a month";
    QTest::newRow("kml, empty range") << QStringList{"kml", file, "--day", "2021-03-17"} << 1
                                      << testsupport::noTrack;
    QTest::newRow("page, empty range") << QStringList{"page", file, "--day", "2021-03-17"} << 1
                                       << testsupport::noTrack;
    QTest::newRow("stats, empty range")
        << QStringList{"stats", file, "--from", "2021-03-17", "--to", "2021-04-30"} << 1
        << testsupport::noTrack;
    QTest::newRow("kml into a missing folder")
        << QStringList{"kml", file, "--day", "2021-03-15", "-o", "/nonexistent/x.kml"} << 1
        << "/nonexistent/x.kml";
    QTest::newRow("page into a missing folder")
        << QStringList{"page", file, "--day", "2021-03-15", "-o", "/nonexistent/x.html"} << 1
        << "/nonexistent/x.html";
}

// Wrong arguments exit 2 with the usage, empty ranges and unwritable outputs
// exit 1, and neither touches the track file.
void TestRobustCli::wrongUsage()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, message);
    args.replaceInStrings(QRegularExpression(QStringLiteral("^FILE$")), goodPath_);
    const QDateTime modified = QFileInfo(goodPath_).lastModified();
    const Run run = runCli(args);
    QVERIFY2(!run.crashed && run.status == status, qPrintable(describe(run)));
    QVERIFY2(run.err.contains(message.toUtf8()), qPrintable(describe(run)));
    QVERIFY(run.out.isEmpty());
    QCOMPARE(QFileInfo(goodPath_).lastModified(), modified);
    QVERIFY(!QFileInfo::exists(QStringLiteral("/nonexistent")));
}

void TestRobustCli::unreadableFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("jobName");
    QTest::addColumn<QString>("reason");
    const QList<std::pair<const char*, const char*>> kinds{
        {"cut short in a page", "database disk image is malformed"},
        {"random bytes", "file is not a database"},
        {"random bytes after an SQLite header", "malformed"},
        {"no points table", "no such table: points"},
        {"missing path", "no such file"},
        {"a folder", "folder"},
        {"a FIFO", "is not a regular file"},
        {"a link to a device", "is not a regular file"},
        {"a link loop", "too many levels of symbolic links"},
        {"points a view", "points are a view"},
        {"points an endless view", "points are a view"},
        {"points a virtual table", "points are a virtual table"},
        {"a hot journal", "an interrupted write of another program left its journal"},
        {"a path too long for the system", "the path is too long"},
    };
    for (const auto& [kind, reason] : kinds) {
        for (const Job& job : jobs())
            QTest::addRow("%s, %s", kind, job.name) << kind << job.name << reason;
    }
}

void TestRobustCli::unreadableFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, jobName);
    QFETCH(QString, reason);
    const QString file = path(QStringLiteral("unreadable-%1.db").arg(QTest::currentDataTag()));
    QString removeLater;
    const auto removeDeep = qScopeGuard([&] {
        if (!removeLater.isEmpty())
            QDir(removeLater).removeRecursively();
    });
    if (kind == QLatin1String("cut short in a page")) {
        // Enough rows for many pages; the cut falls inside the table's pages.
        {
            TrackFile track(file);
            track.exec(QStringLiteral("PRAGMA page_size=4096"));
            track.exec(QStringLiteral("BEGIN"));
            for (int i = 1; i <= 3000; ++i)
                track.add(i, utcStamp(2021, 3, 15, 8) + i * 1000, 10, 50 + i * 0.00001, 10);
            track.exec(QStringLiteral("COMMIT"));
        }
        QFile whole(file);
        QVERIFY(whole.size() > 20 * 4096);
        QVERIFY(whole.resize(whole.size() / 4096 / 2 * 4096 + 2048));
    } else if (kind == QLatin1String("random bytes")) {
        writeBytes(file, randomBytes(8192, 1));
    } else if (kind == QLatin1String("random bytes after an SQLite header")) {
        // A header that claims 4096-byte pages, then noise.
        QByteArray bytes = randomBytes(4 * 4096, 2);
        bytes.replace(0, 16, QByteArray("SQLite format 3\0", 16));
        bytes[16] = 0x10;
        bytes[17] = 0x00;
        writeBytes(file, bytes);
    } else if (kind == QLatin1String("no points table")) {
        TrackFile track(
            file, QStringLiteral("CREATE TABLE fixes (id INTEGER PRIMARY KEY, stamp INTEGER)"));
    } else if (kind == QLatin1String("a folder")) {
        QVERIFY(QDir().mkpath(file));
    } else if (kind == QLatin1String("a FIFO")) {
        // Opening it would wait for a writer forever.
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0644), 0);
    } else if (kind == QLatin1String("a link to a device")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), file));
    } else if (kind == QLatin1String("a link loop")) {
        QVERIFY(QFile::link(file + QStringLiteral(".other"), file));
        QVERIFY(QFile::link(file, file + QStringLiteral(".other")));
    } else if (kind.startsWith(QLatin1String("points a"))) {
        const QString points =
            kind == QLatin1String("points a view")
                ? QStringLiteral("CREATE VIEW points AS SELECT * FROM fixes")
            : kind == QLatin1String("points an endless view")
                ? QStringLiteral("CREATE VIEW points AS WITH RECURSIVE r(id, battery, stamp, "
                                 "speedMS, latitude, longitude, altitude) AS (SELECT 1, 80, 0, 1, "
                                 "50, 10, 100 UNION ALL SELECT id + 1, battery, stamp, speedMS, "
                                 "latitude, longitude, altitude FROM r) SELECT * FROM r")
                : QStringLiteral("CREATE VIRTUAL TABLE points USING rtree(id, minX, maxX)");
        TrackFile track(file, QString(untypedSchema).replace(QStringLiteral("points"),
                                                             QStringLiteral("fixes")));
        track.exec(points);
    } else if (kind == QLatin1String("a hot journal")) {
        writeWithHotJournal(file);
    } else if (kind == QLatin1String("a path too long for the system")) {
        const QString deep = copyBeyondPathMax(
            goodPath_, path(QStringLiteral("beyond-%1").arg(nextSerial())), removeLater);
        QVERIFY(QFile::exists(deep));
        QVERIFY(QFile::link(deep, file));
    }
    QHash<QString, QByteArray> before;
    for (const QString& name : {file, file + QStringLiteral("-journal")}) {
        if (QFileInfo(name).isFile())
            before.insert(name, contents(name));
    }

    const Job& job = robust::job(jobName);
    const Run run = runCli(job.with(file));
    QVERIFY2(!run.crashed && run.status == 1, qPrintable(describe(run)));
    QVERIFY2(run.err.contains(file.toUtf8()), qPrintable(describe(run)));
    // The random header case fails in one of SQLite's ways of saying so.
    const bool named =
        run.err.contains(reason.toUtf8())
        || (kind.contains(QLatin1String("header")) && run.err.contains("file is not a database"));
    QVERIFY2(named, qPrintable(describe(run)));
    QVERIFY(run.out.isEmpty());

    if (kind == QLatin1String("missing path"))
        QVERIFY2(!QFileInfo::exists(file), "a missing track file was created");
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QVERIFY2(contents(it.key()) == it.value(), qPrintable(it.key() + " was changed"));
    checkGoodFileStillWorks(job);
}

void TestRobustCli::missingColumn_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("jobName");
    for (const QString& column : trackColumns) {
        for (const Job& job : jobs())
            QTest::addRow("no %s, %s", qPrintable(column), job.name) << column << job.name;
    }
}

void TestRobustCli::missingColumn()
{
    QFETCH(QString, column);
    QFETCH(QString, jobName);
    const Job& job = robust::job(jobName);
    const QString file =
        path(QStringLiteral("no-%1-%2.db").arg(column, QString(jobName).replace(' ', '-')));
    QStringList columns = trackColumns;
    const qsizetype dropped = columns.indexOf(column);
    columns.removeAt(dropped);
    QList<QVariantList> rows = goodRows();
    for (QVariantList& row : rows)
        row.removeAt(dropped);
    writeTrack(file, rows, QStringLiteral("CREATE TABLE points (%1)").arg(columns.join(", ")),
               columns);

    const Run run = runCli(job.with(file));
    QVERIFY2(!run.crashed, qPrintable(describe(run)));
    if (job.needs.contains(column)) {
        QVERIFY2(run.status == 1, qPrintable(describe(run)));
        QVERIFY2(run.err.contains(file.toUtf8()) && run.err.contains(column.toUtf8()),
                 qPrintable(describe(run)));
        QVERIFY(run.out.isEmpty());
    } else {
        // A column the job does not use changes nothing of its output.
        QVERIFY2(run.status == 0, qPrintable(describe(run)));
        QCOMPARE(run.out, goodOutput(job));
    }
    checkGoodFileStillWorks(job);
}

void TestRobustCli::badValue_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("jobName");
    for (const QString& column : trackColumns) {
        for (const auto& [name, value] : badValues()) {
            for (const Job& job : jobs())
                QTest::addRow("%s %s, %s", qPrintable(column), name, job.name)
                    << column << value << job.name;
        }
    }
}

void TestRobustCli::badValue()
{
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(QString, jobName);
    const Job& job = robust::job(jobName);
    const QString file =
        path(QStringLiteral("bad-%1.db").arg(QTest::currentDataTag()).replace(' ', '-'));
    QList<QVariantList> rows = goodRows();
    const qsizetype at = spoiledId - 1;
    rows[at][trackColumns.indexOf(column)] = value;
    writeTrack(file, rows);

    const Run run = runCli(job.with(file));
    QVERIFY2(!run.crashed, qPrintable(describe(run)));
    const bool number = value.typeId() == QMetaType::LongLong;
    if (job.converts.contains(column) && !number) {
        QVERIFY2(run.status == 1, qPrintable(describe(run)));
        QVERIFY2(run.err.contains(file.toUtf8()) && run.err.contains("id 7")
                     && run.err.contains('"' + column.toUtf8() + '"'),
                 qPrintable(describe(run)));
        QVERIFY(run.out.isEmpty());
    } else {
        QVERIFY2(run.status == 0, qPrintable(describe(run)));
        QVERIFY2(!holdsNonFinite(run.out), run.out.left(2000).constData());
        if (job.converts.contains(column)) {
            // A huge but finite number is drawn or written as it is.
        } else if (column == QLatin1String("stamp") && jobName != QLatin1String("count")) {
            // A stamp that is no number of this range leaves its row out of it.
            QList<QVariantList> without = goodRows();
            without.removeAt(at);
            QCOMPARE(run.out, outputOf(job, without));
        } else if (column == QLatin1String("id") && job.needs.contains(column)) {
            // The row moves in id order: the same row set, another order.
            QList<QVariantList> moved = goodRows();
            QVariantList row = moved.takeAt(at);
            const bool first = value.isNull(); // NULL sorts before every number
            row[0] = first ? -1 : 100;
            first ? moved.prepend(row) : moved.append(row);
            QCOMPARE(run.out, outputOf(job, moved));
        } else {
            QCOMPARE(run.out, goodOutput(job));
        }
    }
    checkGoodFileStillWorks(job);
}

void TestRobustCli::stampsAsText_data()
{
    QTest::addColumn<QString>("stampType");
    QTest::addColumn<QString>("jobName");
    for (const Job& job : jobs()) {
        QTest::addRow("TEXT column, %s", job.name) << "TEXT" << job.name;
        QTest::addRow("untyped column, %s", job.name) << "" << job.name;
    }
}

// Stamps written as decimal text, in a column whose type keeps them text:
// they are compared as the numbers they read as, so the file lists, draws
// and exports its days as if they were integers.
void TestRobustCli::stampsAsText()
{
    QFETCH(QString, stampType);
    QFETCH(QString, jobName);
    const Job& job = robust::job(jobName);
    const QString file = path(QStringLiteral("text-stamps-%1.db").arg(nextSerial()));
    QList<QVariantList> rows = goodRows();
    for (QVariantList& row : rows)
        row[2] = QString::number(row[2].toLongLong());
    writeTrack(
        file, rows,
        QStringLiteral("CREATE TABLE points (id INTEGER PRIMARY KEY, battery, stamp %1, speedMS, "
                       "latitude, longitude, altitude)")
            .arg(stampType));
    const Run run = runCli(job.with(file));
    QVERIFY2(run.status == 0 && !run.crashed, qPrintable(describe(run)));
    QCOMPARE(run.out, goodOutput(job));
}

void TestRobustCli::idsAsText_data()
{
    QTest::addColumn<QString>("idType");
    QTest::addColumn<QString>("jobName");
    for (const Job& job : jobs()) {
        QTest::addRow("TEXT column, %s", job.name) << "TEXT" << job.name;
        QTest::addRow("untyped column, %s", job.name) << "" << job.name;
    }
}

// Ids written as decimal text, in a column whose type keeps them text:
// rows are joined in the order of the numbers they read as ("9" before
// "10"), not as text, so the track is the one of the same integer ids.
void TestRobustCli::idsAsText()
{
    QFETCH(QString, idType);
    QFETCH(QString, jobName);
    const Job& job = robust::job(jobName);
    const QString file = path(QStringLiteral("text-ids-%1.db").arg(nextSerial()));
    QList<QVariantList> rows = goodRows();
    for (QVariantList& row : rows)
        row[0] = QString::number(row[0].toLongLong());
    writeTrack(file, rows,
               QStringLiteral("CREATE TABLE points (id %1, battery, stamp, speedMS, latitude, "
                              "longitude, altitude)")
                   .arg(idType));
    const Run run = runCli(job.with(file));
    QVERIFY2(run.status == 0 && !run.crashed, qPrintable(describe(run)));
    QCOMPARE(run.out, goodOutput(job));
}

void TestRobustCli::damagedIndex_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("columns"); // of the index
    QTest::addColumn<QString>("listed");  // the rows it still lists
    QTest::addColumn<QString>("jobName");
    const QString typed = QString::fromLatin1(testsupport::pointsSchema);
    const struct {
        const char* name;
        QString schema;
        const char* columns;
        const char* listed;
    } cases[] = {
        {"an index on stamp that lists no row", untypedSchema, "stamp", "0"},
        {"an index on stamp that lists every other row, typed columns", typed, "stamp",
         "id % 2 = 0"},
        {"an index on id that lists no row", untypedSchema, "id", "0"},
    };
    for (const auto& c : cases) {
        for (const Job& job : jobs())
            QTest::addRow("%s, %s", c.name, job.name)
                << c.schema << c.columns << c.listed << job.name;
    }
}

// An index that another program left damaged, no longer listing every row
// of the table: SQLite would count, list and read through it and silently
// miss rows. Every job reads the table itself and answers as over the same
// rows without the index.
void TestRobustCli::damagedIndex()
{
    QFETCH(QString, schema);
    QFETCH(QString, columns);
    QFETCH(QString, listed);
    QFETCH(QString, jobName);
    const Job& job = robust::job(jobName);
    const QString file = path(QStringLiteral("damaged-index-%1.db").arg(nextSerial()));
    writeWithDamagedIndex(file, goodRows(), schema, columns, listed);
    const QByteArray before = contents(file);
    const Run run = runCli(job.with(file));
    QVERIFY2(run.status == 0 && !run.crashed, qPrintable(describe(run)));
    QCOMPARE(run.out, outputOf(job, goodRows(), schema));
    QVERIFY(contents(file) == before);
}

void TestRobustCli::idsWithGapsAndNegativeIds_data()
{
    addJobRows();
}

// Rows are joined in id order, whatever the ids are: gaps and negative ids
// give the same documents as the ids 1, 2, 3...
void TestRobustCli::idsWithGapsAndNegativeIds()
{
    QFETCH(QString, jobName);
    const Job& job = robust::job(jobName);
    const QString file = path(QStringLiteral("ids-%1.db").arg(nextSerial()));
    const qint64 ids[] = {-9000000000, -20, -19, -1, 0, 5, 6, 90, 91, 1000, 1002, 1003, 4000000000};
    QList<QVariantList> rows = goodRows();
    // Written in another order than their ids, with INTEGER PRIMARY KEY ids.
    QList<QVariantList> shuffled;
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
        rows[i][0] = ids[i];
        shuffled << rows[i];
    }
    writeTrack(file, shuffled,
               QStringLiteral(
                   "CREATE TABLE points (id INTEGER PRIMARY KEY, battery INTEGER, stamp INTEGER, "
                   "speedMS REAL, latitude REAL, longitude REAL, altitude REAL)"));
    const Run run = runCli(job.with(file));
    QVERIFY2(run.status == 0 && !run.crashed, qPrintable(describe(run)));
    QCOMPARE(run.out, goodOutput(job));
}

void TestRobustCli::stampsFarFromToday_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("jobName");
    for (const QDate day : {QDate(1969, 12, 15), QDate(1901, 5, 15), QDate(2100, 12, 15),
                            QDate(2101, 1, 15), QDate(2255, 6, 15)}) {
        for (const Job& job : jobs())
            QTest::addRow("%s, %s", qPrintable(day.toString(Qt::ISODate)), job.name)
                << day << job.name;
    }
}

// The same fixes moved to a day before 1970 or after 2100 give the same
// documents on that day, and the month lists them.
void TestRobustCli::stampsFarFromToday()
{
    QFETCH(QDate, day);
    QFETCH(QString, jobName);
    const Job& job = robust::job(jobName);
    const QString file = path(QStringLiteral("era-%1.db").arg(nextSerial()));
    const qint64 shift = utcStamp(day.year(), day.month(), day.day()) - utcStamp(2021, 3, 15);
    QList<QVariantList> rows = goodRows();
    for (QVariantList& row : rows)
        row[2] = row[2].toLongLong() + shift;
    writeTrack(file, rows);

    QStringList args = job.with(file);
    args.replaceInStrings(QStringLiteral("2021-03-15"), day.toString(Qt::ISODate));
    args.replaceInStrings(QStringLiteral("2021-03"), day.toString(QStringLiteral("yyyy-MM")));
    const Run run = runCli(args);
    QVERIFY2(run.status == 0 && !run.crashed, qPrintable(describe(run)));
    QByteArray expected = goodOutput(job);
    if (jobName == QLatin1String("days")) {
        const QByteArray month = QLocale::c().monthName(day.month()).toUtf8();
        expected.replace("March 2021", month + ' ' + QByteArray::number(day.year()));
        expected.replace("March", month);
    }
    QCOMPARE(run.out, expected);
}

void TestRobustCli::newestRowsInTheWal_data()
{
    QTest::addColumn<QString>("through");
    QTest::addColumn<QString>("jobName");
    for (const char* through : {"its path", "a link beside it", "a link in another folder"}) {
        for (const Job& job : jobs())
            QTest::addRow("%s, %s", through, job.name) << through << job.name;
    }
}

// A file copied while the phone app was writing: its newest rows are still in
// the -wal file beside it. They count, list, draw and export like the others,
// also when the file is named by a link: the -wal is beside the real file.
void TestRobustCli::newestRowsInTheWal()
{
    QFETCH(QString, through);
    QFETCH(QString, jobName);
    const Job& job = robust::job(jobName);
    const int serial = nextSerial();
    const QString file = path(QStringLiteral("wal-copy-%1.db").arg(serial));
    writeWithRowsInTheWal(file, goodRows(), 5);
    QString named = file;
    if (through != QLatin1String("its path")) {
        const QString folder =
            through == QLatin1String("a link beside it") ? dir_.path() : path("links");
        QVERIFY(QDir().mkpath(folder));
        named = folder + QStringLiteral("/link-%1.db").arg(serial);
        QVERIFY(QFile::link(file, named));
    }
    const Run run = runCli(job.with(named));
    QVERIFY2(run.status == 0 && !run.crashed, qPrintable(describe(run)));
    QCOMPARE(run.out, goodOutput(job));
}

void TestRobustCli::folderTheUserCannotWrite_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("jobName");
    for (const char* layout : {"rollback journal", "WAL with -wal and -shm", "WAL, nothing pending",
                               "WAL with -wal, no -shm", "a file the user may not read",
                               "a folder the user may not enter", "a -wal the user may not read"}) {
        for (const Job& job : jobs())
            QTest::addRow("%s, %s", layout, job.name) << layout << job.name;
    }
}

// A track file on a medium or in a folder the user may only read. Root
// writes anywhere, so as root the command runs as the user "nobody".
void TestRobustCli::folderTheUserCannotWrite()
{
    QFETCH(QString, layout);
    QFETCH(QString, jobName);
    QString user;
    if (geteuid() == 0) {
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            QSKIP("Running as root without setpriv: permissions do not bite for root.");
        user = QStringLiteral("65534");
        if (runCli({QStringLiteral("--help")}, user).status != 0)
            QSKIP("The user nobody cannot run drovanta-tracks from this build folder.");
    }
    const Job& job = robust::job(jobName);
    QTemporaryDir base;
    QVERIFY(QFile::setPermissions(
        base.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                         | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup));
    const QString folder = base.filePath(QStringLiteral("readonly"));
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/track.db");
    const QString source = base.filePath(QStringLiteral("source.db"));
    {
        TrackFile track(source, untypedSchema);
        if (layout != QLatin1String("rollback journal")) {
            track.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            track.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
        }
        const QList<QVariantList> rows = goodRows();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (i == 5 && layout != QLatin1String("WAL, nothing pending"))
                track.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            track.insert(trackColumns.join(", "), rows[i]);
        }
        if (layout == QLatin1String("WAL, nothing pending"))
            track.close(); // the last connection checkpoints and removes -wal and -shm
        QVERIFY(QFile::copy(source, file));
        for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            if (suffix == QLatin1String("-shm") && layout.contains(QLatin1String("no -shm")))
                continue;
            if (QFile::exists(source + suffix))
                QVERIFY(QFile::copy(source + suffix, file + suffix));
        }
    }
    const QStringList before = QDir(folder).entryList(QDir::Files);
    const bool unreadable = layout == QLatin1String("a file the user may not read");
    const bool closed = layout == QLatin1String("a folder the user may not enter");
    const bool walUnreadable = layout == QLatin1String("a -wal the user may not read");
    // The -wal as the message names it: beside the real file.
    const QByteArray wal = QFile::encodeName(QFileInfo(file).canonicalFilePath() + "-wal");
    if (unreadable)
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
    if (walUnreadable)
        QVERIFY(QFile::setPermissions(file + QStringLiteral("-wal"), QFile::WriteOwner));
    QVERIFY(QFile::setPermissions(folder, closed ? QFile::ReadOwner | QFile::ExeOwner
                                                 : QFile::ReadOwner | QFile::ExeOwner
                                                       | QFile::ReadOther | QFile::ExeOther
                                                       | QFile::ReadGroup | QFile::ExeGroup));
    const Run run = runCli(job.with(file), user);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY2(!run.crashed, qPrintable(describe(run)));
    QCOMPARE(QDir(folder).entryList(QDir::Files), before);

    if (unreadable || closed) {
        // The system's reason, not "no such file".
        QVERIFY2(run.status == 1 && run.err.contains(file.toUtf8())
                     && run.err.contains("permission denied"),
                 qPrintable(describe(run)));
        return;
    }
    if (walUnreadable) {
        // The -wal that cannot be read is named, with the system's reason.
        QVERIFY2(run.status == 1 && run.err.contains(file.toUtf8()) && run.err.contains(wal)
                     && run.err.contains("permission denied"),
                 qPrintable(describe(run)));
        return;
    }

    if (layout == QLatin1String("WAL with -wal, no -shm")) {
        // The newest rows cannot be read without the index SQLite keeps
        // beside the file; reading without them would silently drop them.
        QVERIFY2(run.status == 1 && run.err.contains(file.toUtf8()), qPrintable(describe(run)));
        return;
    }
    QVERIFY2(run.status == 0, qPrintable(describe(run)));
    QCOMPARE(run.out, goodOutput(job));
}

// A file renamed over, or deleted, while drovanta-tracks reads it: the job
// either reads one whole file (the one it opened) or fails with a message
// naming it, never a mix or a crash.
void TestRobustCli::fileReplacedWhileRead()
{
    const QString file = path(QStringLiteral("replaced.db"));
    const QString other = path(QStringLiteral("replacement.db"));
    const auto writeYear = [](const QString& where, double latitude) {
        TrackFile track(where);
        track.exec(QStringLiteral("PRAGMA synchronous=OFF"));
        track.exec(QStringLiteral("BEGIN"));
        for (int i = 1; i <= 100000; ++i)
            track.add(i, utcStamp(2021, 3, 15) + i * 800, 10, latitude + (i % 1000) * 0.00001, 10);
        track.exec(QStringLiteral("COMMIT"));
    };
    writeYear(other, 40);
    writeYear(file, 50);
    const Job& kml = job(QStringLiteral("kml"));
    const QByteArray oldDocument = runCli(kml.with(file)).out;
    QVERIFY(QFile::copy(other, file + QStringLiteral(".new")));
    const QByteArray newDocument = runCli(kml.with(other)).out;
    QVERIFY(!oldDocument.isEmpty() && oldDocument != newDocument);

    for (const bool remove : {false, true}) {
        QProcess process;
        process.start(qEnvironmentVariable("DROVANTA_CLI"), kml.with(file));
        QVERIFY(process.waitForStarted());
        QTest::qWait(30);
        if (remove)
            QVERIFY(QFile::remove(file));
        else
            QVERIFY(::rename(QFile::encodeName(file + QStringLiteral(".new")).constData(),
                             QFile::encodeName(file).constData())
                    == 0);
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        const QByteArray out = process.readAllStandardOutput();
        const QByteArray err = process.readAllStandardError();
        if (process.exitCode() == 0)
            QVERIFY2(out == oldDocument || out == newDocument, "the document mixes two files");
        else
            QVERIFY2(process.exitCode() == 1 && err.contains(file.toUtf8()), err.constData());
    }
    checkGoodFileStillWorks(kml);
}

void TestRobustCli::outputNeverPartOfTheTrackFile_data()
{
    QTest::addColumn<QString>("track"); // how the job names the track file
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("jobName");
    // In the folder "parts": 2021.db with rows in its -wal, "link.db" to it,
    // and the folder "elsewhere" with "folder", a link to "parts".
    const QList<std::array<const char*, 3>> cases{
        {"the file through ./", "parts/2021.db", "parts/./2021.db"},
        {"the file through a link", "parts/2021.db", "parts/link.db"},
        {"the file, named by a link", "parts/link.db", "parts/2021.db"},
        {"the -wal", "parts/2021.db", "parts/2021.db-wal"},
        {"the -wal through a folder link", "parts/2021.db", "elsewhere/folder/2021.db-wal"},
        {"the -wal through a hard link", "parts/2021.db", "elsewhere/hard-link.kml"},
        {"the -wal of the file a link names", "parts/link.db", "parts/2021.db-wal"},
        {"the -shm, not there yet", "parts/2021.db", "parts/2021.db-shm"},
        {"the -journal, not there", "parts/2021.db", "parts/2021.db-journal"},
        {"a link to the -journal", "parts/2021.db", "elsewhere/journal-link.kml"},
    };
    for (const auto& [name, track, target] : cases) {
        for (const char* job : {"kml", "page"})
            QTest::addRow("%s, %s", name, job) << track << target << job;
    }
}

// -o never replaces the track file nor a file SQLite keeps beside it, by
// whatever path or link it is named: exit status 2, and every row stays.
void TestRobustCli::outputNeverPartOfTheTrackFile()
{
    QFETCH(QString, track);
    QFETCH(QString, target);
    QFETCH(QString, jobName);
    QTemporaryDir place;
    const auto at = [&](const QString& name) { return place.filePath(name); };
    QVERIFY(QDir().mkpath(at("parts")) && QDir().mkpath(at("elsewhere")));
    const QString file = at("parts/2021.db");
    writeWithRowsInTheWal(file, goodRows(), 5);
    QFile::remove(file + QStringLiteral(".source"));
    QFile::remove(file + QStringLiteral(".source-wal"));
    QFile::remove(file + QStringLiteral(".source-shm"));
    QVERIFY(QFile::link(file, at("parts/link.db")));
    QVERIFY(QFile::link(at("parts"), at("elsewhere/folder")));
    QCOMPARE(::link(QFile::encodeName(file + "-wal").constData(),
                    QFile::encodeName(at("elsewhere/hard-link.kml")).constData()),
             0);
    QVERIFY(QFile::link(file + QStringLiteral("-journal"), at("elsewhere/journal-link.kml")));
    const QByteArray fileBefore = contents(file);
    const QByteArray walBefore = contents(file + QStringLiteral("-wal"));

    QStringList args = job(jobName).with(at(track));
    args << QStringLiteral("-o") << at(target);
    const Run run = runCli(args);
    QVERIFY2(!run.crashed && run.status == 2, qPrintable(describe(run)));
    QVERIFY2(run.err.contains(at(target).toUtf8()) && run.err.contains("never written"),
             qPrintable(describe(run)));
    QCOMPARE(contents(file), fileBefore);
    QCOMPARE(contents(file + QStringLiteral("-wal")), walBefore);
    QVERIFY(!QFile::exists(file + QStringLiteral("-journal")));
    QCOMPARE(runCli({QStringLiteral("count"), file}).out, QByteArray("Total: 13 points\n"));
}

void TestRobustCli::standardOutputUnwritable_data()
{
    QTest::addColumn<QString>("redirect");
    QTest::addColumn<QStringList>("args");
    QList<std::pair<const char*, QStringList>> all;
    for (const Job& job : jobs())
        all.append({job.name, job.args});
    all.append({"demo", {"demo", "DEMO", "--fixes", "10", "--end", "2021-03-15"}});
    all.append({"help", {"count", "--help"}});
    for (const char* redirect : {">/dev/full", ">&-"}) {
        for (const auto& [name, args] : all)
            QTest::addRow("%s, %s", redirect, name) << redirect << args;
    }
}

// Output that cannot be written (a full disk, a closed standard output) is a
// failure, told as such, whatever the job.
void TestRobustCli::standardOutputUnwritable()
{
    QFETCH(QString, redirect);
    QFETCH(QStringList, args);
    args.replaceInStrings(QRegularExpression(QStringLiteral("^FILE$")), goodPath_);
    args.replaceInStrings(QRegularExpression(QStringLiteral("^DEMO$")),
                          path(QStringLiteral("demo-%1.db").arg(nextSerial())));
    const Run run = runCli(args, {}, shellRedirecting(qPrintable(redirect)));
    QVERIFY2(!run.crashed && run.status == 1, qPrintable(describe(run)));
    QVERIFY2(run.err.contains("Cannot write to standard output."), qPrintable(describe(run)));
}

void TestRobustCli::fileNameNotUtf8_data()
{
    addJobRows();
}

// A file name whose bytes are not UTF-8 (Latin-1 "é" here) names that file,
// and a message about it shows the name's own bytes.
void TestRobustCli::fileNameNotUtf8()
{
    QFETCH(QString, jobName);
    const QByteArray folder = QFile::encodeName(dir_.path());
    const QByteArray name = folder + "/caf\xe9-" + QByteArray::number(nextSerial()) + ".db";
    QCOMPARE(::link(QFile::encodeName(goodPath_).constData(), name.constData()), 0);
    // QTemporaryDir cannot remove names that are not UTF-8.
    auto remove = qScopeGuard([&] { ::unlink(name.constData()); });
    // The shell turns the escapes back into the bytes.
    QByteArray escaped;
    for (const char c : name)
        escaped += QByteArray("\\") + QByteArray::number(uchar(c), 8).rightJustified(4, '0');
    const QStringList wrapper{
        QStringLiteral("/bin/sh"), QStringLiteral("-c"),
        QStringLiteral("f=$(printf '%b' \"$1\"); cli=$2; shift 2; for a; do shift; "
                       "if [ \"$a\" = FILE ]; then set -- \"$@\" \"$f\"; "
                       "else set -- \"$@\" \"$a\"; fi; done; exec \"$cli\" \"$@\""),
        QStringLiteral("sh"), QString::fromLatin1(escaped)};
    const Job& job = robust::job(jobName);
    const Run run = runCli(job.args, {}, wrapper);
    QVERIFY2(run.status == 0 && !run.crashed, qPrintable(describe(run)));
    QCOMPARE(run.out, goodOutput(job));

    remove.dismiss();
    QVERIFY(::unlink(name.constData()) == 0);
    const Run missing = runCli(job.args, {}, wrapper);
    QVERIFY2(missing.status == 1, qPrintable(describe(missing)));
    QVERIFY2(missing.err.contains('"' + name + "\": no such file"), missing.err.constData());
}

void TestRobustCli::pathLength_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("pending"); // rows in a -wal beside the file
    QTest::newRow("the longest SQLite opens by its path") << 504 << false;
    QTest::newRow("one byte longer") << 505 << false;
    QTest::newRow("4,000 bytes") << 4000 << false;
    QTest::newRow("4,000 bytes, newest rows in the -wal") << 4000 << true;
    QTest::newRow("the longest the system takes") << 4095 << false;
}

// A path longer than SQLite takes (its limit less the "-journal" it adds)
// opens all the same, up to the longest the system takes, and so does the
// -wal beside it; nothing else is written beside the file.
void TestRobustCli::pathLength()
{
    QFETCH(int, length);
    QFETCH(bool, pending);
    QTemporaryDir place;
    QString source = goodPath_;
    if (pending) {
        source = place.filePath(QStringLiteral("wal.db"));
        writeWithRowsInTheWal(source, goodRows(), 5);
    }
    // Measured on the real path, which is what SQLite is given.
    const QString file =
        copyWithPathLength(source, QFileInfo(place.path()).canonicalFilePath(), length);
    QCOMPARE(file.size(), length);
    if (pending)
        QVERIFY(QFile::copy(source + QStringLiteral("-wal"), file + QStringLiteral("-wal")));
    const QByteArray before = contents(file);
    const Run run = runCli({QStringLiteral("count"), file});
    QVERIFY2(run.status == 0, qPrintable(describe(run)));
    QCOMPARE(run.out, goodOutput(job(QStringLiteral("count"))));
    QVERIFY(contents(file) == before);
    // Beside a WAL-mode file, SQLite keeps its -shm, as at any path; nothing
    // else is new.
    const QString name = QFileInfo(file).fileName();
    QStringList beside = QDir(QFileInfo(file).path()).entryList(QDir::Files, QDir::Name);
    if (pending)
        beside.removeOne(name + QStringLiteral("-shm"));
    QStringList expected{name};
    if (pending)
        expected << name + QStringLiteral("-wal");
    QCOMPARE(beside, expected);
}

QTEST_GUILESS_MAIN(TestRobustCli)
#include "test_robust_cli.moc"

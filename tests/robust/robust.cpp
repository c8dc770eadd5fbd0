#include "robust.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <sqlite3.h>

#include <stdexcept>

namespace robust {

// Ids run from 1 without gaps, so id n is at index n - 1. For i = 7 the row has speed 17.0,
// latitude 50.0007 and longitude 9.99965, one second after row 6. Row 13 lies on the next day, so
// a job for 2021-03-15 has a row to leave out.
QList<QVariantList> goodRows()
{
    QList<QVariantList> rows;
    for (int i = 1; i <= 12; ++i)
        rows << QVariantList{
            qint64(i), qint64(80),        testsupport::utcStamp(2021, 3, 15, 8, 0, i),
            10.0 + i,  50.0 + i * 0.0001, 10.0 - i * 0.00005,
            150.0 + i};
    rows << QVariantList{qint64(13), qint64(79), testsupport::utcStamp(2021, 3, 16, 9), 5.0, 50.1,
                         10.1,       160.0};
    return rows;
}

void writeTrack(const QString& path, const QList<QVariantList>& rows, const QString& schema,
                const QStringList& columns)
{
    testsupport::TrackFile track(path, schema);
    // One transaction, no syncing: fixtures need no durability.
    track.exec(QStringLiteral("PRAGMA synchronous=OFF"));
    track.exec(QStringLiteral("BEGIN"));
    for (const QVariantList& row : rows)
        track.insert(columns.join(QStringLiteral(", ")), row);
    // Must come before track goes out of scope: SQLite rolls back a transaction still open when
    // its connection closes.
    track.exec(QStringLiteral("COMMIT"));
}

void writeWithHotJournal(const QString& file)
{
    const QString source = file + QStringLiteral(".source");
    writeTrack(source, goodRows());
    testsupport::TrackFile writer = testsupport::TrackFile::existing(source);
    // With so few cached pages, the insert below has to spill changed pages into the database file
    // before any commit. Without the spill the file would be unchanged and its journal not hot.
    writer.exec(QStringLiteral("PRAGMA cache_size=10"));
    writer.exec(QStringLiteral("BEGIN"));
    // Adds 4901 rows with ids 100 to 5000, clear of the ids 1 to 13 already there.
    writer.exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
        "INSERT INTO points (id, stamp, latitude, longitude) SELECT i, 0, 50, 10 FROM n"));
    if (!QFile::exists(source + QStringLiteral("-journal")))
        throw std::runtime_error("the write left no journal");
    // Both copies are taken inside the open transaction, because the rollback below restores the
    // source and ends its journal. QFile::copy() does not overwrite, so an existing target also
    // throws.
    if (!QFile::copy(source, file)
        || !QFile::copy(source + QStringLiteral("-journal"), file + QStringLiteral("-journal")))
        throw std::runtime_error("cannot copy the fixture");
    writer.exec(QStringLiteral("ROLLBACK"));
}

void writeWithRowsInTheWal(const QString& file, const QList<QVariantList>& rows,
                           qsizetype firstPending)
{
    const QString source = file + QStringLiteral(".source");
    testsupport::TrackFile track(source, untypedSchema);
    track.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    // Without this, SQLite could checkpoint by itself and move pending rows into the main file.
    track.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Moves the rows so far into the main file and empties the -wal. With 13 rows and
        // firstPending 5, indexes 0 to 4 end up in the file and 5 to 12 in the -wal. If
        // firstPending is no index of rows, no checkpoint runs and all rows stay pending.
        if (i == firstPending)
            track.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        track.insert(trackColumns.join(", "), rows[i]);
    }
    // Copied while track is open, since closing the last connection would checkpoint and delete
    // the -wal. An empty -wal would mean that nothing is pending.
    if (!QFile::copy(source, file)
        || !QFile::copy(source + QStringLiteral("-wal"), file + QStringLiteral("-wal"))
        || QFile(file + QStringLiteral("-wal")).size() == 0)
        throw std::runtime_error("cannot copy the fixture");
}

void writeWithDamagedIndex(const QString& file, const QList<QVariantList>& rows,
                           const QString& schema, const QString& columns, const QString& listed)
{
    writeTrack(file, rows, schema);
    {
        // The inner scope closes this connection before the check, which then reads the altered
        // schema from the file afresh.
        testsupport::TrackFile track = testsupport::TrackFile::existing(file);
        const QString whole = QStringLiteral("CREATE INDEX damaged ON points (%1)").arg(columns);
        track.exec(whole + QStringLiteral(" WHERE ") + listed);
        track.exec(QStringLiteral("PRAGMA writable_schema=ON"));
        // Only the schema text changes; the index keeps the entries chosen by listed. The text is
        // placed between single quotes, so columns must not contain one.
        track.exec(QStringLiteral("UPDATE sqlite_master SET sql = '%1' WHERE name = 'damaged'")
                       .arg(whole));
        track.exec(QStringLiteral("PRAGMA writable_schema=OFF"));
    }
    // The fixture is only one when SQLite sees rows missing from the index.
    sqlite3* db = nullptr;
    QByteArray verdict;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        // Only the first row of the result is read. If opening or preparing fails, verdict stays
        // empty and the function throws below.
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK
            && sqlite3_step(stmt) == SQLITE_ROW)
            verdict = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    if (!verdict.contains("missing from index damaged"))
        throw std::runtime_error("the index of the fixture is not damaged: " + verdict.toStdString());
}

QString copyWithPathLength(const QString& source, const QString& base, int length)
{
    QString folder = base;
    // Stops once the remainder fits in one file name of at most 199 characters. With a base of 6
    // characters and length 504, the folder grows to 206, then 406, and the name gets 504 - 406 -
    // 1 = 97. Sizes count QChars, which equal bytes for an ASCII base.
    while (folder.size() + 200 < length)
        folder += QLatin1Char('/') + QString(199, QLatin1Char('d'));
    QDir().mkpath(folder);
    const QString file =
        folder + QLatin1Char('/') + QString(length - folder.size() - 1, QLatin1Char('f'));
    // QFile::copy() refuses to replace an existing file.
    QFile::remove(file);
    QFile::copy(source, file);
    return file;
}

QStringList Job::with(const QString& file) const
{
    QStringList out = args;
    // The anchors limit the replacement to arguments that are exactly FILE; one that merely
    // contains the word is kept.
    out.replaceInStrings(QRegularExpression(QStringLiteral("^FILE$")), file);
    return out;
}

const QList<Job>& jobs()
{
    // Tests expect exit status 1 when a column in needs is missing, or when one in converts holds
    // a value that is not a number. Both lists must therefore follow the queries of the command.
    // The list is static, so references from job() stay valid between calls.
    static const QList<Job> all{
        {"count", {"count", "FILE"}, {}, {}},
        {"days", {"days", "FILE", "2021-03"}, {"stamp"}, {}},
        {"page",
         {"page", "FILE", "--day", "2021-03-15"},
         {"id", "stamp", "speedMS", "latitude", "longitude"},
         {"speedMS", "latitude", "longitude"}},
        {"page speed colours unthinned",
         {"page", "FILE", "--day", "2021-03-15", "--speed-colors", "--no-thinning"},
         {"id", "stamp", "speedMS", "latitude", "longitude"},
         {"speedMS", "latitude", "longitude"}},
        {"stats",
         {"stats", "FILE", "--day", "2021-03-15"},
         {"id", "stamp", "speedMS", "latitude", "longitude"},
         {"speedMS", "latitude", "longitude"}},
        {"kml",
         {"kml", "FILE", "--day", "2021-03-15"},
         {"id", "stamp", "latitude", "longitude"},
         {"latitude", "longitude"}},
    };
    return all;
}

const Job& job(const QString& name)
{
    for (const Job& j : jobs()) {
        if (name == QLatin1String(j.name))
            return j;
    }
    // There is no job to return a reference to, so a mistyped name ends here.
    throw std::logic_error("no such job");
}

QProcessEnvironment jobEnvironment()
{
    QProcessEnvironment env = testsupport::cliEnvironment(QStringLiteral("C"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    // The page must not depend on the machine's settings file.
    env.insert(QStringLiteral("DROVANTA_TILE_TOKEN"), QStringLiteral("test-token"));
    env.insert(QStringLiteral("DROVANTA_MAPS_KEY"), QStringLiteral("test-key"));
    return env;
}

Run runCli(const QStringList& args, const QString& asUser, const QStringList& wrapper)
{
    const QProcessEnvironment env = jobEnvironment();
    // A wrapper takes precedence, and asUser then has no effect. For {"/bin/sh", "-c", script} the
    // program path becomes $0 in the script and args become "$@".
    if (!wrapper.isEmpty())
        return testsupport::runProgram(wrapper.first(),
                                       wrapper.mid(1) + QStringList{testsupport::cliPath()} + args,
                                       env);
    if (asUser.isEmpty())
        return testsupport::runCli(args, env);
    // One value serves as both user and group id, so it must be valid for each. Clearing the
    // supplementary groups keeps root's groups from granting access that the test expects to be
    // denied.
    return testsupport::runProgram(QStandardPaths::findExecutable(QStringLiteral("setpriv")),
                                   QStringList{QStringLiteral("--reuid=") + asUser,
                                               QStringLiteral("--regid=") + asUser,
                                               QStringLiteral("--clear-groups"),
                                               testsupport::cliPath()}
                                       + args,
                                   env);
}

void startCli(QProcess& process, const QStringList& args)
{
    // The environment has to be set before start() to reach the child. The caller keeps ownership
    // of process and waits for it.
    process.setProcessEnvironment(jobEnvironment());
    process.start(testsupport::cliPath(), args);
}

bool holdsNonFinite(const QByteArray& text)
{
    // The word boundaries keep "information" from matching through "inf", while "-nan" and "INF"
    // are found.
    static const QRegularExpression word(QStringLiteral("\\b-?(nan|inf|infinity)\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    return word.match(QString::fromUtf8(text)).hasMatch();
}

} // namespace robust

#pragma once

// Shared by the robustness tests: a standard good track file, the
// command-line jobs, and running drovanta-tracks.

#include "cli.h"
#include "trackfile.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

namespace robust {

// The seven columns the viewer knows, in the phone app's order.
inline const QStringList trackColumns{"id",       "battery",   "stamp",   "speedMS",
                                      "latitude", "longitude", "altitude"};

// A points table with untyped columns: every value keeps the storage class
// it was written with.
inline const QString untypedSchema = QStringLiteral(
    "CREATE TABLE points (id, battery, stamp, speedMS, latitude, longitude, altitude)");

// The rows of the standard file: twelve fixes on 15 March 2021, about 11 m
// apart, and one on the 16th. Values in trackColumns order.
QList<QVariantList> goodRows();
// The id of the row that the bad-value cases spoil: one in the middle.
inline constexpr qint64 spoiledId = 7;

// Writes rows (values in the order of columns) into a new file with schema.
void writeTrack(const QString& path, const QList<QVariantList>& rows,
                const QString& schema = untypedSchema, const QStringList& columns = trackColumns);

// A copy of a file taken while another program was in the middle of a write
// that had already changed the file: its -journal is hot, as after a crash.
void writeWithHotJournal(const QString& file);
// A file whose rows from firstPending on are still in its -wal file, as in a
// copy taken while the phone app was writing.
void writeWithRowsInTheWal(const QString& file, const QList<QVariantList>& rows,
                           qsizetype firstPending);
// A file whose index on columns ("stamp", "id") lists only the rows for which
// listed holds ("0": none), as another program may have left it: the index
// is written as a partial one and then named whole in the schema. SQLite's
// integrity check finds the rows it misses; a read through it misses them.
void writeWithDamagedIndex(const QString& file, const QList<QVariantList>& rows,
                           const QString& schema, const QString& columns, const QString& listed);
// A copy of source in folders under base, whose path is length bytes long.
QString copyWithPathLength(const QString& source, const QString& base, int length);

// A command-line job; "FILE" in args stands for the track file.
struct Job {
    const char* name;
    QStringList args;
    QStringList needs;    // columns the job's queries name
    QStringList converts; // columns whose values the job converts to numbers
    QStringList with(const QString& file) const;
};
const QList<Job>& jobs();
const Job& job(const QString& name);

using Run = testsupport::CliRun;

// The environment the jobs run in: the C locale, fixed credentials.
QProcessEnvironment jobEnvironment();

// Runs drovanta-tracks with args in jobEnvironment(); as another user when
// asUser is given (needs root and setpriv). A wrapper, when given, is the
// command that runs it: wrapper + drovanta-tracks + args, such as a shell
// that redirects its output.
Run runCli(const QStringList& args, const QString& asUser = {}, const QStringList& wrapper = {});
// Starts drovanta-tracks with args in jobEnvironment(), without waiting.
void startCli(QProcess& process, const QStringList& args);

// True when text holds a number that no page or KML file may carry.
bool holdsNonFinite(const QByteArray& text);

} // namespace robust

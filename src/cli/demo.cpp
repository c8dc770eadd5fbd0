/*
 * Creates a demo track database from generated fixes. The command settles the plan, creates a
 * temporary file beside the target, streams each generated fix through Writer into a single SQLite
 * transaction, and moves the finished file to its final name. Two guards remove the temporary
 * file: QTemporaryFile when an exception unwinds, and a signal handler, fed through the static
 * partialPath, when the process is interrupted. The guards may be lifted only after the move has
 * succeeded.
 */
#include "cli/commands.h"
#include "cli/common.h"
#include "cli/demo_track.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTimeZone>

#include <sqlite3.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

// The one place that writes an SQLite file: a demo track file in the phone
// app's layout. The track store itself only ever reads.
namespace cli {

namespace {

constexpr qint64 defaultFixes = 1000000;
// 34,560,000 fixes, or 400 days at one a second: the upper limit of --fixes with --continuous.
constexpr qint64 maxContinuousFixes = qint64(400) * 86400;

// The phone app's table plus a column the viewer never reads, and no index
// on stamp: real files have none.
const char schema[] =
    "CREATE TABLE points (id INTEGER PRIMARY KEY, battery INTEGER, stamp INTEGER, "
    "speedMS REAL, latitude REAL, longitude REAL, altitude REAL, accuracy REAL)";
// Writer::add binds these parameters by number, so a change in the column order has to be made in
// both places.
const char insertText[] = "INSERT INTO points (id, battery, stamp, speedMS, latitude, longitude, "
                          "altitude, accuracy) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";

// The file being written, removed when the run is interrupted, so that no
// half-written file outlives it.
char partialPath[4096];

// Uses only calls that POSIX permits in a signal handler. Restoring the default action and raising
// the signal again makes the process end by that signal, so the calling shell sees an interrupted
// run and not a normal exit.
extern "C" void removePartial(int signal)
{
    if (partialPath[0] != '\0')
        ::unlink(partialPath);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// The path is copied with its terminating zero before the handlers are installed, so a handler
// never meets half a path. A path of 4096 bytes or more does not fit and leaves the buffer as it
// was.
void guardPartial(const QByteArray& path)
{
    if (size_t(path.size()) < sizeof partialPath)
        std::memcpy(partialPath, path.constData(), size_t(path.size()) + 1);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, removePartial);
}

// The reverse order of guardPartial: the handlers go first, so none can run while the path is
// being cleared.
void releasePartial()
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, SIG_DFL);
    partialPath[0] = '\0';
}

class Writer {
public:
    explicit Writer(const QString& path)
        : path_(path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr)
            != SQLITE_OK)
            fail();
        // A brand-new file that nobody else sees yet: no journal, no syncs.
        exec("PRAGMA page_size = 4096; PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; "
             "PRAGMA locking_mode = EXCLUSIVE; PRAGMA cache_size = -65536;");
        exec(schema);
        // One transaction around all the rows; otherwise SQLite would commit after every single
        // insert.
        exec("BEGIN");
        if (sqlite3_prepare_v2(db_, insertText, -1, &insert_, nullptr) != SQLITE_OK)
            fail();
    }
    ~Writer()
    {
        // Both calls do nothing for a null pointer, which is what finish() leaves behind; after an
        // error they release what is still open.
        sqlite3_finalize(insert_);
        sqlite3_close(db_);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void add(const demo::Fix& fix)
    {
        sqlite3_bind_int64(insert_, 1, fix.id);
        sqlite3_bind_int(insert_, 2, fix.battery);
        sqlite3_bind_int64(insert_, 3, fix.stamp);
        sqlite3_bind_double(insert_, 4, fix.speedMS);
        sqlite3_bind_double(insert_, 5, fix.latitude);
        sqlite3_bind_double(insert_, 6, fix.longitude);
        sqlite3_bind_double(insert_, 7, fix.altitude);
        sqlite3_bind_double(insert_, 8, fix.accuracy);
        if (sqlite3_step(insert_) != SQLITE_DONE)
            fail();
        // A stepped statement must be reset before it can be bound again for the next fix.
        sqlite3_reset(insert_);
    }

    void finish()
    {
        // The statement goes first, since sqlite3_close refuses to close a connection that still
        // has one. Clearing insert_ at once keeps the destructor from finalizing it a second time
        // if COMMIT fails.
        sqlite3_finalize(insert_);
        insert_ = nullptr;
        exec("COMMIT");
        if (sqlite3_close(db_) != SQLITE_OK)
            fail();
        db_ = nullptr;
    }

private:
    void exec(const char* sql)
    {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail();
    }
    [[noreturn]] void fail()
    {
        // The message is copied before the throw, as unwinding may close db_. A null db_ means
        // that SQLite could not even allocate the connection.
        const QString reason =
            db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("out of memory");
        throw Failure(QStringLiteral("Cannot write \"%1\": %2").arg(path_, reason));
    }

    QString path_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
};

QString alreadyThere(const QString& path)
{
    return QStringLiteral("\"%1\" already exists; give --force to replace it.").arg(path);
}

// Puts the finished file in place in one step. Without force, link() fails
// rather than replace a file that appeared in the meantime.
void putInPlace(const QString& from, const QString& to, bool force)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (!force) {
        if (::link(source.constData(), target.constData()) == 0) {
            ::unlink(source.constData());
            return;
        }
        // Any other error may only mean that the file system has no hard links, so the code goes
        // on to the rename.
        if (errno == EEXIST)
            throw Failure(alreadyThere(to));
        if (QFileInfo::exists(to)) // link() unsupported here; check, then rename
            throw Failure(alreadyThere(to));
    }
    // rename replaces an existing target in one step, which is why the branch above has to look
    // for one unless force is set.
    if (std::rename(source.constData(), target.constData()) != 0)
        throw Failure(QStringLiteral("Cannot write \"%1\": %2")
                          .arg(to, QString::fromLocal8Bit(std::strerror(errno))));
}

// The default is capped by most, so a plan without --fixes always fits; an explicit number that is
// too large is an error and is not cut down.
qint64 fixCount(const QCommandLineParser& parser, qint64 most)
{
    if (!parser.isSet(QStringLiteral("fixes")))
        return std::min(defaultFixes, most);
    bool ok = false;
    const qint64 n = parser.value(QStringLiteral("fixes")).toLongLong(&ok);
    // toLongLong also clears ok for empty text, fractions and numbers beyond 64 bits, so they all
    // get this message.
    if (!ok || n < 1)
        throw UsageError(QStringLiteral("--fixes: \"%1\" is not a whole number of at least 1.")
                             .arg(parser.value(QStringLiteral("fixes"))));
    if (n > most)
        throw UsageError(
            QStringLiteral("--fixes: at most %1 fixes fit into these days.").arg(most));
    return n;
}

QString utcText(qint64 stamp)
{
    return QDateTime::fromMSecsSinceEpoch(stamp, QTimeZone::utc())
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

} // namespace

int runDemo(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Writes a demo track file: a year of driving around one town, one fix a second while "
        "the car moves, trips on most days of the twelve months ending on the end day."));
    parser.addPositionalArgument(QStringLiteral("OUT.db"),
                                 QStringLiteral("The track file to write."));
    parser.addOption({QStringLiteral("fixes"),
                      QStringLiteral("Number of fixes (default %1).").arg(defaultFixes),
                      QStringLiteral("N")});
    parser.addOption({QStringLiteral("end"),
                      QStringLiteral("Last day with fixes (default: today, UTC)."),
                      QStringLiteral("YYYY-MM-DD")});
    parser.addOption({QStringLiteral("continuous"),
                      QStringLiteral("No trips: one fix every second round the clock, the last at "
                                     "23:59:59 of the end day (86400 fixes make one full day).")});
    parser.addOption({QStringLiteral("force"), QStringLiteral("Replace OUT.db if it exists.")});
    return runCommand(parser, args, [&] {
        const QString path = positionals(parser, 1).at(0);
        const bool force = parser.isSet(QStringLiteral("force"));
        demo::Plan plan;
        plan.end = parser.isSet(QStringLiteral("end"))
                       ? parseDate(parser.value(QStringLiteral("end")), QStringLiteral("--end"))
                       : QDateTime::currentDateTimeUtc().date();
        plan.continuous = parser.isSet(QStringLiteral("continuous"));
        // Needs plan.end and plan.continuous already set: the capacity depends on which days are
        // driven in the year up to the end day.
        plan.fixes =
            fixCount(parser, plan.continuous ? maxContinuousFixes : demo::capacity(plan.end));

        // An early answer before a long run; putInPlace checks again for a file that has appeared
        // since.
        const QFileInfo target(path);
        if (target.exists() && !force)
            throw Failure(alreadyThere(path));
        if (target.isDir())
            throw Failure(QStringLiteral("Cannot write \"%1\": it is a folder.").arg(path));

        // Written under a temporary name beside the target and renamed when
        // complete: an interrupted or failed run leaves no half file.
        QTemporaryFile partial(path + QStringLiteral(".XXXXXX.part"));
        if (!partial.open())
            throw Failure(
                QStringLiteral("Cannot write \"%1\": %2").arg(path, partial.errorString()));
        // Closing keeps the file and its name, so SQLite can open it by path; partial still
        // deletes it when it goes out of scope.
        partial.close();
        // Temporary files are created for their owner alone, and these permissions stay with the
        // file under its final name.
        partial.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                               | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        const QString partialName = partial.fileName();
        // Needed beside QTemporaryFile, whose destructor does not run when a signal ends the
        // process.
        guardPartial(QFile::encodeName(partialName));

        qint64 count = 0;
        qint64 first = 0;
        qint64 last = 0;
        {
            Writer writer(partialName);
            demo::generate(plan, [&](const demo::Fix& fix) {
                writer.add(fix);
                if (count++ == 0)
                    first = fix.stamp;
                last = fix.stamp;
            });
            // Commits and closes the database, which must be done before the file is moved.
            writer.finish();
        }
        // If this throws, auto-removal is still on and the temporary file is deleted.
        putInPlace(partialName, path, force);
        partial.setAutoRemove(false); // it has its final name now
        releasePartial();
        // The last three values go into one arg call, so a percent sign and digit inside the path
        // is not taken for another placeholder.
        writeStandardOutput(store::toNativeName(QStringLiteral("Wrote %1 fixes from %2 to %3 into %4\n")
                                                    .arg(count)
                                                    .arg(utcText(first), utcText(last), path)));
    });
}

} // namespace cli

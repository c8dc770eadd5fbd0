/*
 * Turns a failed SQLite call into an exception whose text names the file, the reason and the
 * query. failQuery() takes the connection's last error, reasonOf() words it, and the result code
 * decides between Interrupted and Error. Both classes keep their message in native bytes for
 * what() and decode it again in message().
 */
#include "store/errors.h"

#include "store/longpath.h"
#include "store/nativename.h"

#include <sqlite3.h>

namespace store {

namespace {

// SQLite's reason for a failure of db, in the user's words where SQLite's
// own would not tell them what to do.
QString reasonOf(sqlite3* db, int code, const QByteArray& real)
{
    if (code == SQLITE_READONLY_ROLLBACK)
        return QStringLiteral("an interrupted write of another program left its journal \"%1\" "
                              "beside the file; the file can be read after that program (or the "
                              "sqlite3 shell) opens it once")
            .arg(fromNativeName(outsideName(real) + "-journal"));
    // The low byte of an extended code is its primary code, so this matches an interrupt whatever
    // its upper bits hold.
    if ((code & 0xFF) == SQLITE_INTERRUPT)
        return QStringLiteral("the read was interrupted");
    if (code == SQLITE_CORRUPT_INDEX)
        return QStringLiteral("an index of the file is damaged (%1)")
            .arg(QString::fromUtf8(sqlite3_errmsg(db)));
    return QString::fromUtf8(sqlite3_errmsg(db));
}

} // namespace

Error::Error(const QString& message, int code)
    : std::runtime_error(toNativeName(message).toStdString())
    , code_(code)
{
}

QString Error::message() const
{
    return fromNativeName(QByteArray(what()));
}

Interrupted::Interrupted(const QString& message)
    : what_(toNativeName(message).toStdString())
{
}

QString Interrupted::message() const
{
    return fromNativeName(QByteArray(what()));
}

void failQuery(sqlite3* db, const QString& path, const QString& sql)
{
    const int code = sqlite3_extended_errcode(db);
    const char* file = sqlite3_db_filename(db, "main");
    // One arg() call fills all three places, so a percent sign and digit within the path or the
    // query are not taken for a placeholder.
    const QString message = QStringLiteral("Cannot read track file \"%1\": %2 (query: %3)")
                                .arg(path, reasonOf(db, code, QByteArray(file ? file : "")), sql);
    if ((code & 0xFF) == SQLITE_INTERRUPT)
        throw Interrupted(message);
    throw Error(message, code);
}

} // namespace store

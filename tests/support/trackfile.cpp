/*
 * Writes SQLite files through the C interface and turns a failing call into a std::runtime_error
 * by way of check(). Each object owns one connection, which moves with it and is closed once. Rows
 * go through insert(), which prepares, binds and runs one statement per row.
 */
#include "trackfile.h"

#include "store/nativename.h"

#include <QDateTime>
#include <QTimeZone>

#include <sqlite3.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

namespace testsupport {

namespace {
// SQLITE_DONE counts as success because that is what sqlite3_step() returns for a finished INSERT.
void check(sqlite3* db, int rc, const QString& what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE)
        throw std::runtime_error(
            (what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(db))).toStdString());
}
} // namespace

TrackFile::TrackFile(const QString& path, const QString& schema)
    : path_(path)
{
    ::unlink(store::toNativeName(path).constData());
    check(nullptr, sqlite3_open(store::toNativeName(path).constData(), &db_), path);
    if (!schema.isEmpty())
        exec(schema);
}

// Opened without the create flag, so a path with no file throws instead of leaving an empty
// database behind.
TrackFile TrackFile::existing(const QString& path)
{
    TrackFile track;
    track.path_ = path;
    check(nullptr,
          sqlite3_open_v2(store::toNativeName(path).constData(), &track.db_, SQLITE_OPEN_READWRITE,
                          nullptr),
          path);
    return track;
}

// The source is left with a null handle, so its destructor does not close the connection now held
// here.
TrackFile::TrackFile(TrackFile&& other) noexcept
    : path_(std::move(other.path_))
    , db_(std::exchange(other.db_, nullptr))
{
}

TrackFile::~TrackFile()
{
    close();
}

// May be called again, also by the destructor: closing a null handle does nothing.
void TrackFile::close()
{
    sqlite3_close(db_);
    db_ = nullptr;
}

void TrackFile::exec(const QString& sql)
{
    check(db_, sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, nullptr), sql);
}

// accuracy is not among the columns named, so it stays NULL in a table made with pointsSchema.
void TrackFile::add(qint64 id, qint64 stamp, double speedMS, double latitude, double longitude)
{
    insert(QStringLiteral("id, battery, stamp, speedMS, latitude, longitude, altitude"),
           {id, 80, stamp, speedMS, latitude, longitude, 150.0});
}

// There must be as many values as columns: "id, stamp" with two values becomes "(id, stamp) VALUES
// (?,?)", while a mismatch fails in the prepare step and throws.
void TrackFile::insert(const QString& columns, const QVariantList& values)
{
    QStringList marks;
    for (int i = 0; i < values.size(); ++i)
        marks << QStringLiteral("?");
    const QString sql =
        QStringLiteral("INSERT INTO points (%1) VALUES (%2)").arg(columns, marks.join(','));
    sqlite3_stmt* stmt = nullptr;
    check(db_, sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &stmt, nullptr), sql);
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i];
        // SQLite numbers its parameters from 1.
        const int at = i + 1;
        if (v.isNull())
            sqlite3_bind_null(stmt, at);
        else if (v.typeId() == QMetaType::Double)
            sqlite3_bind_double(stmt, at, v.toDouble());
        else if (v.typeId() == QMetaType::QByteArray) {
            const QByteArray bytes = v.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which are gone before the statement
            // runs.
            sqlite3_bind_blob(stmt, at, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        } else if (v.typeId() == QMetaType::QString) {
            const QByteArray text = v.toString().toUtf8();
            sqlite3_bind_text(stmt, at, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        } else
            sqlite3_bind_int64(stmt, at, v.toLongLong());
    }
    const int rc = sqlite3_step(stmt);
    // Finalized before the check, since check() may throw and would leave the statement open,
    // which keeps the connection from closing.
    sqlite3_finalize(stmt);
    check(db_, rc, sql);
}

// Read as UTC whatever the machine's time zone: utcStamp(1970, 1, 2) is 86400000.
qint64 utcStamp(int year, int month, int day, int hour, int minute, int second, int msec)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec), Qt::UTC)
        .toMSecsSinceEpoch();
}

} // namespace testsupport

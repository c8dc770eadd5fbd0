#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

struct sqlite3;

namespace testsupport {

// The phone app's table, plus one column the viewer never reads.
inline const char* const pointsSchema =
    "CREATE TABLE points (id INTEGER PRIMARY KEY, battery INTEGER, stamp INTEGER, "
    "speedMS REAL, latitude REAL, longitude REAL, altitude REAL, accuracy REAL)";

// Writes small track files for tests. A new file replaces any file at path
// and gets the given schema (pass an empty one for a bare database); use
// existing() to write into a file that is there. Closed by close() or the
// destructor. A path keeps its bytes as the store keeps them
// (store::fromNativeName), so a name need not be UTF-8.
class TrackFile {
public:
    explicit TrackFile(const QString& path,
                       const QString& schema = QString::fromLatin1(pointsSchema));
    static TrackFile existing(const QString& path);
    ~TrackFile();
    TrackFile(TrackFile&& other) noexcept;
    TrackFile(const TrackFile&) = delete;
    TrackFile& operator=(const TrackFile&) = delete;

    // One ordinary fix; battery and altitude get plausible values.
    void add(qint64 id, qint64 stamp, double speedMS, double latitude, double longitude);
    // A row of any values (QVariant() is NULL, a QByteArray a BLOB) for the
    // columns named, such as "id, stamp, latitude".
    void insert(const QString& columns, const QVariantList& values);
    void exec(const QString& sql);
    void close();
    const QString& path() const { return path_; }

private:
    TrackFile() = default;
    QString path_;
    sqlite3* db_ = nullptr;
};

// Milliseconds since the epoch of a UTC date and time, for readable fixtures.
qint64 utcStamp(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                int msec = 0);

} // namespace testsupport

#pragma once

#include "geo/position.h"
#include "store/database.h"
#include "store/dayindex.h"
#include "store/stamp.h"

#include <QString>

#include <array>
#include <limits>
#include <memory>
#include <optional>

namespace store {

// Fix::stamp of a row whose stamp is not known.
inline constexpr qint64 noStamp = std::numeric_limits<qint64>::min();

// The values of one row of points that reach a page or a KML file. speedMS is
// 0 and stamp noStamp when the caller did not ask for them.
struct Fix {
    double speedMS = 0;
    double latitude = 0;
    double longitude = 0;
    qint64 stamp = noStamp;
};

// The first value of a result that is not a usable number.
struct BadValue {
    qsizetype row = 0; // index in the result, 0-based
    QString id;        // the row's id as stored, for the message
    QString column;
    QString reason; // "is NULL", "holds the text \"abc\"", ...

    // "Track file "F": row with id 17: column "latitude" is NULL, not a number"
    QString message(const QString& path) const;
};

// The rows of a range whose coordinates are no position (geo::positionFault),
// and those of runs that jumped off the track and back (geo::GlitchRuns):
// GPS glitches, left out of everything that reads fixes, and counted so that
// what is left out can be said.
struct Glitches {
    qsizetype count = 0;
    std::array<qsizetype, geo::positionFaultCount> byFault{};
    // The first of them, for the debug log.
    QString firstId;
    double firstLatitude = 0;
    double firstLongitude = 0;
    geo::PositionFault firstFault = geo::PositionFault::None;

    void add(geo::PositionFault fault, const QString& id, double latitude, double longitude);
    // Adds the glitches of another file or kind; the first named stays the
    // first unless this has none.
    void add(const Glitches& other);
    // "3 fixes left out as GPS glitches: 2 with a latitude outside -90 to 90,
    // 1 with a longitude outside -180 to 180"; empty when there is none.
    // Speeds in units.
    QString note(geo::Units units = geo::Units::Kilometres) const;
    // "GPS glitch left out: row with id 17 (latitude 91, longitude 10): a
    // latitude outside -90 to 90", naming the first one.
    QString logLine() const;
};

// A fix with its time and the values an exchange format carries beyond the
// position; a speed or altitude that is missing or not a number is empty.
struct TimedFix {
    qint64 stamp = 0; // milliseconds since 1970-01-01 00:00:00 UTC
    double latitude = 0;
    double longitude = 0;
    std::optional<double> speedMS;
    std::optional<double> altitude;
};

// PositionSpeedAndStamp is the drawing's when it marks the clock times of
// the track's ends. A stamp is only shown there, never checked, so one that
// is no number leaves the fix at noStamp instead of failing.
// Timed: stamp, latitude and longitude must be numbers; speedMS and altitude
// are taken when they are (read with next(TimedFix&)).
enum class Need { Position, PositionAndSpeed, PositionSpeedAndStamp, Timed };

class FixParts;

// Walks the rows of a range of one file, in ascending id order, converting
// only the columns that are needed. The query is rowsQuery(db, range):
// bounded by the connection's day index where it has one. Columns are
// resolved once; a result without one of them throws Error naming the
// column. Reading goes on past a bad value so that the caller still learns
// the row count: bad() holds the first one. Rows that are no position are
// passed over and counted in glitches().
//
// Which cursor: three share this interface (next(), rowsRead(), handed(),
// glitches(), bad()), each built on the next. A job uses none of
// them: it reads through walkRange() (rangewalk.h), which runs a
// TrackCursor inside Database::read(), so that a walk spoilt by another
// program's write is made again, and tells the observers the rows read.
// TrackCursor (trackcursor.h) is a source read as one track: the files
// merged by stamp, glitch runs left out. FixCursor, this one, is one file's
// rows as its one statement gives them, glitch runs left in: what
// TrackCursor reads each file with, and FixParts each part. FixParts
// (fixparts.h) is how a FixCursor reads a long range on several connections
// at once; nothing else makes one.
class FixCursor {
public:
    FixCursor(const Database& db, StampRange range, Need need);
    // Only the rows of range whose rowids lie in part: one part of the
    // bounded query, for a cursor read in parts (FixParts).
    FixCursor(const Database& db, StampRange range, Need need, RowidSpan part);
    FixCursor(FixCursor&& other) noexcept;
    FixCursor& operator=(FixCursor&& other) noexcept;
    ~FixCursor();

    // Reads the next row that is a position into fix; false at the end.
    // Throws Error on a database failure. After the first bad value, fix is
    // no longer filled and every further row is handed on, only to be counted.
    bool next(Fix& fix);
    // The same for a cursor made with Need::Timed.
    bool next(TimedFix& fix);
    // Every row of the result so far, glitches included.
    qsizetype rowsRead() const;
    // The rows next() gave: rowsRead() less the glitches.
    qsizetype handed() const;
    Glitches glitches() const;
    const std::optional<BadValue>& bad() const;
    // The id of the row read last as stored, for messages.
    QString rowId() const;
    // The stamp of the row read last, whatever was asked for, to put the
    // rows of several files in time order; noStamp when it is no number.
    qint64 rowStamp() const;

    // From now on every row is handed on unread, only to be counted, as
    // after a bad value: a part that follows one.
    void countOnly() { counting_ = true; }
    // The id of the row read last as an integer, where ids are the rowids.
    qint64 rowIdNumber() const;

private:
    void resolveColumns(Need need);
    // Steps to the next row and counts it; false at the end.
    bool nextRow();
    bool convert(int column, const char* name, double& out);
    bool convertStamp(qint64& out);
    std::optional<double> optionalNumber(int column) const;
    // Counts the row as a glitch when latitude, longitude is no position.
    bool glitch(double latitude, double longitude);
    QString idText() const;

    Statement stmt_;
    int idColumn_ = -1;
    int stampColumn_ = -1;
    int speedColumn_ = -1;
    int altitudeColumn_ = -1;
    int latitudeColumn_ = -1;
    int longitudeColumn_ = -1;
    qsizetype rows_ = 0;
    Glitches glitches_;
    std::optional<BadValue> bad_;
    int orderColumn_ = -1;
    bool counting_ = false;
    // The row's stamp as next() read it, so that rowStamp() need not read it
    // again; none when next() did not.
    std::optional<qint64> rowStamp_;
    // A range of many rows is read in parts by two connections in turn.
    std::unique_ptr<FixParts> parts_;
};

} // namespace store

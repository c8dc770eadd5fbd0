#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace store {

// Milliseconds since 1970-01-01 00:00:00, taking value's calendar fields as UTC
// (a calendar day of the viewer is a UTC day of the stamps). Whole seconds
// only: the result is always a multiple of 1000, truncated towards the epoch.
qint64 dateToStamp(const QDateTime& value);

// A half-open interval of stamps: from is included, to is excluded.
struct StampRange {
    qint64 from = 0;
    qint64 to = 0;
    friend bool operator==(const StampRange&, const StampRange&) = default;
};

// The days of the viewer are the days of a time zone (UTC unless the user
// picks another): a day runs from its local midnight to the next one, 23 or
// 25 hours on a daylight-saving change. Where a change skips midnight, the
// day starts at its first instant, the moment the clocks jump. Every day
// range of the viewer, its index, its queries, the command-line tool and the
// window, is made here.

// The first stamp of day in zone.
qint64 startOfDay(QDate day, const QTimeZone& zone = QTimeZone::utc());
// The whole calendar day: its start up to the next day's start.
StampRange dayRange(QDate day, const QTimeZone& zone = QTimeZone::utc());
// The calendar day of zone whose dayRange holds stamp; invalid for a stamp
// beyond the calendar.
QDate stampDay(qint64 stamp, const QTimeZone& zone = QTimeZone::utc());
// From the start of the first day to the end of the last day, both included.
StampRange dateRange(QDate firstDay, QDate lastDay, const QTimeZone& zone = QTimeZone::utc());
// Every day of one month.
StampRange monthRange(int year, int month, const QTimeZone& zone = QTimeZone::utc());
// The range of stamps that holds every fix of a history: far past any date
// a phone writes, and plain decimal integers in SQL.
inline StampRange wholeHistory()
{
    return {-(qint64(1) << 62), qint64(1) << 62};
}

// The zone a setting or an option names: "UTC" (or nothing), "local" for
// this computer's zone, or an IANA name such as "Europe/Moscow". Nothing for
// a name that is none of these.
std::optional<QTimeZone> timeZoneNamed(const QString& name);

// What the text of a file's queries depends on in its table points, as its
// schema declares it. The default is the phone app's table (no index, an
// INTEGER stamp, an INTEGER PRIMARY KEY id), whose queries are the plain
// ones; another program's table gets queries that give the same answer.
struct TableLayout {
    // points has an index of its own. SQLite would read a range, a count or
    // the rows in id order from it, and an index that another program
    // damaged may no longer list every row: the queries read the table
    // itself ("points NOT INDEXED").
    bool indexed = false;
    // The declared type of stamp gives it no numeric affinity (none, or
    // TEXT), so stamps written as text stay text, which SQLite orders after
    // every number. The bounds are written with INTEGER affinity
    // ("CAST(A AS INTEGER)"): the comparison then reads a stamp whose text
    // is wholly a number as that number, as the store reads it.
    bool textStamps = false;
    // The declared type of id gives it no numeric affinity: ids written as
    // text would be ordered as text ("10" before "9"). They are ordered by
    // the number they read as; ids that are no number come after all of
    // them, as before.
    bool textIds = false;

    friend bool operator==(const TableLayout&, const TableLayout&) = default;
};

// The statements the viewer sends, stamps written as plain decimal integers.
QString totalCountQuery(const TableLayout& layout = {});
QString rangeRowsQuery(StampRange range, const TableLayout& layout = {});
// The columns of points that any reader of fixes takes, in the order the
// bounded query names them: "id, stamp, speedMS, latitude, longitude,
// altitude".
QString fixColumns();
// The rows of a range whose rowids are known to lie between firstRowid and
// lastRowid: SQLite then reads only those rows instead of the whole table,
// and decodes only columns (those of fixColumns() that the table has), not
// every column of a year of rows.
QString rangeRowsQuery(StampRange range, qint64 firstRowid, qint64 lastRowid,
                       const TableLayout& layout = {}, const QString& columns = fixColumns());

// The pieces of those statements, for the store's other queries: the table
// to read from ("points", or "points NOT INDEXED"), "stamp < B" and the two
// tests of a range, and what the rows are ordered by ("id", or its number).
QString pointsTable(const TableLayout& layout);
QString stampBelow(qint64 bound, const TableLayout& layout);
QString stampInRange(StampRange range, const TableLayout& layout);
QString idOrder(const TableLayout& layout);

} // namespace store

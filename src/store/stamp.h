#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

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

// The whole calendar day: its 00:00:00.000 up to the next day's 00:00:00.000.
StampRange dayRange(QDate day);
// The calendar day whose dayRange holds stamp; invalid for a stamp beyond
// the calendar.
QDate stampDay(qint64 stamp);
// From the start of the first day to the end of the last day, both included.
StampRange dateRange(QDate firstDay, QDate lastDay);
// Every day of one month.
StampRange monthRange(int year, int month);

// The statements the viewer sends, stamps written as plain decimal integers.
QString totalCountQuery();
QString rangeCountQuery(StampRange range);
QString rangeRowsQuery(StampRange range);
// The rows of a range whose rowids are known to lie between firstRowid and
// lastRowid: SQLite then reads only those rows instead of the whole table.
QString rangeRowsQuery(StampRange range, qint64 firstRowid, qint64 lastRowid);

} // namespace store

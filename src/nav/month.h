#pragma once

#include "store/database.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <vector>

namespace nav {

// One statement that counts the fixes of every whole day of a month.
QString monthCountQuery(int year, int month);

// The number of fixes of each day of the month, index 0 being day 1: the same
// numbers as one count per whole day. From the connection's day index when
// it has one, else in one pass over the file.
std::vector<qint64> countDaysOfMonth(const store::Database& db, int year, int month);

// The days a session opens on and the range the "Advanced" tab offers.
struct OpeningDays {
    QDate day;       // the calendar's day
    QDate rangeFrom; // invalid: the date edits stay as they are
    QDate rangeTo;
};

// Today, when today's month holds fixes or nothing is known of the file's
// days; otherwise the last day that holds fixes, with the range from the
// first day to the last.
OpeningDays openingDays(const store::Database& db, QDate today);

// The entries of the day list: "5 December, points: 1234" for each day with
// fixes, then "Total: 5678 points in December 2020"; or alone "No points in:
// December 2020".
QStringList dayListEntries(QDate date, const std::vector<qint64>& counts, const QLocale& locale);

// "05 December 2020", the text above the map.
QString mapDateLabel(QDate date, const QLocale& locale);

// "Selected month2: 2020, December 05", the debug line of a calendar pick.
QString selectedDateLogLine(QDate date, const QLocale& locale);

} // namespace nav

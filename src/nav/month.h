#pragma once

#include "store/database.h"
#include "store/source.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <vector>

namespace nav {

// One statement that counts the fixes of every whole day of a month, the
// days of zone, in the text of a file of layout.
QString monthCountQuery(int year, int month, const QTimeZone& zone = QTimeZone::utc(),
                        const store::TableLayout& layout = {});

// The number of fixes of each day of the month, index 0 being day 1: the same
// numbers as one count per whole day of zone. From the connection's day
// index when it has one, else in one pass over the file.
std::vector<qint64> countDaysOfMonth(const store::Database& db, int year, int month,
                                     const QTimeZone& zone = QTimeZone::utc());
// The same over every file of a source: each file counts its own days.
std::vector<qint64> countDaysOfMonth(const store::Source& source, int year, int month,
                                     const QTimeZone& zone = QTimeZone::utc());

// The days a session opens on and the range the "Advanced" tab offers.
struct OpeningDays {
    QDate day;       // the calendar's day
    QDate rangeFrom; // invalid: the date edits stay as they are
    QDate rangeTo;
};

// Today, when today's month holds fixes or nothing is known of the file's
// days, otherwise the last day that holds fixes; and the range from the
// file's first day to its last. Days of zone.
OpeningDays openingDays(const store::Database& db, QDate today,
                        const QTimeZone& zone = QTimeZone::utc());
// The same over every file of a source, from the index of them all.
OpeningDays openingDays(const store::Source& source, QDate today,
                        const QTimeZone& zone = QTimeZone::utc());

// The entries of the day list: "5 December, points: 1234" for each day with
// fixes, then "Total: 5678 points in December 2020"; or alone "No points in:
// December 2020".
QStringList dayListEntries(QDate date, const std::vector<qint64>& counts, const QLocale& locale);
// The same entries with the day each one shows; the closing line shows none
// (an invalid date).
struct DayListRow {
    QString text;
    QDate day;
};
std::vector<DayListRow> dayListRows(QDate date, const std::vector<qint64>& counts,
                                    const QLocale& locale);

// "05 December 2020", the text above the map.
QString mapDateLabel(QDate date, const QLocale& locale);

// "1 January 2023 – 31 December 2023", the text above the map while a range
// of dates is drawn; one date alone when both are the same day.
QString rangeDateLabel(QDate firstDay, QDate lastDay, const QLocale& locale);

// The display format of the range's date fields: the regional long date
// without its day of the week ("MMMM d, yyyy" in American English). A field
// that shows the weekday checks it against every digit typed, so a year
// typed digit by digit never matches and is refused, and the arrow keys
// step the weekday, which stops at the end of the week.
QString dateFieldFormat(const QLocale& locale);

// The days of a file's first and last fix, the start values of the range
// fields; both invalid for a file without fixes.
struct DayBounds {
    QDate first;
    QDate last;
};

// Reads the fixes at both ends of the file in id order, the order in which
// the phone writes them: two look-ups in the id index, however large the
// file, so the opening is not held up by a pass over every fix. The earlier
// of the two days comes first.
QString dayBoundsQuery(const store::TableLayout& layout = {});
DayBounds fileDayBounds(const store::Database& db, const QTimeZone& zone = QTimeZone::utc());

// "Selected month2: 2020, December 05", the debug line of a calendar pick.
QString selectedDateLogLine(QDate date, const QLocale& locale);

} // namespace nav

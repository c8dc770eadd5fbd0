#pragma once

#include "visits/visits.h"

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <vector>

// Visits as people and spreadsheets read them, clock times in a time zone.
namespace visits {

// "07:41–08:07", the clock times of the visit's trip; empty without one.
QString tripText(const Visit& visit, const QTimeZone& zone);

// The command line's lines, in the order given: one a visit
// ("2021-06-10 18:02:11 - 2021-06-11 07:45:02  13:42:51  140 fixes", the
// departure's date only when it is another day; "passed through" instead
// of the time spent; "trip 07:41–08:07" when it belongs to one), then
// "Total: 3 visits (1 passed through), 13:45:10 spent".
QStringList textLines(const std::vector<Visit>& visits, const QTimeZone& zone);

// A header line and a line a visit, in the order given (RFC 4180, as the
// trips' mileage log): date, arrival, departure, time spent, passed through
// (yes or no), trip, fixes; dates and times in zone.
QByteArray csvDocument(const std::vector<Visit>& visits, const QTimeZone& zone);

// An entry of the window's list: "Thu 10 Jun 2021, 18:02–07:45, 13:42:51,
// trip 07:41–08:07", "passed through" for the time spent when the car did
// not stop.
QString listEntry(const Visit& visit, const QTimeZone& zone, const QLocale& locale);

} // namespace visits

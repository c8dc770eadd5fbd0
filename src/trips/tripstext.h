#pragma once

#include "geo/units.h"
#include "trips/trips.h"

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <functional>

// Trips as people and spreadsheets read them, clock times in a time zone.
namespace trips {

// "08:10" (or "08:10:05" with seconds) of stamp in zone.
QString clockTime(qint64 stamp, const QTimeZone& zone, bool seconds = false);
// "08:10–08:42", the trip's span of clock times.
QString timeSpan(const Trip& trip, const QTimeZone& zone);
// "1:05:07": hours, minutes and seconds.
QString durationText(qint64 ms);

// An entry of the window's trip list: "08:10–08:42, 12.3 km, 32 min", the
// day first ("7 Nov, ...") when the list spans more than one day.
QString listEntry(const Trip& trip, const QTimeZone& zone, const QLocale& locale, bool withDate,
                  geo::Units units = geo::Units::Kilometres);
// Its figures beyond the entry: "moving 1:10:00 of 1:22:35, max 72.00 km/h,
// average 54.00 km/h".
QString figuresText(const Trip& trip, const QLocale& locale,
                    geo::Units units = geo::Units::Kilometres);

// The command line's lines: one a trip ("2021-11-08 00:50:05 - 02:12:40
// 1:22:35  moving 1:10:00  45.00 km  max 72.00 km/h  avg 54.00 km/h"), then
// "Total: 3 trips, 45.67 km in 1:12:30". In miles: "28.38 mi", "mph".
QStringList textLines(const std::vector<Trip>& trips, const QTimeZone& zone,
                      geo::Units units = geo::Units::Kilometres);

// A mileage log: a header line and a line a trip (RFC 4180: comma-separated,
// CR LF after every line, fields with a comma, a quote or a line break
// quoted). Dates and times in zone, distances in km and speeds in km/h (the
// columns "distance km", "max km/h", "average km/h"), or in miles and mph
// ("distance mi", "max mph", "average mph"), numbers with a point. Then "from" and "to" name the
// places where the trip started and ended (pointName), empty where none is
// or it has no name; the last two, "from town" and "to town", the towns
// nearest them (townName), empty where none is near.
using PointName = std::function<QString(const Point&)>;
QByteArray csvDocument(const std::vector<Trip>& trips, const QTimeZone& zone,
                       const PointName& pointName = {},
                       geo::Units units = geo::Units::Kilometres,
                       const PointName& townName = {});
// One field as RFC 4180 writes it.
QByteArray csvField(const QString& text);

} // namespace trips

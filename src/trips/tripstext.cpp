/*
 * Turns finished trips into text for the trip list, the command line and a CSV file. Stamps pass
 * through one conversion to the caller's time zone, and distances and speeds are converted from
 * metres and metres per second only when they are written. List entries and figures format numbers
 * by the caller's locale, while the command line and CSV use a fixed format with a decimal point.
 * The functions keep no state, so they can be called in any order.
 */
#include "trips/tripstext.h"

#include "geo/units.h"

#include <QDateTime>

namespace trips {

namespace {

QDateTime localTime(qint64 stamp, const QTimeZone& zone)
{
    return QDateTime::fromMSecsSinceEpoch(stamp, zone);
}

QString distance(const Trip& trip, int decimals, geo::Units units)
{
    // QString::number ignores the locale, so the decimal mark is a point and cannot clash with the
    // comma between CSV fields.
    return QString::number(geo::distanceIn(trip.figures.distance(), units), 'f', decimals);
}

QString speed(double metresPerSecond, geo::Units units)
{
    return QString::number(geo::speedIn(metresPerSecond, units), 'f', 2);
}

QString coordinate(double degrees)
{
    // Six decimals of a degree of latitude are about 0.11 m.
    return QString::number(degrees, 'f', 6);
}

// "32 min", "1 h 05 min".
QString roughDuration(qint64 ms)
{
    // Rounds to the nearest minute before the form is chosen: 59 min 30 s becomes 60 and reads "1
    // h 00 min", not "60 min".
    const qint64 minutes = (ms + 30000) / 60000;
    if (minutes < 60)
        return QStringLiteral("%1 min").arg(minutes);
    return QStringLiteral("%1 h %2 min")
        .arg(minutes / 60)
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QString clockTime(qint64 stamp, const QTimeZone& zone, bool seconds)
{
    return localTime(stamp, zone)
        .toString(seconds ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
}

QString timeSpan(const Trip& trip, const QTimeZone& zone)
{
    // No date is shown here, so a trip past midnight reads like "23:50–00:10".
    return clockTime(trip.start.stamp, zone) + QChar(0x2013) + clockTime(trip.end.stamp, zone);
}

QString durationText(qint64 ms)
{
    // Stamps can go back between fixes, so a negative span is written as 0:00:00. Part seconds are
    // dropped: 3907999 ms gives 3907 s, or "1:05:07". Hours are not wrapped into days, so 25 hours
    // read "25:00:00".
    const qint64 seconds = std::max<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString listEntry(const Trip& trip, const QTimeZone& zone, const QLocale& locale, bool withDate,
                  geo::Units units)
{
    QString entry;
    // The day is that of the start in the given zone; a trip past midnight is listed under the day
    // it began.
    if (withDate)
        entry = locale.toString(localTime(trip.start.stamp, zone).date(), QStringLiteral("d MMM"))
                + QStringLiteral(", ");
    return entry + timeSpan(trip, zone) + QStringLiteral(", ")
           + locale.toString(geo::distanceIn(trip.figures.distance(), units), 'f', 1)
           + QLatin1Char(' ') + geo::distanceSymbol(units) + QStringLiteral(", ")
           + roughDuration(trip.durationMs());
}

QString figuresText(const Trip& trip, const QLocale& locale, geo::Units units)
{
    // %5 stands twice, and the one argument for the speed unit fills both places.
    return QStringLiteral("moving %1 of %2, max %3 %5, average %4 %5")
        .arg(durationText(trip.movingMs), durationText(trip.durationMs()),
             locale.toString(geo::speedIn(trip.figures.maxSpeed(), units), 'f', 2),
             locale.toString(geo::speedIn(trip.figures.averageSpeed(), units), 'f', 2),
             geo::speedSymbol(units));
}

QStringList textLines(const std::vector<Trip>& trips, const QTimeZone& zone, geo::Units units)
{
    const QString distanceUnit = geo::distanceSymbol(units);
    const QString speedUnit = geo::speedSymbol(units);
    QStringList lines;
    double metres = 0;
    qint64 ms = 0;
    for (const Trip& trip : trips) {
        const QDateTime start = localTime(trip.start.stamp, zone);
        const QDateTime end = localTime(trip.end.stamp, zone);
        // The end repeats the date only when it falls on another day in this zone.
        const QString endText = end.date() == start.date()
                                    ? end.toString(QStringLiteral("HH:mm:ss"))
                                    : end.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        lines << QStringLiteral("%1 - %2  %3  moving %4  %5 %8  max %6 %9  avg %7 %9")
                     .arg(start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), endText,
                          durationText(trip.durationMs()), durationText(trip.movingMs),
                          distance(trip, 2, units), speed(trip.figures.maxSpeed(), units),
                          speed(trip.figures.averageSpeed(), units), distanceUnit, speedUnit);
        // Sums the unrounded metres, so the total can differ from the printed lines added up: two
        // trips of 1004 m each show 1.00 km, but the total shows 2.01 km.
        metres += trip.figures.distance();
        ms += trip.durationMs();
    }
    // Written for an empty list too, with a count of 0.
    lines << QStringLiteral("Total: %1 %2, %3 %4 in %5")
                 .arg(trips.size())
                 .arg(trips.size() == 1 ? QStringLiteral("trip") : QStringLiteral("trips"))
                 .arg(QString::number(geo::distanceIn(metres, units), 'f', 2), distanceUnit,
                      durationText(ms));
    return lines;
}

QByteArray csvField(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    if (!bytes.contains(',') && !bytes.contains('"') && !bytes.contains('\r')
        && !bytes.contains('\n'))
        return bytes;
    // Inner quotes are doubled before the outer pair is added, or that pair would be doubled too:
    // a "b" becomes "a ""b""".
    bytes.replace('"', "\"\"");
    return '"' + bytes + '"';
}

QByteArray csvDocument(const std::vector<Trip>& trips, const QTimeZone& zone,
                       const PointName& pointName, geo::Units units,
                       const PointName& townName)
{
    // Calling an empty std::function throws, so a lookup that was not given yields an empty field
    // instead.
    const auto placeName = [&pointName](const Point& point) {
        return pointName ? pointName(point) : QString();
    };
    const auto nearTown = [&townName](const Point& point) {
        return townName ? townName(point) : QString();
    };
    // The order must match the fields of each row below. The four name columns stay even without
    // lookups, so the column count does not depend on the arguments.
    const QStringList header{QStringLiteral("date"),
                             QStringLiteral("start time"),
                             QStringLiteral("end time"),
                             QStringLiteral("duration"),
                             QStringLiteral("distance ") + geo::distanceSymbol(units),
                             QStringLiteral("max ") + geo::speedSymbol(units),
                             QStringLiteral("average ") + geo::speedSymbol(units),
                             QStringLiteral("start latitude"),
                             QStringLiteral("start longitude"),
                             QStringLiteral("end latitude"),
                             QStringLiteral("end longitude"),
                             QStringLiteral("from"),
                             QStringLiteral("to"),
                             QStringLiteral("from town"),
                             QStringLiteral("to town")};
    QByteArray document;
    const auto addLine = [&document](const QStringList& fields) {
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i)
                document += ',';
            document += csvField(fields[i]);
        }
        document += "\r\n";
    };
    addLine(header);
    for (const Trip& trip : trips) {
        const QDateTime start = localTime(trip.start.stamp, zone);
        // Only the start has a date; for a trip past midnight the end time is smaller than the
        // start time, and the duration column shows the real length.
        addLine({start.toString(QStringLiteral("yyyy-MM-dd")),
                 start.toString(QStringLiteral("HH:mm:ss")), clockTime(trip.end.stamp, zone, true),
                 durationText(trip.durationMs()), distance(trip, 3, units),
                 speed(trip.figures.maxSpeed(), units), speed(trip.figures.averageSpeed(), units),
                 coordinate(trip.start.latitude),
                 coordinate(trip.start.longitude), coordinate(trip.end.latitude),
                 coordinate(trip.end.longitude), placeName(trip.start), placeName(trip.end),
                 nearTown(trip.start), nearTown(trip.end)});
    }
    return document;
}


} // namespace trips

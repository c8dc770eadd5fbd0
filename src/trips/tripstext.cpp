#include "trips/tripstext.h"

#include "geo/units.h"

#include <QDateTime>

namespace trips {

namespace {

QDateTime localTime(qint64 stamp, const QTimeZone& zone)
{
    return QDateTime::fromMSecsSinceEpoch(stamp, zone);
}

QString kilometres(const Trip& trip, int decimals)
{
    return QString::number(trip.figures.distance() / 1000.0, 'f', decimals);
}

QString kmh(double metresPerSecond)
{
    return QString::number(geo::toKmh(metresPerSecond), 'f', 2);
}

QString coordinate(double degrees)
{
    return QString::number(degrees, 'f', 6);
}

// "32 min", "1 h 05 min".
QString roughDuration(qint64 ms)
{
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
    return clockTime(trip.start.stamp, zone) + QChar(0x2013) + clockTime(trip.end.stamp, zone);
}

QString durationText(qint64 ms)
{
    const qint64 seconds = std::max<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString listEntry(const Trip& trip, const QTimeZone& zone, const QLocale& locale, bool withDate)
{
    QString entry;
    if (withDate)
        entry = locale.toString(localTime(trip.start.stamp, zone).date(), QStringLiteral("d MMM"))
                + QStringLiteral(", ");
    return entry + timeSpan(trip, zone) + QStringLiteral(", ")
           + locale.toString(trip.figures.distance() / 1000.0, 'f', 1) + QStringLiteral(" km, ")
           + roughDuration(trip.durationMs());
}

QString figuresText(const Trip& trip, const QLocale& locale)
{
    return QStringLiteral("moving %1 of %2, max %3 km/h, average %4 km/h")
        .arg(durationText(trip.movingMs), durationText(trip.durationMs()),
             locale.toString(geo::toKmh(trip.figures.maxSpeed()), 'f', 2),
             locale.toString(geo::toKmh(trip.figures.averageSpeed()), 'f', 2));
}

QStringList textLines(const std::vector<Trip>& trips, const QTimeZone& zone)
{
    QStringList lines;
    double metres = 0;
    qint64 ms = 0;
    for (const Trip& trip : trips) {
        const QDateTime start = localTime(trip.start.stamp, zone);
        const QDateTime end = localTime(trip.end.stamp, zone);
        const QString endText = end.date() == start.date()
                                    ? end.toString(QStringLiteral("HH:mm:ss"))
                                    : end.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        lines << QStringLiteral("%1 - %2  %3  moving %4  %5 km  max %6 km/h  avg %7 km/h")
                     .arg(start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), endText,
                          durationText(trip.durationMs()), durationText(trip.movingMs),
                          kilometres(trip, 2), kmh(trip.figures.maxSpeed()),
                          kmh(trip.figures.averageSpeed()));
        metres += trip.figures.distance();
        ms += trip.durationMs();
    }
    lines << QStringLiteral("Total: %1 %2, %3 km in %4")
                 .arg(trips.size())
                 .arg(trips.size() == 1 ? QStringLiteral("trip") : QStringLiteral("trips"))
                 .arg(QString::number(metres / 1000.0, 'f', 2), durationText(ms));
    return lines;
}

QByteArray csvField(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    if (!bytes.contains(',') && !bytes.contains('"') && !bytes.contains('\r')
        && !bytes.contains('\n'))
        return bytes;
    bytes.replace('"', "\"\"");
    return '"' + bytes + '"';
}

QByteArray csvDocument(const std::vector<Trip>& trips, const QTimeZone& zone,
                       const PointName& pointName)
{
    const auto placeName = [&pointName](const Point& point) {
        return pointName ? pointName(point) : QString();
    };
    const QStringList header{QStringLiteral("date"),
                             QStringLiteral("start time"),
                             QStringLiteral("end time"),
                             QStringLiteral("duration"),
                             QStringLiteral("distance km"),
                             QStringLiteral("max km/h"),
                             QStringLiteral("average km/h"),
                             QStringLiteral("start latitude"),
                             QStringLiteral("start longitude"),
                             QStringLiteral("end latitude"),
                             QStringLiteral("end longitude"),
                             QStringLiteral("from"),
                             QStringLiteral("to")};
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
        addLine({start.toString(QStringLiteral("yyyy-MM-dd")),
                 start.toString(QStringLiteral("HH:mm:ss")), clockTime(trip.end.stamp, zone, true),
                 durationText(trip.durationMs()), kilometres(trip, 3), kmh(trip.figures.maxSpeed()),
                 kmh(trip.figures.averageSpeed()), coordinate(trip.start.latitude),
                 coordinate(trip.start.longitude), coordinate(trip.end.latitude),
                 coordinate(trip.end.longitude), placeName(trip.start), placeName(trip.end)});
    }
    return document;
}


} // namespace trips

#include "store/stamp.h"

#include <QTimeZone>

namespace store {

qint64 dateToStamp(const QDateTime& value)
{
    const QDateTime utc(value.date(), value.time(), Qt::UTC);
    const qint64 ms = utc.toMSecsSinceEpoch();
    const qint64 seconds = (ms < 0 ? -ms : ms) / 1000;
    return (ms < 0 ? -seconds : seconds) * 1000;
}

qint64 startOfDay(QDate day, const QTimeZone& zone)
{
    if (zone == QTimeZone::utc())
        return dateToStamp(QDateTime(day, QTime(0, 0)));
    // Qt takes the first valid time of the day where a forward change skips
    // midnight; a QDateTime made of the date and 00:00 would be invalid there.
    return day.startOfDay(zone).toMSecsSinceEpoch();
}

StampRange dayRange(QDate day, const QTimeZone& zone)
{
    return {startOfDay(day, zone), startOfDay(day.addDays(1), zone)};
}

QDate stampDay(qint64 stamp, const QTimeZone& zone)
{
    return QDateTime::fromMSecsSinceEpoch(stamp, zone).date();
}

StampRange dateRange(QDate firstDay, QDate lastDay, const QTimeZone& zone)
{
    return {startOfDay(firstDay, zone), startOfDay(lastDay.addDays(1), zone)};
}

StampRange monthRange(int year, int month, const QTimeZone& zone)
{
    const QDate first(year, month, 1);
    return {startOfDay(first, zone), startOfDay(first.addMonths(1), zone)};
}

std::optional<QTimeZone> timeZoneNamed(const QString& name)
{
    if (name.isEmpty() || name.compare(QLatin1String("UTC"), Qt::CaseInsensitive) == 0)
        return QTimeZone::utc();
    if (name.compare(QLatin1String("local"), Qt::CaseInsensitive) == 0)
        return QTimeZone::systemTimeZone();
    // Only the zones Qt lists: it would read any other word as a POSIX rule
    // ("Nowhere" a zone of UTC+0 by that name) and accept a typing slip.
    const QByteArray id = name.toUtf8();
    if (!QTimeZone::isTimeZoneIdAvailable(id))
        return std::nullopt;
    const QTimeZone zone(id);
    if (!zone.isValid())
        return std::nullopt;
    return zone;
}

QString totalCountQuery()
{
    return QStringLiteral("SELECT Count(*) FROM points");
}

QString rangeCountQuery(StampRange range)
{
    return QStringLiteral("SELECT count(*) FROM points where (stamp >= %1) AND (stamp < %2)")
        .arg(range.from)
        .arg(range.to);
}

QString rangeRowsQuery(StampRange range)
{
    return QStringLiteral(
               "SELECT * FROM points where (stamp >= %1) AND (stamp < %2) ORDER BY id ASC")
        .arg(range.from)
        .arg(range.to);
}

QString rangeRowsQuery(StampRange range, qint64 firstRowid, qint64 lastRowid)
{
    return QStringLiteral("SELECT * FROM points where rowid BETWEEN %1 AND %2 AND (stamp >= %3) "
                          "AND (stamp < %4) ORDER BY id ASC")
        .arg(firstRowid)
        .arg(lastRowid)
        .arg(range.from)
        .arg(range.to);
}

} // namespace store

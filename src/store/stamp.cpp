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

namespace {

// A bound of a stamp test. A literal has no affinity, so a stamp column
// without one compares its text with it as text; CAST gives the bound
// INTEGER affinity, and SQLite then reads text that is wholly a number as
// that number before comparing.
QString stampBound(qint64 value, const TableLayout& layout)
{
    return layout.textStamps ? QStringLiteral("CAST(%1 AS INTEGER)").arg(value)
                             : QString::number(value);
}

} // namespace

QString pointsTable(const TableLayout& layout)
{
    return layout.indexed ? QStringLiteral("points NOT INDEXED") : QStringLiteral("points");
}

QString stampBelow(qint64 bound, const TableLayout& layout)
{
    return QStringLiteral("stamp < ") + stampBound(bound, layout);
}

QString stampInRange(StampRange range, const TableLayout& layout)
{
    return QStringLiteral("(stamp >= %1) AND (%2)")
        .arg(stampBound(range.from, layout), stampBelow(range.to, layout));
}

QString idOrder(const TableLayout& layout)
{
    // The comparison reads an id whose text is wholly a number as that
    // number (CAST gives its other side NUMERIC affinity); CAST alone would
    // read any text by its leading digits, and "abc" as 0.
    return layout.textIds ? QStringLiteral("CASE WHEN id = CAST(id AS NUMERIC) THEN CAST(id AS "
                                           "NUMERIC) ELSE id END")
                          : QStringLiteral("id");
}

QString totalCountQuery(const TableLayout& layout)
{
    return QStringLiteral("SELECT Count(*) FROM ") + pointsTable(layout);
}

QString rangeRowsQuery(StampRange range, const TableLayout& layout)
{
    return QStringLiteral("SELECT * FROM %1 where %2 ORDER BY %3 ASC")
        .arg(pointsTable(layout), stampInRange(range, layout), idOrder(layout));
}

QString fixColumns()
{
    return QStringLiteral("id, stamp, speedMS, latitude, longitude, altitude");
}

QString rangeRowsQuery(StampRange range, qint64 firstRowid, qint64 lastRowid,
                       const TableLayout& layout, const QString& columns)
{
    return QStringLiteral("SELECT %1 FROM %2 where rowid BETWEEN %3 AND %4 AND %5 ORDER BY %6 ASC")
        .arg(columns, pointsTable(layout), QString::number(firstRowid),
             QString::number(lastRowid), stampInRange(range, layout), idOrder(layout));
}

} // namespace store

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

static qint64 startOf(QDate day)
{
    return dateToStamp(QDateTime(day, QTime(0, 0)));
}

StampRange dayRange(QDate day)
{
    return {startOf(day), startOf(day.addDays(1))};
}

QDate stampDay(qint64 stamp)
{
    return QDateTime::fromMSecsSinceEpoch(stamp, Qt::UTC).date();
}

StampRange dateRange(QDate firstDay, QDate lastDay)
{
    return {startOf(firstDay), startOf(lastDay.addDays(1))};
}

StampRange monthRange(int year, int month)
{
    const QDate first(year, month, 1);
    return {startOf(first), startOf(first.addMonths(1))};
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

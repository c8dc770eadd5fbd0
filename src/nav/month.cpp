#include "nav/month.h"

#include "store/dayindex.h"
#include "store/stamp.h"

namespace nav {

namespace {
constexpr qint64 msPerDay = 86400000;

// "December 2020": the month as it is named standing alone (nominative in
// languages that decline month names).
QString monthAndYear(QDate date, const QLocale& locale)
{
    return locale.standaloneMonthName(date.month(), QLocale::LongFormat) + QLatin1Char(' ')
           + locale.toString(date, QStringLiteral("yyyy"));
}
} // namespace

QString monthCountQuery(int year, int month)
{
    const store::StampRange range = store::monthRange(year, month);
    // CAST keeps the day number whole for stamps stored as REAL. The WHERE
    // clause is the one of a single day's count, so both see the same rows.
    return QStringLiteral("SELECT CAST((stamp - %1) / %3 AS INTEGER) AS day, count(*) FROM points "
                          "where (stamp >= %1) AND (stamp < %2) GROUP BY day")
        .arg(range.from)
        .arg(range.to)
        .arg(msPerDay);
}

std::vector<qint64> countDaysOfMonth(const store::Database& db, int year, int month)
{
    return db.read([&] {
        std::vector<qint64> counts(size_t(QDate(year, month, 1).daysInMonth()), 0);
        if (const store::DayIndex* index = db.dayIndex();
            index && index->answers(store::monthRange(year, month))) {
            for (size_t i = 0; i < counts.size(); ++i)
                counts[i] = index->count(store::dayRange(QDate(year, month, int(i) + 1)));
            return counts;
        }
        store::Statement stmt = db.prepare(monthCountQuery(year, month));
        while (stmt.step()) {
            const qint64 day = stmt.int64(0);
            if (day >= 0 && day < qint64(counts.size()))
                counts[size_t(day)] += stmt.int64(1);
        }
        return counts;
    });
}

OpeningDays openingDays(const store::Database& db, QDate today)
{
    const store::DayIndex* index = db.dayIndex();
    if (!index || !index->exact() || index->count(store::monthRange(today.year(), today.month())) > 0)
        return {today, {}, {}};
    const std::optional<store::StampRange> extent = index->extent();
    if (!extent)
        return {today, {}, {}};
    // The extent runs from the first slot with fixes to the end of the last,
    // so its last instant lies in the last slot.
    const QDate first = store::stampDay(extent->from);
    const QDate last = store::stampDay(extent->to - 1);
    if (!first.isValid() || !last.isValid())
        return {today, {}, {}};
    return {last, first, last};
}

QStringList dayListEntries(QDate date, const std::vector<qint64>& counts, const QLocale& locale)
{
    QStringList entries;
    qint64 total = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
        total += counts[i];
        if (counts[i] > 0) {
            const QDate day(date.year(), date.month(), int(i) + 1);
            entries << locale.toString(day, QStringLiteral("d MMMM")) + QStringLiteral(", points: ")
                           + QString::number(counts[i]);
        }
    }
    if (total > 0)
        entries
            << QStringLiteral("Total: %1 points in %2").arg(total).arg(monthAndYear(date, locale));
    else
        entries << QStringLiteral("No points in: ") + monthAndYear(date, locale);
    return entries;
}

QString mapDateLabel(QDate date, const QLocale& locale)
{
    return locale.toString(date, QStringLiteral("dd MMMM yyyy"));
}

QString selectedDateLogLine(QDate date, const QLocale& locale)
{
    return QStringLiteral("Selected month2: ")
           + locale.toString(date, QStringLiteral("yyyy, MMMM dd"));
}

} // namespace nav

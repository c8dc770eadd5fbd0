#include "nav/month.h"

#include "store/dayindex.h"
#include "store/stamp.h"

#include <QDateTime>

#include <algorithm>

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

QString monthCountQuery(int year, int month, const QTimeZone& zone,
                        const store::TableLayout& layout)
{
    const store::StampRange range = store::monthRange(year, month, zone);
    const int days = QDate(year, month, 1).daysInMonth();
    // The WHERE clause is the one of a single day's count, so both see the
    // same rows.
    if (range.to - range.from == days * msPerDay) {
        // Days of 24 hours (UTC, or no clock change this month): the day
        // number is arithmetic. CAST keeps it whole for stamps stored as REAL.
        // A stamp the range test reads as a number, text included, is one
        // to the arithmetic too.
        return QStringLiteral("SELECT CAST((stamp - %1) / %2 AS INTEGER) AS day, count(*) FROM "
                              "%3 where %4 GROUP BY day")
            .arg(QString::number(range.from), QString::number(msPerDay),
                 store::pointsTable(layout), store::stampInRange(range, layout));
    }
    // A month with a clock change: each day ends at its own next midnight.
    QString cases;
    for (int day = 1; day < days; ++day)
        cases += QStringLiteral("WHEN %1 THEN %2 ")
                     .arg(store::stampBelow(store::startOfDay(QDate(year, month, day + 1), zone),
                                            layout),
                          QString::number(day - 1));
    return QStringLiteral("SELECT CASE %1ELSE %2 END AS day, count(*) FROM %3 where %4 GROUP BY day")
        .arg(cases, QString::number(days - 1), store::pointsTable(layout),
             store::stampInRange(range, layout));
}

std::vector<qint64> countDaysOfMonth(const store::Database& db, int year, int month,
                                     const QTimeZone& zone)
{
    return db.read([&] {
        std::vector<qint64> counts(size_t(QDate(year, month, 1).daysInMonth()), 0);
        if (const store::DayIndex* index = db.dayIndex()) {
            // Every day of every zone of our time starts on a slot; a zone's
            // old local mean time (an offset in odd seconds) does not.
            std::vector<store::StampRange> days;
            for (size_t i = 0; i < counts.size(); ++i)
                days.push_back(store::dayRange(QDate(year, month, int(i) + 1), zone));
            if (std::all_of(days.begin(), days.end(),
                            [&](store::StampRange day) { return index->answers(day); })) {
                for (size_t i = 0; i < counts.size(); ++i)
                    counts[i] = index->count(days[i]);
                return counts;
            }
        }
        store::Statement stmt = db.prepare(monthCountQuery(year, month, zone, db.layout()));
        while (stmt.step()) {
            const qint64 day = stmt.int64(0);
            if (day >= 0 && day < qint64(counts.size()))
                counts[size_t(day)] += stmt.int64(1);
        }
        return counts;
    });
}

std::vector<qint64> countDaysOfMonth(const store::Source& source, int year, int month,
                                     const QTimeZone& zone)
{
    std::vector<qint64> counts(size_t(QDate(year, month, 1).daysInMonth()), 0);
    for (const store::Database* file : source.filesFor(store::monthRange(year, month, zone))) {
        const std::vector<qint64> own = countDaysOfMonth(*file, year, month, zone);
        for (size_t i = 0; i < counts.size(); ++i)
            counts[i] += own[i];
    }
    return counts;
}

namespace {

OpeningDays openingDaysOf(const store::DayIndex& index, QDate today, const QTimeZone& zone)
{
    // Text stamps compare as text: the index knows nothing sure of the days.
    const store::StampRange thisMonth = store::monthRange(today.year(), today.month(), zone);
    if (!index.answers(thisMonth))
        return {today, {}, {}};
    const std::optional<store::StampRange> extent = index.extent();
    if (!extent)
        return {today, {}, {}};
    // The extent runs from the first slot with fixes to the end of the last,
    // so its last instant lies in the last slot.
    const QDate first = store::stampDay(extent->from, zone);
    const QDate last = store::stampDay(extent->to - 1, zone);
    if (!first.isValid() || !last.isValid())
        return {today, {}, {}};
    return {index.count(thisMonth) > 0 ? today : last, first, last};
}

} // namespace

OpeningDays openingDays(const store::Database& db, QDate today, const QTimeZone& zone)
{
    const store::DayIndex* index = db.dayIndex();
    if (!index) {
        // A file read without an index: its ends in id order, two look-ups.
        // A file they fail on still opens; its listing says what is wrong.
        try {
            const DayBounds bounds = fileDayBounds(db, zone);
            return {today, bounds.first, bounds.last};
        } catch (const store::Error&) {
            return {today, {}, {}};
        }
    }
    return openingDaysOf(*index, today, zone);
}

OpeningDays openingDays(const store::Source& source, QDate today, const QTimeZone& zone)
{
    if (!source.isFolder())
        return openingDays(*source.files().front(), today, zone);
    // Of a folder, the index of all its files, when each has one.
    const store::DayIndex* index = source.dayIndex();
    return index ? openingDaysOf(*index, today, zone) : OpeningDays{today, {}, {}};
}

std::vector<DayListRow> dayListRows(QDate date, const std::vector<qint64>& counts,
                                    const QLocale& locale)
{
    std::vector<DayListRow> rows;
    qint64 total = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
        total += counts[i];
        if (counts[i] > 0) {
            const QDate day(date.year(), date.month(), int(i) + 1);
            rows.push_back({locale.toString(day, QStringLiteral("d MMMM"))
                                + QStringLiteral(", points: ") + QString::number(counts[i]),
                            day});
        }
    }
    if (total > 0)
        rows.push_back(
            {QStringLiteral("Total: %1 points in %2").arg(total).arg(monthAndYear(date, locale)),
             {}});
    else
        rows.push_back({QStringLiteral("No points in: ") + monthAndYear(date, locale), {}});
    return rows;
}

QStringList dayListEntries(QDate date, const std::vector<qint64>& counts, const QLocale& locale)
{
    QStringList entries;
    for (const DayListRow& row : dayListRows(date, counts, locale))
        entries << row.text;
    return entries;
}

QString mapDateLabel(QDate date, const QLocale& locale)
{
    return locale.toString(date, QStringLiteral("dd MMMM yyyy"));
}

QString rangeDateLabel(QDate firstDay, QDate lastDay, const QLocale& locale)
{
    const QString pattern = QStringLiteral("d MMMM yyyy");
    if (firstDay == lastDay)
        return locale.toString(firstDay, pattern);
    return locale.toString(firstDay, pattern) + QStringLiteral(" \u2013 ")
           + locale.toString(lastDay, pattern);
}

QString dateFieldFormat(const QLocale& locale)
{
    const QString format = locale.dateFormat(QLocale::LongFormat);
    const auto separator = [](QChar c) {
        return c.isSpace() || c == QLatin1Char(',') || c == QChar(0x060C) || c == QChar(0xFF0C);
    };
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            result += c;
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (!quoted && c == QLatin1Char('d') && i + run < format.size() && format[i + run] == c)
            ++run;
        if (quoted || c != QLatin1Char('d') || run < 3) {
            result += format.mid(i, run);
            i += run;
            continue;
        }
        // The weekday goes with the separators that set it apart: those
        // after it, or before it when it ends the format. Leading the
        // format, it takes the word joined to it too (Thai "ddddที่").
        i += run;
        if (result.isEmpty()) {
            while (i < format.size() && !separator(format[i])
                   && !QStringLiteral("dMy'").contains(format[i]))
                ++i;
        }
        const qsizetype after = i;
        while (i < format.size() && separator(format[i]))
            ++i;
        if (i == format.size() || after == i) {
            while (!result.isEmpty() && separator(result.back()))
                result.chop(1);
        }
    }
    return result;
}

QString dayBoundsQuery(const store::TableLayout& layout)
{
    const QString table = store::pointsTable(layout);
    const QString order = store::idOrder(layout);
    return QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1), "
                          "(SELECT stamp FROM %1 ORDER BY %2 ASC LIMIT 1), "
                          "(SELECT stamp FROM %1 ORDER BY %2 DESC LIMIT 1)")
        .arg(table, order);
}

DayBounds fileDayBounds(const store::Database& db, const QTimeZone& zone)
{
    store::Statement stmt = db.prepare(dayBoundsQuery(db.layout()));
    if (!stmt.step() || stmt.int64(0) == 0)
        return {};
    const auto day = [&zone](qint64 stamp) { return store::stampDay(stamp, zone); };
    const QDate a = day(stmt.int64(1));
    const QDate b = day(stmt.int64(2));
    // A file written out of order still gives a range that runs forwards.
    return {qMin(a, b), qMax(a, b)};
}

QString selectedDateLogLine(QDate date, const QLocale& locale)
{
    return QStringLiteral("Selected month2: ")
           + locale.toString(date, QStringLiteral("yyyy, MMMM dd"));
}

} // namespace nav

/*
 * Turns visits into text in three shapes: plain lines with a total, a CSV document and a single
 * list entry. The visits are only read, with their trips already named, and the lists keep the
 * order they come in. Clock times are worked out from the stamps in the zone passed here, but the
 * day is taken ready made from visit.date, so the zone must be the one the visits were found with
 * or day and time can disagree.
 */
#include "visits/visitstext.h"

#include "trips/tripstext.h"

#include <QDateTime>

namespace visits {

namespace {

QDateTime localTime(qint64 stamp, const QTimeZone& zone)
{
    return QDateTime::fromMSecsSinceEpoch(stamp, zone);
}

QString spentText(const Visit& visit)
{
    // Standing alone is not enough: 90 s inside with the car stopped is below minStayMs (120 s)
    // and still reads as passed through.
    return visit.passedThrough() ? QStringLiteral("passed through")
                                 : trips::durationText(visit.spentMs());
}

} // namespace

QString tripText(const Visit& visit, const QTimeZone& zone)
{
    // The empty text fills the CSV's trip field; the other two callers test visit.trip first, so
    // the word "trip" never stands alone.
    return visit.trip ? trips::timeSpan(*visit.trip, zone) : QString();
}

QStringList textLines(const std::vector<Visit>& visits, const QTimeZone& zone)
{
    QStringList lines;
    qint64 spent = 0;
    qsizetype passed = 0;
    for (const Visit& visit : visits) {
        const QDateTime arrival = localTime(visit.arrival, zone);
        const QDateTime departure = localTime(visit.departure, zone);
        QString line = visit.date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
                       + arrival.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" - ")
                       + departure.toString(departure.date() == visit.date
                                                ? QStringLiteral("HH:mm:ss")
                                                : QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                       + QStringLiteral("  ") + spentText(visit);
        if (visit.trip)
            line += QStringLiteral("  trip ") + tripText(visit, zone);
        line += QStringLiteral("  %1 %2")
                    .arg(visit.fixes)
                    .arg(visit.fixes == 1 ? QStringLiteral("fix") : QStringLiteral("fixes"));
        lines << line;
        // Visits passed through add their time too, so the total can exceed the sum of the
        // durations printed.
        spent += visit.spentMs();
        if (visit.passedThrough())
            ++passed;
    }
    lines << QStringLiteral("Total: %1 %2 (%3 passed through), %4 spent")
                 .arg(visits.size())
                 .arg(visits.size() == 1 ? QStringLiteral("visit") : QStringLiteral("visits"))
                 .arg(passed)
                 .arg(trips::durationText(spent));
    return lines;
}

QByteArray csvDocument(const std::vector<Visit>& visits, const QTimeZone& zone)
{
    QByteArray document;
    const auto addLine = [&document](const QStringList& fields) {
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i)
                document += ',';
            document += trips::csvField(fields[i]);
        }
        document += "\r\n";
    };
    // The names must keep the order of the fields in the loop below.
    addLine({QStringLiteral("date"), QStringLiteral("arrival"), QStringLiteral("departure"),
             QStringLiteral("time spent"), QStringLiteral("passed through"), QStringLiteral("trip"),
             QStringLiteral("fixes")});
    // The time spent is written even for a visit passed through, which has its own column here.
    for (const Visit& visit : visits)
        addLine({visit.date.toString(QStringLiteral("yyyy-MM-dd")),
                 trips::clockTime(visit.arrival, zone, true),
                 trips::clockTime(visit.departure, zone, true),
                 trips::durationText(visit.spentMs()),
                 visit.passedThrough() ? QStringLiteral("yes") : QStringLiteral("no"),
                 tripText(visit, zone), QString::number(visit.fixes)});
    return document;
}

QString listEntry(const Visit& visit, const QTimeZone& zone, const QLocale& locale)
{
    // The locale shapes only the date.
    QString entry = locale.toString(visit.date, QStringLiteral("ddd d MMM yyyy"))
                    + QStringLiteral(", ") + trips::clockTime(visit.arrival, zone) + QChar(0x2013)
                    + trips::clockTime(visit.departure, zone) + QStringLiteral(", ")
                    + spentText(visit);
    if (visit.trip)
        entry += QStringLiteral(", trip ") + tripText(visit, zone);
    return entry;
}

} // namespace visits

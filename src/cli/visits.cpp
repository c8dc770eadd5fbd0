#include "cli/commands.h"
#include "cli/common.h"
#include "cli/track.h"

#include "historymap/historymap.h"
#include "map/range.h"
#include "pass/historypass.h"
#include "store/indexcache.h"
#include "visits/nearby.h"
#include "visits/visitstext.h"

#include <cmath>

namespace cli {

namespace {

// --at LATITUDE,LONGITUDE: the middle of the circle, in degrees.
visits::Circle circleFrom(const QCommandLineParser& parser)
{
    if (!parser.isSet(QStringLiteral("at")))
        throw UsageError(QStringLiteral("--at: give the place as LATITUDE,LONGITUDE."));
    const QString text = parser.value(QStringLiteral("at"));
    const QStringList parts = text.split(QLatin1Char(','));
    visits::Circle circle;
    bool latitudeOk = false;
    bool longitudeOk = false;
    if (parts.size() == 2) {
        circle.latitude = parts[0].trimmed().toDouble(&latitudeOk);
        circle.longitude = parts[1].trimmed().toDouble(&longitudeOk);
    }
    // toDouble() takes "nan" and "inf": the comparisons refuse them too.
    if (!latitudeOk || !longitudeOk || !(std::abs(circle.latitude) <= 90)
        || !(std::abs(circle.longitude) <= 180))
        throw UsageError(QStringLiteral("--at: \"%1\" is no place; give LATITUDE,LONGITUDE in "
                                        "degrees, such as 52.52,13.405.")
                             .arg(text));
    if (parser.isSet(QStringLiteral("radius"))) {
        const QString radius = parser.value(QStringLiteral("radius"));
        bool ok = false;
        circle.radiusM = radius.trimmed().toDouble(&ok);
        if (!ok || !(circle.radiusM > 0) || !std::isfinite(circle.radiusM))
            throw UsageError(
                QStringLiteral("--radius: \"%1\" is no radius; give metres above 0, such as 100.")
                    .arg(radius));
    }
    return circle;
}

// --from and --to, each optional: the history from its start, or to its end.
std::optional<store::StampRange> rangeOf(const QCommandLineParser& parser, const QTimeZone& zone)
{
    const bool from = parser.isSet(QStringLiteral("from"));
    const bool to = parser.isSet(QStringLiteral("to"));
    if (!from && !to)
        return std::nullopt;
    store::StampRange range = store::wholeHistory();
    if (from)
        range.from = store::startOfDay(
            parseDate(parser.value(QStringLiteral("from")), QStringLiteral("--from")), zone);
    if (to)
        range.to = store::dayRange(
                       parseDate(parser.value(QStringLiteral("to")), QStringLiteral("--to")), zone)
                       .to;
    if (from && to && range.from >= range.to)
        throw UsageError(
            QStringLiteral("--from %1, --to %2: the start date is after the end date.")
                .arg(parser.value(QStringLiteral("from")), parser.value(QStringLiteral("to"))));
    return range;
}

} // namespace

int runVisits(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Prints every visit of a place, newest first: the times the car was within the radius "
        "of it, runs of fixes less than 5 minutes apart making one visit. One a line (date, "
        "arrival and departure, time spent, the trip it belongs to) with a total, or with "
        "--csv for a spreadsheet. A visit of less than 2 minutes, or with every fix moving, "
        "is \"passed through\"."));
    addTrackArgument(parser);
    parser.addOption({QStringLiteral("at"),
                      QStringLiteral("The place: latitude and longitude in degrees, such as "
                                     "52.52,13.405."),
                      QStringLiteral("LATITUDE,LONGITUDE")});
    parser.addOption(
        {QStringLiteral("radius"),
         QStringLiteral("How near the place a fix counts as there, in metres (default %1).")
             .arg(visits::defaultRadiusM),
         QStringLiteral("METRES")});
    parser.addOption({QStringLiteral("from"),
                      QStringLiteral("First day to look in (from the first fix without it)."),
                      QStringLiteral("YYYY-MM-DD")});
    parser.addOption({QStringLiteral("to"),
                      QStringLiteral("Last day to look in, included (to the last fix without it)."),
                      QStringLiteral("YYYY-MM-DD")});
    addZoneOption(parser);
    addCsvOption(parser);
    addOutputOption(parser);
    return runCommand(parser, args, [&] {
        const QString path = positionals(parser, 1).at(0);
        const visits::Circle circle = circleFrom(parser);
        const QTimeZone zone = zoneFrom(parser);
        const std::optional<store::StampRange> range = rangeOf(parser, zone);
        refuseTrackFileAsOutput(parser, path);
        toLog(QStringLiteral("OpenFile: ") + path);
        // With the cache, the history's map of where the car was when
        // leads to the few stretches that can hold a visit.
        const bool indexed = store::IndexCache::enabled() && !range;
        const Track track(path, indexed ? store::Indexing::Build : store::Indexing::None);
        const visits::RangeVisits found =
            indexed ? visits::visitsNear(track.source(),
                                             pass::learnHistory(track.source(), zone, toLog, {.grid = false}),
                                             circle, zone, toLog)
                    : visits::findVisits(track.source(), circle, range, zone, toLog);
        for (const QString& note : found.notes())
            printNote(note);
        if (found.positions == 0)
            throw Failure(QString::fromLatin1(map::noTrack));
        if (parser.isSet(QStringLiteral("csv"))) {
            writeOutput(parser, visits::csvDocument(found.visits, zone));
            return;
        }
        QByteArray text;
        for (const QString& line : visits::textLines(found.visits, zone))
            text += line.toUtf8() + '\n';
        writeOutput(parser, text);
    });
}

} // namespace cli

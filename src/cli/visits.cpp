/*
 * Runs the command that lists the visits to one place in a driving history. The options are first
 * turned into a circle, a time zone and an optional range of stamps, then the track is opened and
 * searched, and the visits found are written as text or as CSV. A place given by name goes through
 * the table of towns and brings its own radius, which an explicit radius replaces. Wrong arguments
 * leave the helpers as UsageError, before the track is opened; a track without positions ends in
 * Failure, before output is written.
 */
#include "cli/commands.h"
#include "cli/common.h"
#include "cli/track.h"

#include "historymap/historymap.h"
#include "map/range.h"
#include "pass/historypass.h"
#include "store/indexcache.h"
#include "towns/towns.h"
#include "visits/nearby.h"
#include "visits/visitstext.h"

#include <algorithm>
#include <cmath>

namespace cli {

namespace {

// --at NAME: the town of that name, the circle as wide as the town. A name
// that several towns have is wrong usage, the towns listed to choose from.
visits::Circle townCircle(const QString& text)
{
    const std::vector<const towns::Town*> found = towns::townsNamed(text);
    if (found.empty())
        throw UsageError(QStringLiteral("--at: no town is called \"%1\"; give the name of a "
                                        "town of at least 1,000 people, such as \"Potsdam, DE\", "
                                        "or LATITUDE,LONGITUDE in degrees, such as 52.52,13.405.")
                             .arg(text));
    if (found.size() > 1) {
        // The count is filled in first, then the other three in a single call, so that a percent
        // sign and digit typed in the name are not taken for a placeholder. The first town found
        // serves as the example of how to add a country.
        QString message = QStringLiteral("--at: %1 towns are called \"%2\"; add the country, or "
                                         "the region and the country, of the one meant (such as "
                                         "\"%3, %4\"):")
                              .arg(found.size())
                              .arg(text.trimmed(), found.front()->name, found.front()->country);
        for (const towns::Town* town : found)
            message += QStringLiteral("\n  ") + towns::townChoice(*town);
        throw UsageError(message);
    }
    const towns::Town& town = *found.front();
    // Logged because the name alone does not show which town and middle the search uses.
    toLog(QStringLiteral("Town: %1 at %2, %3")
              .arg(towns::townChoice(town))
              .arg(town.latitude)
              .arg(town.longitude));
    return visits::Circle{town.latitude, town.longitude, towns::townRadiusM(town)};
}

// --at LATITUDE,LONGITUDE (or a town's name): the middle of the circle, in
// degrees.
visits::Circle circleFrom(const QCommandLineParser& parser)
{
    // The parser itself knows no compulsory options, so a missing --at has to be refused here.
    if (!parser.isSet(QStringLiteral("at")))
        throw UsageError(QStringLiteral("--at: give the place as LATITUDE,LONGITUDE."));
    const QString text = parser.value(QStringLiteral("at"));
    // A comma alone does not tell numbers from names. "52.52,13.405" gives two parts that both
    // convert; "Potsdam, DE" gives two that do not, and "Springfield, IL, US" gives three, so both
    // flags stay false and the letters lead to the town lookup. "52.52" has neither a second part
    // nor a letter and is refused.
    const QStringList parts = text.split(QLatin1Char(','));
    visits::Circle circle;
    bool latitudeOk = false;
    bool longitudeOk = false;
    if (parts.size() == 2) {
        circle.latitude = parts[0].trimmed().toDouble(&latitudeOk);
        circle.longitude = parts[1].trimmed().toDouble(&longitudeOk);
    }
    // Not two numbers, but words: a town's name.
    if ((!latitudeOk || !longitudeOk)
        && std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); }))
        circle = townCircle(text);
    // toDouble() takes "nan" and "inf": the comparisons refuse them too.
    else if (!latitudeOk || !longitudeOk || !(std::abs(circle.latitude) <= 90)
             || !(std::abs(circle.longitude) <= 180))
        throw UsageError(QStringLiteral("--at: \"%1\" is no place; give LATITUDE,LONGITUDE in "
                                        "degrees, such as 52.52,13.405.")
                             .arg(text));
    // Read after the place, since a town's circle replaces the whole struct and would overwrite a
    // radius set earlier. Without --radius, the circle keeps the town's radius or the one it was
    // created with.
    if (parser.isSet(QStringLiteral("radius"))) {
        const QString radius = parser.value(QStringLiteral("radius"));
        bool ok = false;
        circle.radiusM = radius.trimmed().toDouble(&ok);
        // The negated comparison also refuses "nan", which compares false with everything; "inf"
        // is above 0 and needs the check for finiteness.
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
    // No range is not the same as a range over everything: the caller takes the indexed search
    // only when this is empty.
    if (!from && !to)
        return std::nullopt;
    // Starts with both sides open, so that an option left out leaves its side at the history's
    // limit.
    store::StampRange range = store::wholeHistory();
    if (from)
        range.from = store::startOfDay(
            parseDate(parser.value(QStringLiteral("from")), QStringLiteral("--from")), zone);
    // Takes the end of the day, not its start, so that the last day is searched whole.
    if (to)
        range.to = store::dayRange(
                       parseDate(parser.value(QStringLiteral("to")), QStringLiteral("--to")), zone)
                       .to;
    // One day given for both passes, as its start lies before its end. With --from 2024-05-02 and
    // --to 2024-05-01 the range would start no earlier than it ends. With only one side given
    // there is nothing to compare.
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
                                     "52.52,13.405, or the name of a town of at least 1,000 "
                                     "people, with its country where towns share the name: "
                                     "\"Potsdam, DE\", \"Springfield, IL, US\"."),
                      QStringLiteral("LATITUDE,LONGITUDE|TOWN")});
    parser.addOption(
        {QStringLiteral("radius"),
         QStringLiteral("How near the place a fix counts as there, in metres (default %1; for "
                        "a town, from 1,000 to 20,000 by its people).")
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
    // The work is handed over as a lambda, so whatever it throws reaches runCommand, whose result
    // becomes the command's own.
    return runCommand(parser, args, [&] {
        const QString path = positionals(parser, 1).at(0);
        const visits::Circle circle = circleFrom(parser);
        // The zone comes before the range because it decides at which stamp a day starts and ends.
        const QTimeZone zone = zoneFrom(parser);
        const std::optional<store::StampRange> range = rangeOf(parser, zone);
        // Checked before anything is opened or written, so that the output cannot replace the
        // history being read.
        refuseTrackFileAsOutput(parser, path);
        toLog(QStringLiteral("OpenFile: ") + path);
        // With the cache, the history's map of where the car was when
        // leads to the few stretches that can hold a visit.
        const bool indexed = store::IndexCache::enabled() && !range;
        // One flag picks both how the track is opened and which search runs, so the two must stay
        // in step. A range rules the index out: visitsNear takes none, while findVisits does.
        const Track track(path, indexed ? store::Indexing::Build : store::Indexing::None);
        const visits::RangeVisits found =
            indexed ? visits::visitsNear(track.source(),
                                             pass::learnHistory(track.source(), zone, toLog, {.grid = false}),
                                             circle, zone, toLog)
                    : visits::findVisits(track.source(), circle, range, zone, toLog);
        // Printed ahead of the check below, so that the notes are seen even when the command then
        // fails.
        for (const QString& note : found.notes())
            printNote(note);
        // Counts positions, not visits: a history that never comes near the place is no failure
        // and goes on to the output with an empty list.
        if (found.positions == 0)
            throw Failure(QString::fromLatin1(map::noTrack));
        if (parser.isSet(QStringLiteral("csv"))) {
            writeOutput(parser, visits::csvDocument(found.visits, zone));
            return;
        }
        QByteArray text;
        // Each line gets its line feed, the last one too.
        for (const QString& line : visits::textLines(found.visits, zone))
            text += line.toUtf8() + '\n';
        writeOutput(parser, text);
    });
}

} // namespace cli

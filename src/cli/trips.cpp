#include "cli/commands.h"
#include "cli/common.h"
#include "cli/places.h"
#include "cli/track.h"

#include "map/range.h"
#include "store/database.h"
#include "store/indexcache.h"
#include "store/rangewalk.h"
#include "places/places.h"
#include "trips/tripstext.h"

namespace cli {

int runTrips(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Prints the trips of a day or a date range: one a line with a total, or "
                       "with --csv a mileage log for a spreadsheet, whose last columns name the "
                       "places where each trip started and ended (see the places command)."));
    addTrackArgument(parser);
    addRangeOptions(parser);
    addCsvOption(parser);
    addUnitsOption(parser);
    addOutputOption(parser);
    return runCommand(parser, args, [&] {
        const QString path = positionals(parser, 1).at(0);
        const store::StampRange range = rangeFrom(parser);
        const QTimeZone zone = zoneFrom(parser);
        const geo::Units units = unitsFrom(parser);
        refuseTrackFileAsOutput(parser, path);
        toLog(QStringLiteral("OpenFile: ") + path);
        const bool csv = parser.isSet(QStringLiteral("csv"));
        // The log names the places where trips start and end: those of the
        // whole history. A range that holds it gathers them from its own
        // split; another takes them from what the walk of each file learnt,
        // kept in the cache (with the cache, the files open with their day
        // indexes for that).
        const Track track(path, csv && store::IndexCache::enabled() ? store::Indexing::Build
                                                                    : store::Indexing::None);
        const bool whole = csv && holdsWholeHistory(track.source(), range);
        places::PlaceGatherer gatherer(zone);
        trips::RangeSplitter splitter(toLog);
        if (whole)
            splitter.listen(&gatherer);
        store::walkRange(track.source(), range, {&splitter}, {.log = toLog, .logQueries = true});
        const trips::RangeTrips found = splitter.take();
        for (const QString& note : found.notes(units))
            printNote(note);
        if (found.positions == 0)
            throw Failure(QString::fromLatin1(map::noTrack));
        if (csv) {
            std::vector<places::Place> places;
            if (whole) {
                places = gatherer.take();
                places::namePlaces(places, places::PlaceNames());
            } else {
                places = namedPlaces(track.source(), zone);
            }
            writeOutput(parser, trips::csvDocument(found.trips, zone, places::placeNames(places),
                                                   units, places::townNames(places)));
            return;
        }
        QByteArray text;
        for (const QString& line : trips::textLines(found.trips, zone, units))
            text += line.toUtf8() + '\n';
        writeOutput(parser, text);
    });
}

} // namespace cli

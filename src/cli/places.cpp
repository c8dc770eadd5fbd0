/*
 * Gathers the places where the car stood from what one walk of the history learns, names them, and
 * prints them as a list or as time spent per period. learntPlaces does the gathering, both for the
 * places command and for namedPlaces, which other commands call. In the command, names given with
 * --name are stored before the places are learnt, so that they show in the same run.
 * holdsWholeHistory stands apart: it asks the database only for the end rows of each file, which
 * lets a caller skip a second walk.
 */
#include "cli/places.h"

#include "cli/commands.h"
#include "cli/common.h"
#include "cli/track.h"

#include "pass/historypass.h"
#include "store/database.h"
#include "store/indexcache.h"
#include "store/rangewalk.h"
#include "towns/towns.h"
#include "trips/tripstext.h"

#include <cmath>
#include <optional>
#include <thread>

namespace cli {

namespace {

// "52.52,13.405=Gym": where and what to call a place.
struct Naming {
    double latitude = 0;
    double longitude = 0;
    QString name;
};

// Splits at the first equals sign, then at the comma. "52.52,13.405=Gym" gives 52.52, 13.405 and
// "Gym"; spaces around the numbers are dropped, those in the name are kept.
Naming namingFrom(const QString& text)
{
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    const QStringList position = text.left(equals).split(QLatin1Char(','));
    Naming naming;
    bool latitudeOk = false;
    bool longitudeOk = false;
    // Without an equals sign indexOf() gives -1, and with nothing before it 0. Either way both
    // flags stay false and the check below throws.
    if (equals > 0 && position.size() == 2) {
        naming.latitude = position[0].trimmed().toDouble(&latitudeOk);
        naming.longitude = position[1].trimmed().toDouble(&longitudeOk);
    }
    // The limits themselves pass: latitude 90 and longitude 180 are accepted.
    if (!latitudeOk || !longitudeOk || std::abs(naming.latitude) > 90
        || std::abs(naming.longitude) > 180)
        throw UsageError(QStringLiteral("--name takes LATITUDE,LONGITUDE=NAME, not \"%1\".")
                             .arg(text));
    // Everything after the first equals sign belongs to the name, so "1,2=A=B" names the place
    // "A=B". Nothing after it gives an empty name, which is how a name is forgotten.
    naming.name = text.mid(equals + 1);
    return naming;
}

// The grid and the where part of the map are switched off, as the places do not need them. count
// may be null; otherwise it receives the walk's counts, from which the caller reads glitches and
// positions.
std::vector<places::Place> learntPlaces(const store::Source& source, const QTimeZone& zone,
                                     const geo::Log& log, store::RangeCount* count)
{
    // The stops of each file come from the one walk that learns the whole
    // history (and keeps what it learnt), not from a walk of their own.
    const historymap::HistoryMap map = pass::learnHistory(source, zone, log, {.grid = false, .where = false});
    if (count)
        *count = map.count();
    std::vector<places::Place> places = places::placesOf(map, zone);
    // A new PlaceNames is made at this point, so runPlaces has to store its --name values before
    // it calls here.
    places::namePlaces(places, places::PlaceNames());
    return places;
}

} // namespace

bool holdsWholeHistory(const store::Source& source, store::StampRange range)
{
    for (const store::Database* file : source.files()) {
        const auto endInRange = [&](const char* order) {
            // The inner query picks the one row at an end of the file, and the outer one counts it
            // only if its stamp is in range, so the result is 1 or 0. The range excludes its end:
            // with from 100 and to 200, a last stamp of 199 counts and one of 200 does not. A file
            // without rows gives 0, and so the answer false.
            return file->getSQLCount(
                       QStringLiteral("SELECT count(*) FROM (SELECT stamp FROM points ORDER BY "
                                      "rowid %1 LIMIT 1) WHERE stamp >= %2 AND stamp < %3")
                           .arg(QLatin1String(order))
                           .arg(range.from)
                           .arg(range.to))
                   == 1;
        };
        try {
            // Both ends are looked up within one read() call; the second query is skipped when the
            // first row already lies outside.
            if (!file->read([&] { return endInRange("ASC") && endInRange("DESC"); }))
                return false;
        } catch (const store::Error&) {
            return false; // no rowid to go by: read the whole history
        }
    }
    // Reached when no file had an end outside the range, which is also the case for a source
    // without files.
    return true;
}

std::vector<places::Place> namedPlaces(const store::Source& source, const QTimeZone& zone)
{
    // Without a log and a count, the glitches of this walk are not passed on to the caller.
    return learntPlaces(source, zone, {}, nullptr);
}

int runPlaces(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Prints the places where the car stood, gathered from the stops of every "
                       "fix: one a line (name, position, visits, time spent, last visit), or "
                       "with --csv for a spreadsheet. \"Home\" is the place of the most nights, "
                       "\"Work\" the one of the most weekday working hours elsewhere; the names "
                       "given with --name (kept in drovanta/places.ini in the user's "
                       "configuration folder) go first. With --by, the time spent at each "
                       "place in each week (Monday to Sunday, ISO week numbers), month or year "
                       "of --tz, one place and period a line, periods in order."));
    addTrackArgument(parser);
    addZoneOption(parser);
    addCsvOption(parser);
    parser.addOption(
        {QStringLiteral("name"),
         QStringLiteral("Names the place at LATITUDE,LONGITUDE (within 100 m) before printing; "
                        "an empty NAME forgets its name. Names \"Home\" and \"Work\" correct "
                        "those found."),
         QStringLiteral("LATITUDE,LONGITUDE=NAME")});
    parser.addOption({QStringLiteral("by"),
                      QStringLiteral("week, month or year: the time spent at each place in "
                                     "each of them."),
                      QStringLiteral("PERIOD")});
    addOutputOption(parser);
    return runCommand(parser, args, [&] {
        const QString path = positionals(parser, 1).at(0);
        // Stays empty without --by, which selects the plain list of places further down.
        std::optional<places::By> by;
        if (parser.isSet(QStringLiteral("by"))) {
            const QString byText = parser.value(QStringLiteral("by"));
            by = places::byNamed(byText);
            if (!by)
                throw UsageError(QStringLiteral("--by takes week, month or year, not \"%1\".")
                                     .arg(byText));
        }
        const QTimeZone zone = zoneFrom(parser);
        std::vector<Naming> namings;
        // Every --name is parsed before any is stored, so one malformed value stops the command
        // with no name changed.
        for (const QString& text : parser.values(QStringLiteral("name")))
            namings.push_back(namingFrom(text));
        refuseTrackFileAsOutput(parser, path);
        toLog(QStringLiteral("OpenFile: ") + path);
        // The towns that name the places of the CSV, read meanwhile on a
        // core of their own.
        std::jthread towns;
        // The thread starts only for the plain CSV; the period tables do not wait for it. A
        // std::jthread joins when it is destroyed, so leaving this block by a return or an
        // exception also waits for the towns to load.
        if (parser.isSet(QStringLiteral("csv")) && !by)
            towns = std::jthread([] { towns::Towns::shipped(); });
        // With the cache, what the walk of each file learns is kept, and
        // the places after it cost no walk.
        const Track track(path, store::IndexCache::enabled() ? store::Indexing::Build
                                                             : store::Indexing::None);
        places::PlaceNames names;
        // Stored in the order of the command line and before learntPlaces runs, which looks the
        // names up.
        for (const Naming& naming : namings) {
            if (!names.setName(naming.latitude, naming.longitude, naming.name))
                throw Failure(QStringLiteral("Cannot write the place names to \"%1\".")
                                  .arg(places::PlaceNames::userFileName()));
        }
        store::RangeCount count;
        const std::vector<places::Place> places = learntPlaces(track.source(), zone, toLog, &count);
        // Comes before the check for positions, so that the glitches are told even when the
        // command then fails.
        if (const QString note = count.glitches.note(); !note.isEmpty())
            printNote(note);
        if (count.positions == 0)
            throw Failure(QStringLiteral("No track: no fix to gather places from."));
        // --by is handled first and returns, so together with --csv it gives the table of periods
        // and not that of places.
        if (by) {
            const std::vector<places::PeriodTime> times = places::timeByPeriod(places, *by, zone);
            if (parser.isSet(QStringLiteral("csv"))) {
                writeOutput(parser, places::periodCsv(places, times, *by));
                return;
            }
            QByteArray text;
            for (const QString& line : places::periodTextLines(places, times, *by))
                text += line.toUtf8() + '\n';
            writeOutput(parser, text);
            return;
        }
        if (parser.isSet(QStringLiteral("csv"))) {
            writeOutput(parser, places::placesCsv(places, zone));
            return;
        }
        QByteArray text;
        for (const QString& line : places::placesTextLines(places, zone))
            text += line.toUtf8() + '\n';
        writeOutput(parser, text);
    });
}

} // namespace cli

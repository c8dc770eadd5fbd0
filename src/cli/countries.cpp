/*
 * Turns a track file into a list of countries with days and distance. Options are read first, then
 * the per-day summaries in the chosen zone and year are folded into countries, and the result goes
 * out as CSV or text through the same output path.
 */
#include "cli/commands.h"
#include "cli/common.h"
#include "cli/summarydays.h"
#include "cli/track.h"

#include "summary/countrydays.h"

#include <QLocale>

namespace cli {

int runCountries(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Prints the countries the car was in: for each, the days (in the days of --tz), the "
        "distance driven there, and the first and last day. A country counts for a day when "
        "the car spent five minutes in it or drove a kilometre there."));
    addTrackArgument(parser);
    addYearOption(parser);
    addZoneOption(parser);
    addCsvOption(parser);
    addUnitsOption(parser);
    addOutputOption(parser);
    return runCommand(parser, args, [&] {
        const QString path = positionals(parser, 1).at(0);
        const std::optional<int> year = yearFrom(parser);
        const QTimeZone zone = zoneFrom(parser);
        const geo::Units units = unitsFrom(parser);
        // Refused before the scan, so a mistaken -o fails early and the track is still there to
        // read.
        refuseTrackFileAsOutput(parser, path);
        const std::vector<summary::CountryDays> countries =
            summary::countryDaysOf(summaryDays(path, zone, year));
        // Only the text takes a locale; the CSV is formatted without one.
        if (parser.isSet(QStringLiteral("csv")))
            writeOutput(parser, summary::countriesCsv(countries, units));
        else
            writeOutput(parser, summary::countriesText(countries, QLocale(), units).toUtf8());
    });
}

} // namespace cli

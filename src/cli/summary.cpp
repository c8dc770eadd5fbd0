/*
 * Adds up the driving of each day into years, months or days and prints the result as text or CSV.
 * The command checks its options first, gets the days from summaryDays, lets addUp group them, and
 * formats the periods. yearFrom and summaryDays are declared in a header of their own, so that
 * other commands can pick their days in the same way. Whether the cache is on decides how the days
 * are found, not what is done with them afterwards.
 */
#include "cli/commands.h"
#include "cli/common.h"
#include "cli/summarydays.h"
#include "cli/track.h"

#include "store/indexcache.h"
#include "summary/daycache.h"
#include "summary/summary.h"

#include <QLocale>

namespace cli {

void addYearOption(QCommandLineParser& parser)
{
    parser.addOption({QStringLiteral("year"), QStringLiteral("Only the days of that year."),
                      QStringLiteral("YYYY")});
}

std::optional<int> yearFrom(const QCommandLineParser& parser)
{
    // No option means all years; a value that cannot be read is an error and never falls back to
    // that.
    if (!parser.isSet(QStringLiteral("year")))
        return std::nullopt;
    // The text is read as a date with only a year in it, so "2025" gives some day of 2025, of
    // which just the year is used.
    const QDate first = dateFromText(parser.value(QStringLiteral("year")), QStringLiteral("yyyy"));
    if (!first.isValid())
        throw UsageError(QStringLiteral("--year takes a year such as 2025, not \"%1\".")
                             .arg(parser.value(QStringLiteral("year"))));
    return first.year();
}

std::vector<summary::Day> summaryDays(const QString& path, const QTimeZone& zone,
                                      std::optional<int> year)
{
    toLog(QStringLiteral("OpenFile: ") + path);
    // With the cache, the figures of each day are kept there: the next
    // summary reads only the days added since.
    const bool cached = store::IndexCache::enabled();
    const Track track(path, cached ? store::Indexing::Build : store::Indexing::None);
    // With the cache the figures of all days are fetched, and the year is picked from them
    // afterwards, so what is kept does not depend on --year. Without it the year goes into the
    // walk itself.
    return cached ? summary::daysOfYear(summary::cachedDaysOf(track.source(), zone, toLog), year)
                  : summary::daysOf(track.source(), zone, year, toLog);
}

int runSummary(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Prints how much was driven: distance, driving time, days driven, trips, the longest "
        "trip and the top speed, by year, month or day, in the days of --tz."));
    addTrackArgument(parser);
    addYearOption(parser);
    parser.addOption({QStringLiteral("by"),
                      QStringLiteral("year, month (the default) or day."),
                      QStringLiteral("PERIOD"), QStringLiteral("month")});
    addZoneOption(parser);
    addCsvOption(parser);
    addUnitsOption(parser);
    addOutputOption(parser);
    return runCommand(parser, args, [&] {
        const QString path = positionals(parser, 1).at(0);
        const QString byText = parser.value(QStringLiteral("by"));
        summary::By by = summary::By::Month;
        // "month", the option's default, matches none of the branches and leaves the initial
        // value; any other word, "Month" included, is wrong usage.
        if (byText == QLatin1String("year"))
            by = summary::By::Year;
        else if (byText == QLatin1String("day"))
            by = summary::By::Day;
        else if (byText != QLatin1String("month"))
            throw UsageError(QStringLiteral("--by takes year, month or day, not \"%1\".")
                                 .arg(byText));
        const std::optional<int> year = yearFrom(parser);
        const QTimeZone zone = zoneFrom(parser);
        const geo::Units units = unitsFrom(parser);
        // The last check before the track is opened, after all options have been read.
        refuseTrackFileAsOutput(parser, path);
        const std::vector<summary::Day> days = summaryDays(path, zone, year);
        const std::vector<summary::Period> periods = summary::addUp(days, by);
        // The CSV takes no locale, so that its figures do not follow the user's settings as those
        // of the text do.
        if (parser.isSet(QStringLiteral("csv")))
            writeOutput(parser, summary::csvDocument(periods, by, units));
        else
            writeOutput(parser, summary::textDocument(periods, QLocale(), units).toUtf8());
    });
}

} // namespace cli

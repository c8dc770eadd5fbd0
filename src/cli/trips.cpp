#include "cli/commands.h"
#include "cli/common.h"
#include "cli/track.h"

#include "map/range.h"
#include "store/database.h"
#include "trips/tripstext.h"

namespace cli {

int runTrips(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Prints the trips of a day or a date range: one a line with a total, or "
                       "with --csv a mileage log for a spreadsheet."));
    parser.addPositionalArgument(QStringLiteral("FILE"), trackArgumentHelp());
    addRangeOptions(parser);
    parser.addOption({QStringLiteral("csv"),
                      QStringLiteral("Comma-separated values (RFC 4180) with a header line.")});
    addOutputOption(parser);
    return runCommand(parser, args, [&] {
        const QString path = positionals(parser, 1).at(0);
        const store::StampRange range = rangeFrom(parser);
        const QTimeZone zone = zoneFrom(parser);
        refuseTrackFileAsOutput(parser, path);
        toLog(QStringLiteral("OpenFile: ") + path);
        const Track track(path);
        const trips::RangeTrips found = trips::splitRange(track.source(), range, toLog);
        for (const QString& note : found.notes())
            printNote(note);
        if (found.positions == 0)
            throw Failure(QString::fromLatin1(map::noTrack));
        if (parser.isSet(QStringLiteral("csv"))) {
            writeOutput(parser, trips::csvDocument(found.trips, zone));
            return;
        }
        QByteArray text;
        for (const QString& line : trips::textLines(found.trips, zone))
            text += line.toUtf8() + '\n';
        writeOutput(parser, text);
    });
}

} // namespace cli

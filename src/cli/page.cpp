/*
 * Draws a range of a track as the command line asks for it, and writes the resulting map page.
 * addDrawOptions and drawFromArguments belong together: the second reads the options that the
 * first adds, so a command has to call the first on its parser before parsing. The page command
 * sets its own extras in the options, lets drawFromArguments fill in the rest, and writes the html
 * of the drawing it gets back.
 */
#include "cli/commands.h"
#include "cli/common.h"
#include "cli/drawing.h"
#include "cli/track.h"

#include "map/range.h"

namespace cli {

void addDrawOptions(QCommandLineParser& parser)
{
    parser.addOption(
        {QStringLiteral("speed-colors"),
         QStringLiteral("Colour segments by speed (\"Use one track color (Red)\" cleared).")});
    parser.addOption({QStringLiteral("no-thinning"),
                      QStringLiteral("Draw every close fix (\"Optimize long tracks\" cleared).")});
    addRangeOptions(parser);
    addUnitsOption(parser);
}

map::Drawing drawFromArguments(const QCommandLineParser& parser, map::DrawOptions options)
{
    const QString path = positionals(parser, 1).at(0);
    // Range, zone and units are all read before the track is opened, so wrong usage is reported
    // without touching the file.
    const store::StampRange range = rangeFrom(parser);
    // Both switches turn a default off: without them the track has one colour and is thinned.
    // Whatever the caller set in these two fields is overwritten.
    options.oneColor = !parser.isSet(QStringLiteral("speed-colors"));
    options.optimize = !parser.isSet(QStringLiteral("no-thinning"));
    options.zone = zoneFrom(parser);
    options.units = unitsFrom(parser);
    toLog(QStringLiteral("OpenFile: ") + path);
    const Track track(path);
    store::Glitches glitches;
    // drawRange hands the glitches to the callback as well, because without a drawing there is
    // nothing left to ask for its notes.
    std::optional<map::Drawing> drawing =
        map::drawRange(track.source(), range, options, map::Credentials::load(), toLog,
                       [&](const map::RangeFound& found) { glitches = found.glitches; });
    if (!drawing) {
        // The only notes on this path; with a drawing, its own notes are printed below instead.
        if (glitches.count)
            printNote(glitches.note(options.units));
        throw Failure(QString::fromLatin1(map::noTrack));
    }
    for (const QString& note : drawing->notes(options.units))
        printNote(note);
    // The function returns the drawing itself and not the optional, so it is moved out explicitly
    // to spare a copy of the page.
    return std::move(*drawing);
}

int runPage(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes the map page of a day or a date range, as the viewer loads it."));
    addTrackArgument(parser);
    addDrawOptions(parser);
    // The additions the window puts after the track; without them the page
    // is the plain page.
    parser.addOption({QStringLiteral("fit"),
                      QStringLiteral("Fit the map to the track (\"Fit the map to the track\").")});
    parser.addOption({QStringLiteral("markers"),
                      QStringLiteral("Mark the start and the end with their clock times.")});
    parser.addOption({QStringLiteral("legend"),
                      QStringLiteral("Explain the speed colours (with --speed-colors).")});
    parser.addOption({QStringLiteral("scale"), QStringLiteral("Show a metric scale bar.")});
    parser.addOption({QStringLiteral("canvas"),
                      QStringLiteral("Draw the lines on one canvas, as the viewer does: light for "
                                     "a year of lines.")});
    addOutputOption(parser);
    return runCommand(parser, args, [&] {
        // Has to come before drawFromArguments, which opens and reads the track.
        refuseTrackFileAsOutput(parser, positionals(parser, 1).at(0));
        map::DrawOptions options;
        options.fit = parser.isSet(QStringLiteral("fit"));
        options.markers = parser.isSet(QStringLiteral("markers"));
        options.legend = parser.isSet(QStringLiteral("legend"));
        options.scale = parser.isSet(QStringLiteral("scale"));
        options.canvas = parser.isSet(QStringLiteral("canvas"));
        writeOutput(parser, drawFromArguments(parser, options).html);
    });
}

} // namespace cli

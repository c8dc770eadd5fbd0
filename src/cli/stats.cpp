/*
 * Draws the range just as the page command does, but prints only the statistics that come with the
 * drawing.
 */
#include "cli/commands.h"
#include "cli/common.h"
#include "cli/drawing.h"
#include "cli/track.h"

#include "map/stats.h"

#include <QLocale>

namespace cli {

int runStats(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Prints the trip statistics of a day or a date range, as the viewer shows them."));
    addTrackArgument(parser);
    addDrawOptions(parser);
    return runCommand(parser, args, [&] {
        const map::Drawing drawing = drawFromArguments(parser, {});
        // The text is encoded for the user's locale, not as UTF-8, since it goes straight to
        // standard output; this command has no output option.
        writeStandardOutput(map::statsLabel(drawing.stats, QLocale(), map::Thousands::Plain,
                                            unitsFrom(parser))
                                .toLocal8Bit()
                            + '\n');
    });
}

} // namespace cli

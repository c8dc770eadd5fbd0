#include "cli/commands.h"
#include "cli/common.h"
#include "cli/track.h"

#include "map/stats.h"
#include "map/walk.h"

#include <QLocale>

namespace cli {

// Shared with the page command (page.cpp).
void addDrawOptions(QCommandLineParser& parser);
map::Drawing drawFromArguments(const QCommandLineParser& parser, map::DrawOptions options);

int runStats(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Prints the trip statistics of a day or a date range, as the viewer shows them."));
    parser.addPositionalArgument(QStringLiteral("FILE"), trackArgumentHelp());
    addDrawOptions(parser);
    return runCommand(parser, args, [&] {
        const map::Drawing drawing = drawFromArguments(parser, {});
        writeStandardOutput(map::statsLabel(drawing.stats, QLocale()).toLocal8Bit() + '\n');
    });
}

} // namespace cli

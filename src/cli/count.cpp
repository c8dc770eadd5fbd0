/*
 * Prints how many fixes a track file holds. The body passed to runCommand takes exactly one
 * argument, asks a Track for its total and writes one line, so a failure surfaces through
 * runCommand's exit status.
 */
#include "cli/commands.h"
#include "cli/common.h"
#include "cli/track.h"

#include "store/database.h"

namespace cli {

int runCount(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Prints the number of fixes in a track file."));
    addTrackArgument(parser);
    return runCommand(parser, args, [&] {
        const QString path = positionals(parser, 1).at(0);
        toLog(QStringLiteral("OpenFile: ") + path);
        const qint64 total = Track(path).total();
        writeStandardOutput(QByteArrayLiteral("Total: ") + QByteArray::number(total)
                            + QByteArrayLiteral(" points\n"));
    });
}

} // namespace cli

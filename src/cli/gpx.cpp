#include "cli/commands.h"
#include "cli/common.h"

#include "export/gpx.h"
#include "map/range.h"
#include "store/database.h"

namespace cli {

int runGpx(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes the GPX 1.1 document of a day or a date range, byte for byte as "
                       "the viewer saves it: every fix with its time, altitude and speed."));
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The track file."));
    addRangeOptions(parser);
    addOutputOption(parser);
    return runCommand(parser, args, [&] {
        const QString path = positionals(parser, 1).at(0);
        const store::StampRange range = rangeFrom(parser);
        refuseTrackFileAsOutput(parser, path);
        toLog(QStringLiteral("OpenFile: ") + path);
        const store::Database db = store::Database::open(path);
        toLog(QStringLiteral("export to GPX"));
        toLog(store::rangeRowsQuery(range));
        qsizetype rows = 0;
        streamOutput(parser, [&](const Sink& sink) {
            rows = gpx::writeDocument(db, range, sink, toLog);
            return rows > 0;
        });
        if (rows == 0)
            throw Failure(QString::fromLatin1(map::noTrack));
    });
}

} // namespace cli

#include "cli/commands.h"
#include "cli/common.h"

#include "export/kml.h"
#include "map/range.h"
#include "store/database.h"

namespace cli {

int runKml(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes the KML document of a day or a date range, byte for byte as the "
                       "viewer saves it."));
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The track file."));
    addRangeOptions(parser);
    addOutputOption(parser);
    return runCommand(parser, args, [&] {
        const QString path = positionals(parser, 1).at(0);
        const store::StampRange range = rangeFrom(parser);
        refuseTrackFileAsOutput(parser, path);
        toLog(QStringLiteral("OpenFile: ") + path);
        const store::Database db = store::Database::open(path);
        toLog(QStringLiteral("export to KML"));
        toLog(store::rangeRowsQuery(range));
        const kml::Document document = kml::buildDocument(db, range, toLog);
        if (document.rows == 0)
            throw Failure(QString::fromLatin1(map::noTrack));
        writeOutput(parser, document.bytes);
    });
}

} // namespace cli

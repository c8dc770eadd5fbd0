#include "cli/commands.h"
#include "cli/common.h"

#include "export/kml.h"
#include "store/database.h"

#include <QFileInfo>

namespace cli {

namespace {

// -o naming the track file itself would replace the fixes with their export.
void refuseTrackFileAsOutput(const QCommandLineParser& parser, const QString& trackPath)
{
    if (!parser.isSet(QStringLiteral("output")))
        return;
    const QString out = QFileInfo(parser.value(QStringLiteral("output"))).canonicalFilePath();
    if (!out.isEmpty() && out == QFileInfo(trackPath).canonicalFilePath())
        throw UsageError(
            QStringLiteral("The output \"%1\" is the track file itself; it is never written.")
                .arg(parser.value(QStringLiteral("output"))));
}

} // namespace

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
            throw Failure(QStringLiteral("No track. Please choose another date."));
        writeOutput(parser, document.bytes);
    });
}

} // namespace cli

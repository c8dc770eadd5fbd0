/*
 * Builds the KML document of a range in memory and writes it in one go, after the glitches are
 * noted.
 */
#include "cli/commands.h"
#include "cli/common.h"

#include "export/kml.h"
#include "map/range.h"

namespace cli {

int runKml(const QStringList& args)
{
    return runRangeExport(
        args,
        QStringLiteral("Writes the KML document of a day or a date range, byte for byte as the "
                       "viewer saves it."),
        QStringLiteral("export to KML"),
        [](const QCommandLineParser& parser, const store::Source& db, store::StampRange range) {
            const kml::Document document = kml::buildDocument(db, range, toLog);
            if (document.glitches.count)
                printNote(document.glitches.note());
            // Checked before writeOutput, so a range without rows ends as a failure and hands no
            // document to the output.
            if (document.rows == 0)
                throw Failure(QString::fromLatin1(map::noTrack));
            writeOutput(parser, document.bytes);
        });
}

} // namespace cli

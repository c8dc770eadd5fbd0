/*
 * Streams the GPX document of a range to the output, so that it need not be held whole in memory
 * here, then reports glitches and fails if no row was written.
 */
#include "cli/commands.h"
#include "cli/common.h"

#include "export/gpx.h"
#include "map/range.h"

namespace cli {

int runGpx(const QStringList& args)
{
    return runRangeExport(
        args,
        QStringLiteral("Writes the GPX 1.1 document of a day or a date range, byte for byte as "
                       "the viewer saves it: every fix with its time, altitude and speed."),
        QStringLiteral("export to GPX"),
        [](const QCommandLineParser& parser, const store::Source& db, store::StampRange range) {
            qsizetype rows = 0;
            store::Glitches glitches;
            streamOutput(parser, [&](const Sink& sink) {
                rows = gpx::writeDocument(db, range, sink, toLog, &glitches);
                // Tells streamOutput whether there was anything to write; rows itself is looked at
                // again once the stream is done.
                return rows > 0;
            });
            // Printed before the failure below, so that a range without rows still gets its
            // glitches told.
            if (glitches.count)
                printNote(glitches.note());
            if (rows == 0)
                throw Failure(QString::fromLatin1(map::noTrack));
        });
}

} // namespace cli

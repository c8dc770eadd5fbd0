/*
 * Reads a range of fixes and saves it in one of three formats, each branch filling in the row
 * count and setting saved only after its file is written. A range without rows leaves saved false
 * and writes no file.
 */
#include "app/exportjob.h"

#include "export/gpx.h"
#include "io/savefile.h"
#include "trips/trips.h"
#include "trips/tripstext.h"

namespace app {

void exportJob(const JobContext& job, store::StampRange range, const QString& target,
               exports::Format format, const QTimeZone& zone,
               const std::vector<places::Place>& places, ExportOutcome& outcome)
{
    using exports::Format;
    job.expectRows(job.rowsIn(range));
    // Without a target, CSV and GPX both fall through to the KML reading at the end.
    if (format == Format::TripsCsv && !target.isEmpty()) {
        job.log(QStringLiteral("export trips to CSV"));
        const trips::RangeTrips found = trips::splitRange(job.source(), range, job.logger());
        outcome.document.rows = found.positions;
        outcome.document.glitches = found.glitches;
        if (found.positions > 0) {
            io::saveFile(target,
                         trips::csvDocument(found.trips, zone, places::placeNames(places),
                                            geo::Units::Kilometres, places::townNames(places)));
            outcome.saved = true;
        }
        return;
    }
    if (format == Format::Gpx && !target.isEmpty()) {
        job.log(QStringLiteral("export to GPX"));
        job.logQueries(range);
        // Written while the rows are read; the file is replaced only once
        // whole.
        io::AtomicSave file(target);
        // Each piece goes to the file as it is produced, so the whole document is not held in
        // memory.
        outcome.document.rows = gpx::writeDocument(
            job.source(), range,
            [&](const char* data, qsizetype size) { file.write(data, size); }, job.logger());
        // The row count is known only after the reading; with 0 rows commit() is not reached.
        if (outcome.document.rows > 0) {
            file.commit();
            outcome.saved = true;
        }
        return;
    }
    job.logQueries(range);
    outcome.document = kml::buildDocument(job.source(), range, job.logger());
    if (!target.isEmpty() && outcome.document.rows > 0) {
        io::saveFile(target, outcome.document.bytes);
        outcome.saved = true;
        // Once on disk the bytes are dropped, while rows stays for the caller. Without a target
        // they are kept, and ExportFlow can save them without reading again.
        outcome.document.bytes.clear();
    }
}

} // namespace app
